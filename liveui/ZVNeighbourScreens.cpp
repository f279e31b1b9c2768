#include "liveui/ZVNeighbourScreens.h"

#include <mutex>

#include "liveui/ZVNeighbourPlaceholder.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Theme.h"
#include "portal/PortalPreferences.h"

namespace {

// A function-local static is built on first use, so it is ready even if install runs during
// another file's static initialisation.
std::mutex& screensMutex() {
    static std::mutex m;
    return m;
}
// The live set itself, by reference: touch it only while holding screensMutex(), as install and
// snapshot do.
ZVNeighbourScreens& installed() {
    static ZVNeighbourScreens screens;
    return screens;
}
// The copy is independent of the live set, so an install on another thread cannot change or
// destroy a factory that a make function is about to call.
ZVNeighbourScreens snapshot() {
    std::lock_guard lock(screensMutex());
    return installed();
}

std::string text(const std::optional<std::string>& s) { return s.value_or(""); }

// Shows the entry it was given; only the first entry counts, as on the real player.
class PlaceholderPlayer final : public ZVPlayerScreen {
public:
    PlaceholderPlayer() : screen_(ui::create<ZVNeighbourPlaceholderViewController>(ui::localized("播放器"))) {}
    std::shared_ptr<ui::ViewController> controller() override { return screen_; }
    void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr& live, double at,
                                               const std::shared_ptr<ui::ViewController>&) override {
        std::string name = live && live->liveInfo ? text(live->liveInfo->channelName) : "";
        // Exactly 0 means live; any other value is a shift whose fraction is cut toward zero, so
        // -90.5 on channel A shows "时移 A -90s".
        entry(at == 0 ? "直播 " + name : "时移 " + name + " " + std::to_string(static_cast<long long>(at)) + "s");
    }
    void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg,
                                                          std::optional<double>,
                                                          const std::shared_ptr<ui::ViewController>&) override {
        entry("回看 " + (channel ? text(channel->channelName) : "") + " " + (epg ? text(epg->programName) : ""));
    }
    void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<std::shared_ptr<ZVVodItem>>& items, long long offset, double,
        const ZVVodInfoPtr& info, const std::shared_ptr<ui::ViewController>&) override {
        // The offset counts from 0 and is shown from 1: offset 2 of 12 items reads "3/12".
        entry("点播 " + (info ? text(info->programName) : "") + " " + std::to_string(offset + 1) + "/" +
              std::to_string(items.size()));
    }
    void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr& epg) override {
        // Adds a line below the entry text instead of replacing it, and does nothing before the
        // first entry has been given.
        if (configured_) screen_->setDetail(screen_->detail() + "\n时移 " + (epg ? text(epg->programName) : ""));
    }

private:
    // The live, catch-up and VOD calls share this latch, so after one of them the others leave the
    // text alone.
    void entry(const std::string& what) {
        if (configured_) return;
        configured_ = true;
        screen_->setDetail(what);
    }
    std::shared_ptr<ZVNeighbourPlaceholderViewController> screen_;
    bool configured_ = false;
};

std::shared_ptr<ZVNeighbourPlaceholderViewController> placeholder(const std::string& standsFor,
                                                                   const std::string& detail = {}) {
    return ui::create<ZVNeighbourPlaceholderViewController>(standsFor, detail);
}

// A remembered user name without a token counts as nobody, just like a missing name.
bool nobodyWithToken() {
    std::string user = portal::prefs::currentUser();
    return user.empty() || portal::prefs::currentUserToken().empty();
}

// The purchase screens send a guest back to the login dialog when they close.
ZVNeighbourScreens::Controller purchasePlaceholder(const std::string& detail) {
    auto screen = placeholder(ui::localized("购买"), detail);
    // The check runs when the screen closes, not when it is made, so somebody who logged in
    // meanwhile is not sent to the login dialog.
    screen->onClose = [] {
        if (nobodyWithToken()) core::NotificationCenter::defaultCenter().post(kNotiNRBlurNotifyShow);
    };
    return screen;
}

}  // namespace

// Replaces the whole set: a member left empty in the argument loses its earlier factory and falls
// back to its placeholder.
void ZVNeighbourScreens::install(ZVNeighbourScreens screens) {
    std::lock_guard lock(screensMutex());
    installed() = std::move(screens);
}

ZVNeighbourScreens ZVNeighbourScreens::current() { return snapshot(); }

void ZVNeighbourScreens::reset() {
    install({});
}

ZVPlayerScreenPtr ZVNeighbourScreens::makePlayerScreen() {
    auto s = snapshot();
    // A player factory that returns null also falls through to the placeholder, so callers get a
    // non-null player. The other make functions pass on whatever their factory returns.
    if (s.playerScreen)
        if (auto player = s.playerScreen()) return player;
    return std::make_shared<PlaceholderPlayer>();
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makeVodDetail(const std::string& programId) {
    auto s = snapshot();
    if (s.vodDetail) return s.vodDetail(programId);
    return placeholder(ui::localized("点播详情"), programId);
}

std::shared_ptr<ZVDialogBaseImageView> ZVNeighbourScreens::makeVideoShareSettings(std::function<void()> onConfirm,
                                                                                  std::function<void()> onCancel) {
    auto s = snapshot();
    // The callbacks are moved only when this branch returns, so they are still intact for the
    // placeholder below.
    if (s.videoShareSettings.make) return s.videoShareSettings.make(std::move(onConfirm), std::move(onCancel));
    // A plain dialog with the two buttons, forwarding them as the real one does.
    class Placeholder final : public ZVDialogBaseImageView {
    public:
        std::function<void()> confirm, cancel;
        void onHitConfirmButton(ui::Control*) override {
            if (confirm) confirm();
        }
        void onHitCancelButton(ui::Control*) override {
            if (cancel) cancel();
        }
    };
    auto dialog = ui::create<Placeholder>();
    dialog->confirm = std::move(onConfirm);
    dialog->cancel = std::move(onCancel);
    if (dialog->labTitle) dialog->labTitle->setText(ui::localized("视频分享设置"));
    return dialog;
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makeMediaLibrary() {
    auto s = snapshot();
    if (s.mediaLibrary) return s.mediaLibrary();
    static std::weak_ptr<ui::ViewController> shared;
    if (auto existing = shared.lock()) return existing;
    Controller screen = placeholder(ui::localized("媒体库"));
    shared = screen;
    return screen;
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makePurchaseWithProgramID(const std::string& programId) {
    auto s = snapshot();
    if (s.purchaseWithProgramID) return s.purchaseWithProgramID(programId);
    return purchasePlaceholder(programId);
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makePurchaseWithAccountCenter(const std::string& programId,
                                                                                 bool fromAccountCenter) {
    auto s = snapshot();
    if (s.purchaseWithAccountCenter) return s.purchaseWithAccountCenter(programId, fromAccountCenter);
    return purchasePlaceholder(programId);
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makePurchaseWithAccountBalance(
    const std::optional<std::string>& balance) {
    auto s = snapshot();
    if (s.purchaseWithAccountBalance) return s.purchaseWithAccountBalance(balance);
    // A missing balance simply leaves the detail line blank.
    return purchasePlaceholder(balance.value_or(""));
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makeUnpaidOrders(const std::string& title,
                                                                    const std::string& titleImageName) {
    auto s = snapshot();
    if (s.unpaidOrders) return s.unpaidOrders(title, titleImageName);
    // The placeholder loads no image; the image's name is shown as its detail text.
    auto screen = placeholder(title, titleImageName);
    // Goes out at the start of close, before the screen asks to be dismissed or popped.
    screen->onClose = [] { core::NotificationCenter::defaultCenter().post(kNotiCancleOrderPay); };
    return screen;
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makeOrders(const std::string& title,
                                                              const std::string& titleImageName) {
    auto s = snapshot();
    if (s.orders) return s.orders(title, titleImageName);
    return placeholder(title, titleImageName);
}

ZVNeighbourScreens::Controller ZVNeighbourScreens::makeRechargeRecords(const std::string& title,
                                                                       const std::string& titleImageName) {
    auto s = snapshot();
    if (s.rechargeRecords) return s.rechargeRecords(title, titleImageName);
    return placeholder(title, titleImageName);
}
