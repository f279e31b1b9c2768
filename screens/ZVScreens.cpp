/*
 * Keeps one process-wide table of screen callbacks behind a mutex. Installing swaps the whole
 * table, while opening copies it and fills the gaps in the copy, so callers run callbacks without
 * holding the lock. A copy taken earlier keeps its old callbacks after a later install or reset.
 */
#include "screens/ZVScreens.h"

#include <mutex>
#include <type_traits>

#include "platform/core/Log.h"

namespace {

std::mutex& screensMutex() {
    static std::mutex m;
    return m;
}

// Hands out a bare reference, so hold screensMutex() for as long as it is used.
ZVScreens& installed() {
    static ZVScreens screens;
    return screens;
}

// Every member with its name, in one list: the check and the logging stand-ins both walk it.
template <class Screens, class Visit>
void forEachMember(Screens& s, Visit&& visit) {
    // A new member must be listed here too: otherwise open() leaves it empty, calling it throws
    // std::bad_function_call, and unsetMembers() never reports it.
    visit(s.player, "player");
    visit(s.vodDetail, "vodDetail");
    visit(s.partnerSite, "partnerSite");
    visit(s.businessBrowser, "businessBrowser");
    visit(s.vodColumn, "vodColumn");
    visit(s.liveVcs, "liveVcs");
    visit(s.purchase, "purchase");
    visit(s.recharge, "recharge");
    visit(s.listPage, "listPage");
    visit(s.mediaLibrary, "mediaLibrary");
    visit(s.login, "login");
    visit(s.personalCenter, "personalCenter");
    visit(s.tabRoot, "tabRoot");
    visit(s.videoShareSettings, "videoShareSettings");
    visit(s.coordinator, "coordinator");
    visit(s.switchScreenPicker, "switchScreenPicker");
    visit(s.remote, "remote");
    visit(s.voicePanel, "voicePanel");
    visit(s.playAsset, "playAsset");
    auto& ads = s.playerAdverts;
    visit(ads.isGotVideoAd, "playerAdverts.isGotVideoAd");
    visit(ads.beginList, "playerAdverts.beginList");
    visit(ads.pauseList, "playerAdverts.pauseList");
    visit(ads.videoBeginList, "playerAdverts.videoBeginList");
    visit(ads.withChannelId, "playerAdverts.withChannelId");
    visit(ads.withColumnId, "playerAdverts.withColumnId");
    visit(ads.withAbsTime, "playerAdverts.withAbsTime");
}

struct AnswerNothing {
    template <class R, class... A>
    void operator()(std::function<R(A...)>& member, const char* name) const {
        if (member) return;
        // Only the pointer to the name is captured, which works because the names are string
        // literals.
        member = [name](A...) -> R {
            core::log::errorf("screens: %s is not wired", name);
            // R{} gives false for isGotVideoAd, an empty list for beginList and a null pointer for
            // player.
            if constexpr (!std::is_void_v<R>) return R{};
        };
    }
};

}  // namespace

void ZVScreens::install(ZVScreens screens) {
    std::lock_guard lock(screensMutex());
    installed() = std::move(screens);
}

void ZVScreens::reset() { install({}); }

ZVScreens ZVScreens::open() {
    ZVScreens s;
    {
        std::lock_guard lock(screensMutex());
        s = installed();
    }
    // Filling the copy, not the installed table, keeps unset members visible to unsetMembers().
    forEachMember(s, AnswerNothing{});
    return s;
}

std::vector<std::string> ZVScreens::unsetMembers(const ZVScreens& screens) {
    std::vector<std::string> unset;
    forEachMember(screens, [&unset](const auto& member, const char* name) {
        if (!member) unset.emplace_back(name);
    });
    return unset;
}

std::vector<std::string> ZVScreens::unsetMembers() {
    ZVScreens s;
    {
        std::lock_guard lock(screensMutex());
        s = installed();
    }
    return unsetMembers(s);
}
