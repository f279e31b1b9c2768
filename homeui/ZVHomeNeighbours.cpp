/*
 * Opens the screens of other parts of the app through one process-wide table of functions. Each
 * open method looks up its member with installed() and, if it is set, hands over the arguments and
 * returns its result. If it is empty, the methods that return a screen build a placeholder
 * carrying a name and an argument, two others write a log line and the voice one shows a message,
 * so callers need no check of their own for what is installed.
 */
#include "homeui/ZVHomeNeighbours.h"

#include <mutex>

#include "foundation/ZVHudNotify.h"
#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

namespace {

std::mutex& neighboursMutex() {
    static std::mutex m;
    return m;
}
// The table is created on first use and never deleted, so it can still be read while static
// objects are being destroyed at exit.
ZVHomeNeighbours& neighbours() {
    static auto* n = new ZVHomeNeighbours();
    return *n;
}

using Screen = ZVHomeNeighbours::Screen;

Screen placeholder(const std::string& name, const std::string& argument, bool closesOnTap = false) {
    return ui::create<ZVHomePlaceholderViewController>(name, argument, closesOnTap);
}

}  // namespace

// Replaces the whole table: a member left empty in n clears the function installed before it.
void ZVHomeNeighbours::install(ZVHomeNeighbours n) {
    std::lock_guard lock(neighboursMutex());
    neighbours() = std::move(n);
}

const ZVHomeNeighbours& ZVHomeNeighbours::installed() {
    std::lock_guard lock(neighboursMutex());
    return neighbours();
}

Screen ZVHomeNeighbours::openPlayerForLive(const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
                                           const Screen& presenter) {
    if (auto& f = installed().playerForLive) return f(channel, playInitTimeBetNow, presenter);
    // A null channel, a channel without liveInfo or a missing id leaves the id empty, and the
    // placeholder's argument is then just "live ".
    const std::string id = channel && channel->liveInfo ? channel->liveInfo->channelID.value_or("") : "";
    return placeholder("ZVPlayerViewController", "live " + id, true);
}

Screen ZVHomeNeighbours::openPlayerForPlayback(const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg,
                                               double dateStartPlay, const Screen& presenter) {
    if (auto& f = installed().playerForPlayback) return f(channel, epg, dateStartPlay, presenter);
    const std::string id = channel ? channel->channelID.value_or("") : "";
    return placeholder("ZVPlayerViewController", "playback " + id, true);
}

Screen ZVHomeNeighbours::openVodDetail(const std::string& programId) {
    if (auto& f = installed().vodDetailWithProgramId) return f(programId);
    return placeholder("ZVVodDetailViewController", programId);
}

// A null program is passed on as it is to an installed function; only the fallback turns it into
// an empty id.
Screen ZVHomeNeighbours::openVodDetail(const ZVVodInfoPtr& program) {
    if (auto& f = installed().vodDetailWithProgram) return f(program);
    return placeholder("ZVVodDetailViewController", program ? program->programID.value_or("") : "");
}

Screen ZVHomeNeighbours::openPartnerSite(const std::string& url) {
    if (auto& f = installed().partnerSiteBrowser) return f(url);
    return placeholder("ZVVodServiceViewController", url);
}

void ZVHomeNeighbours::openVodColumn(const std::string& columnId, const Screen& commandController) {
    if (auto& f = installed().vodColumn) return f(columnId, commandController);
    core::log::info("VOD tab not built yet: column " + columnId);
}

void ZVHomeNeighbours::openLiveVcs(const std::string& vcs) {
    if (auto& f = installed().liveVcs) return f(vcs);
    core::log::info("live tab not built yet: VCS " + vcs);
}

Screen ZVHomeNeighbours::openBusinessBrowser(const std::string& url) {
    if (auto& f = installed().businessBrowser) return f(url);
    return placeholder("ZVCertainBusinessViewController", url);
}

void ZVHomeNeighbours::openVoicePanel() {
    if (auto& f = installed().voicePanel) return f();
    ZVHudNotify::sharedSingleton()->showStrMesgInTimes(kVoiceNotReady, 2.0);
}

void ZVHomePlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::black());
    auto label = ui::create<ui::Label>(ui::Rect(10, 60, view()->bounds().size.width - 20, 60));
    label->setNumberOfLines(0);
    label->setTextColor(ui::Color::whiteColor());
    label->setText(screenName_ + "\n" + argument_);
    view()->addSubview(label);
    if (!closesOnTap_) return;
    // Added last and as large as the view, the button lies over the label, so a tap anywhere
    // closes the screen.
    auto close = ui::create<ui::Button>(view()->bounds());
    // The controller owns the view, the view the button and the button its handler, so a strong
    // pointer here would keep the controller alive for good.
    std::weak_ptr<ui::ViewController> weak = std::static_pointer_cast<ui::ViewController>(shared_from_this());
    close->addTarget(this, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    }, ui::TouchUpInside);
    view()->addSubview(close);
}
