/*
 * Runs the guide of one channel: it fills the top panel, fetches the list for the day chosen
 * below, and turns presses into player entries or booking calls. Guide lists are fetched on a
 * background queue and shown on the main one. Each play path prepares the player first and then
 * presents it behind a black cover, which viewWillAppear removes when the screen returns.
 */
#include "liveui/ZVLiveEpgViewController.h"

#include "foundation/ZVBackButton.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"

namespace {

// Play through the player screen: the cover hides this screen while the
// player comes up, without animation.
void present(ZVLiveEpgViewController& screen, const ZVPlayerScreenPtr& player) {
    // The cover and the hidden bar are undone in viewWillAppear, so the two places must change
    // together.
    screen.topView->setHidden(false);
    if (auto nav = screen.navigationController()) nav->setNavigationBarHidden(true, false);
    screen.presentViewController(player->controller(), false);
}

}  // namespace

ZVLiveEpgViewController::ZVLiveEpgViewController(ZVLiveInfoWithCurrentEpgPtr item)
    : ZVLogoAndRemoteViewController(ui::localized("节目指南"), "live_titleicon_epg_1.png"),
      curLiveInfoWithEpg(std::move(item)) {}

ZVLiveEpgViewController::~ZVLiveEpgViewController() = default;

std::shared_ptr<ZVLiveEpgViewController> ZVLiveEpgViewController::self() {
    return std::static_pointer_cast<ZVLiveEpgViewController>(sharedController());
}

void ZVLiveEpgViewController::init() {
    ZVLogoAndRemoteViewController::init();
    viewLiveEpgTop = ui::create<ZVLiveEpgTopView>();
    // The panel gets a pointer that shares this screen's ownership count, so the screen must
    // already be held by a shared pointer here, and not still be in its constructor.
    viewLiveEpgBottom =
        ZVLiveEpgBottomSwipeView::initWithLiveBottomDelegate(std::shared_ptr<ZVLiveEpgBottomSwipeViewDelegate>(
            self(), static_cast<ZVLiveEpgBottomSwipeViewDelegate*>(this)));
}

ui::Rect ZVLiveEpgViewController::bottomPanelFrame(double screenHeight, double foundationVersion) {
    // A 568 point screen gives 568 - 87 - 44 - 48 = 389, and 369 when the version is above 993.
    double height = screenHeight - ZVLiveEpgTopView::kHeight - 44 - 48;
    if (foundationVersion > 993) height -= 20;
    return ui::Rect(0, ZVLiveEpgTopView::kHeight, ZVLiveEpgTopView::kWidth, height);
}

void ZVLiveEpgViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    installBackButton(*this);

    auto root = view();
    root->addSubview(viewLiveEpgTop);
    // The height is the screen's: the bars are subtracted here, as on the device.
    double screenHeight = ui::Application::shared().screenBounds().size.height;
    ui::Rect f = bottomPanelFrame(screenHeight, core::device().foundationVersion);
    viewLiveEpgBottom->resetLiveEpgBottomViewHeight(f.origin.y, f.size.height);
    root->addSubview(viewLiveEpgBottom);
    setupLiveEpgTopPannel();
    setupLiveEpgBottomPannel();
    // Added last so that it lies above both panels; otherwise they would show through while the
    // player comes up.
    topView = ui::create<ui::View>(ui::Rect(0, 0, root->bounds().size.width, root->bounds().size.height));
    topView->setBackgroundColor(ui::Color::black());
    topView->setHidden(true);
    root->addSubview(topView);
}

void ZVLiveEpgViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    // The cover is made in viewDidLoad, so it can still be null if this runs earlier.
    if (topView) topView->setHidden(true);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void ZVLiveEpgViewController::setupLiveEpgTopPannel() {
    // Without a channel the labels stay as they are and the play button gets no handler.
    if (!curLiveInfoWithEpg) return;
    const auto& live = curLiveInfoWithEpg->liveInfo;
    const auto& current = curLiveInfoWithEpg->currentEpg;
    viewLiveEpgTop->setImageWithChannelImageUrl(live ? live->imageUrl.value_or("") : "");
    viewLiveEpgTop->labLiveName->setText(live ? live->channelName.value_or("") : "");
    // Stays empty when the start time is missing or cannot be read, so the label is cleared
    // instead of keeping old text.
    std::string start;
    if (current && current->currentStartTime)
        if (auto date = ZVTimeUtil::fullDateForTimeString(*current->currentStartTime))
            start = ZVTimeUtil::formatShortTimeDate(*date);
    viewLiveEpgTop->labLivingEpgStartTime->setText(start);
    viewLiveEpgTop->labLivingEpgName->setText(current ? current->currentProgramName.value_or("") : "");
    // The screen owns the panel, the panel the button, and the button this handler; a weak pointer
    // breaks that circle.
    std::weak_ptr<ZVLiveEpgViewController> weak = self();
    viewLiveEpgTop->btPlay->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->onHitPlayButton();
        },
        ui::TouchUpInside);
}

void ZVLiveEpgViewController::backAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ZVLiveEpgViewController::onHitPlayButton() {
    if (!curLiveInfoWithEpg) return;
    auto player = ZVScreens::open().player();
    if (!player) return;
    // An offset of 0 seconds means play live, in contrast to the time-shift entry below.
    player->setiPhonePlayerWithLiveInfoWithCurEpg(curLiveInfoWithEpg, 0, sharedController());
    present(*this, player);
}

void ZVLiveEpgViewController::onHitTimeMoveButtonInEpgCell(const ZVEpgPtr& epg) {
    if (!curLiveInfoWithEpg || !epg || !epg->startTime) return;
    auto start = ZVTimeUtil::fullDateForTimeString(*epg->startTime);
    // The shift is counted from the start time, so without a readable one nothing is opened.
    if (!start) return;
    auto player = ZVScreens::open().player();
    if (!player) return;
    // The offset is negative for a programme that has begun: a start 40 minutes ago gives -2400
    // seconds.
    player->setiPhonePlayerWithLiveInfoWithCurEpg(curLiveInfoWithEpg, *start - core::nowWall(), sharedController());
    present(*this, player);
    // Sent last, because the player must already have its channel and be presented before it is
    // told to move in time.
    player->hitTimeMoveButtonInEpgPannel(epg);
}

void ZVLiveEpgViewController::onHitPlaybackButtonInEpgCell(const ZVEpgPtr& epg) {
    if (!curLiveInfoWithEpg || !epg) return;
    // Unlike time-shift, catch-up goes ahead without a start time and passes the empty value on.
    std::optional<double> start;
    if (epg->startTime) start = ZVTimeUtil::fullDateForTimeString(*epg->startTime);
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(curLiveInfoWithEpg->liveInfo, epg, start,
                                                             sharedController());
    present(*this, player);
}

void ZVLiveEpgViewController::onHitOrderButtonBookingInEpgCell(const ZVEpgPtr& epg) {
    if (!epg) return;
    // A booking is still made when the channel is unknown; the service then receives a null
    // channel.
    ZVProgramBookingUtil::sharedSingleton().addProgramBookingWithEpg(
        epg, curLiveInfoWithEpg ? curLiveInfoWithEpg->liveInfo : nullptr);
}

void ZVLiveEpgViewController::onHitOrderbuttonUnbookingEpgInEpgCell(const ZVEpgPtr& epg) {
    if (!epg) return;
    ZVProgramBookingUtil::sharedSingleton().removeProgramBookingWithEpgProgramId(epg->programID.value_or(""));
}

void ZVLiveEpgViewController::onHitWeekDateInEpgBottomView(long long dayOffset) {
    if (!curLiveInfoWithEpg || !curLiveInfoWithEpg->liveInfo) return;
    // Copied here so that the background work does not touch the screen's data.
    auto channelId = curLiveInfoWithEpg->liveInfo->channelID;
    double begin = ZVTimeUtil::getBeginOfDay(dayOffset);
    double end = ZVTimeUtil::getEndOfDay(dayOffset);
    std::weak_ptr<ZVLiveEpgViewController> weak = self();
    // The background part carries only a weak pointer and never locks it, so a slow request
    // neither keeps a closed screen alive nor destroys it off the main thread.
    core::dispatch::global().async([weak, channelId, begin, end, dayOffset] {
        auto list = ZVLiveUtil::sharedSingleton().getEPGInfoList(channelId, begin, end);
        // A failed request becomes an empty list, so the day is shown as empty. The day offset
        // travels along to tell the panel which day the list belongs to.
        core::dispatch::main().async([weak, list = list.value_or(std::vector<ZVEpgPtr>{}), dayOffset] {
            auto s = weak.lock();
            if (s && s->viewLiveEpgBottom) s->viewLiveEpgBottom->refreshEpgListInEpgBottomView(list, dayOffset);
        });
    });
}
