/*
 * Lays download controls over the poster of the base tile and keeps them in step with one entry.
 * init builds the views, paints them from curDownloadItem and then registers for the entry's
 * notifications. State and progress travel apart: a status picks the visible button and starts or
 * stops the speed timer, while a progress value goes to the circle and the percentage. The speed
 * has no source of its own: the timer compares the circle's progress with progressLastSec. Once
 * isDownloaded is set, later states are ignored.
 */
#include "downloadui/ZVDownloadVodInfoView.h"

#include <cmath>
#include <cstdio>

#include "download/ZVDBUtil+vodDownload.h"
#include "download/ZVDownloadManager.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "store/ZVDBUtil.h"

namespace {
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }
// Gives an empty string for a null item or a missing id; subscribe and setProgress take that as
// nothing to follow, store or post.
std::string entryId(const ZVVodDownloadItemPtr& item) {
    return item && item->programItemID ? *item->programItemID : std::string();
}
}  // namespace

// Only keeps the item. The views wait for init because their callbacks need shared_from_this,
// which does not work until a shared_ptr owns the tile.
ZVDownloadVodInfoView::ZVDownloadVodInfoView(ZVVodDownloadItemPtr item) : curDownloadItem(std::move(item)) {}

// Observers are registered under the raw address of the tile, so they must go before that address
// can be used by another object.
ZVDownloadVodInfoView::~ZVDownloadVodInfoView() { removeNotificationObserverInView(); }

// The base init has to run first, since the poster's frame is read right after it and sizes nearly
// everything below.
void ZVDownloadVodInfoView::init() {
    ZVVodInfoView::init();
    const ui::Rect poster = imavProgramImage->frame();
    const double pw = poster.size.width, ph = poster.size.height;
    const ui::Rect tile = frame();
    imavProgramImage->setUserInteractionEnabled(true);

    // Overhangs the poster by 2 on every side: a 90 by 120 poster gets a 94 by 124 shade starting
    // at -2, -2.
    viewBlackBack = ui::create<ui::View>(ui::Rect(-2, -2, pw + 4, ph + 4));
    viewBlackBack->setBackgroundColor(themeColor("color_bg_1"));
    viewBlackBack->setAlpha(0.5);
    imavProgramImage->addSubview(viewBlackBack);

    labSpeed = ui::create<ui::Label>(ui::Rect(0, 0, pw, 20));
    labSpeed->setBackgroundColor(ui::Color::clear());
    labSpeed->setTextColor(themeColor("color_pic_txt_1"));
    labSpeed->setTextAlignment(ui::TextAlignment::Right);
    labSpeed->setFont(ui::Font::systemFont(15));
    labSpeed->setHidden(true);
    imavProgramImage->addSubview(labSpeed);

    labYear = ui::create<ui::Label>(ui::Rect(0, ph - 20, pw, 20));
    labYear->setBackgroundColor(ui::Color::rgba(0, 0, 0, 0.6));
    labYear->setTextColor(ui::Color::whiteColor());
    labYear->setFont(ui::Font::systemFont(14));
    labYear->setAdjustsFontSizeToFitWidth(true);
    labYear->setMinimumFontSize(10);
    labYear->setTextAlignment(ui::TextAlignment::Center);
    imavProgramImage->addSubview(labYear);

    // Sits right above the year strip: on a poster 120 high it covers 80 to 100 and the year
    // covers 100 to 120.
    labProgress = ui::create<ui::Label>(ui::Rect(0, ph - 40, pw, 20));
    labProgress->setBackgroundColor(ui::Color::clear());
    labProgress->setTextColor(themeColor("color_pic_txt_1"));
    labProgress->setTextAlignment(ui::TextAlignment::Center);
    imavProgramImage->addSubview(labProgress);

    labDownloadName = ui::create<ui::Label>(ui::Rect(0, tile.size.height - 40, tile.size.width, 40));
    labDownloadName->setBackgroundColor(ui::Color::clear());
    labDownloadName->setTextColor(themeColor("color_bg_txt_3"));
    labDownloadName->setFont(ui::Font::systemFont(14));
    labDownloadName->setNumberOfLines(0);
    labDownloadName->setLineBreakMode(ui::LineBreakMode::WordWrap);
    labDownloadName->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labDownloadName);

    labUseSpace = ui::create<ui::Label>(ui::Rect(0, tile.size.height - 20, tile.size.width, 20));
    labUseSpace->setBackgroundColor(ui::Color::clear());
    labUseSpace->setTextColor(themeColor("color_pic_txt_1"));
    addSubview(labUseSpace);

    viewRoundProgress = ui::create<ui::CircularProgressView>(ui::Rect((pw - 40) / 2, (ph - 40) / 2, 40, 40));
    viewRoundProgress->setUserInteractionEnabled(true);
    imavProgramImage->addSubview(viewRoundProgress);

    // The circle lies in the poster but the buttons lie in the tile, so its centre must be
    // converted. With the poster at 5, 5, a centre of 45, 60 becomes 50, 65 and a button starts at
    // 35, 50.
    const ui::Point centre = imavProgramImage->convertPointToView(viewRoundProgress->center(), this);
    std::weak_ptr<ZVDownloadVodInfoView> weak = std::static_pointer_cast<ZVDownloadVodInfoView>(shared_from_this());
    // The tile owns the buttons, so their callbacks hold it weakly; a strong pointer would form a
    // cycle and the destructor would never run. Each button starts hidden until a status selects
    // it.
    auto makeButton = [&](const char* image, void (ZVDownloadVodInfoView::*hit)(ui::Control&)) {
        auto b = ui::create<ui::Button>(ui::Rect(centre.x - 15, centre.y - 15, 30, 30));
        b->setImage(themeImage(image));
        b->setHidden(true);
        b->addTarget(
            this,
            [weak, hit](ui::Control& sender) {
                if (auto self = weak.lock()) ((*self).*hit)(sender);
            },
            ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    btDownloading = makeButton("ml_button_play.png", &ZVDownloadVodInfoView::onHitDownloadingButton);
    btWaiting = makeButton("ml_button_wait.png", &ZVDownloadVodInfoView::onHitWaitingButton);
    btPausing = makeButton("ml_button_pause.png", &ZVDownloadVodInfoView::onHitPausingButton);

    // Cleared before the first paint, which may set it to true for a finished entry.
    isDownloaded = false;
    setDownloadInfoForShow();
    subscribe();
}

// Names are built per entry: id "42" listens to "42_" followed by each suffix, so tiles do not
// hear each other's downloads. Without an id the tile changes only when its methods are called
// directly.
void ZVDownloadVodInfoView::subscribe() {
    const std::string id = entryId(curDownloadItem);
    if (id.empty()) return;
    auto& center = core::NotificationCenter::defaultCenter();
    std::weak_ptr<ZVDownloadVodInfoView> weak = std::static_pointer_cast<ZVDownloadVodInfoView>(shared_from_this());
    center.addObserver(this, id + "_" + kNotiStatusStatusNeedChange, [weak](const core::Notification& note) {
        if (auto self = weak.lock()) self->changeDownloadStatusShowWithNotificatio(note);
    });
    // The tile follows the download while it is shown, so its circle,
    // percentage and speed never freeze at what the list was built with.
    center.addObserver(this, id + "_" + kNotiStatusProgressChange, [weak](const core::Notification& note) {
        if (auto self = weak.lock()) self->downloadProgressChangeHandler(note);
    });
}

// The cast cuts off the fraction instead of rounding: 0.999 shows 99%, and 0.29 shows 28% because
// the product falls just under 29.
std::string ZVDownloadVodInfoView::percentText(double progress) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(progress * 100));
    return buf;
}

// Since delta is the fraction gained in one second, size times delta is the rate. For 500
// megabytes, 0.001 gives 512KB/s and 0.004 gives 2.00MB/s.
std::string ZVDownloadVodInfoView::speedText(double megabytes, double delta) {
    long long k = static_cast<long long>(megabytes * 1024 * delta);
    // Progress that moves backwards gives a negative step, which is shown as 0KB/s.
    if (k < 0) k = 0;
    char buf[48];
    // The unit changes at 1000, not 1024, so the KB form has at most three digits; 1000 KB is
    // shown as 0.98MB/s.
    if (k > 999) std::snprintf(buf, sizeof buf, "%.2fMB/s", megabytes * delta);
    else std::snprintf(buf, sizeof buf, "%lldKB/s", k);
    return buf;
}

void ZVDownloadVodInfoView::setDownloadInfoForShow() {
    if (!curDownloadItem) return;
    labDownloadName->setText(curDownloadItem->titleName.value_or(""));
    labYear->setText(curDownloadItem->time.value_or(""));
    const double p = curDownloadItem->downloadProgress;
    // Only an exact 1.0 counts as finished. The flag makes the status call at the end return at
    // once, so no button or timer comes back over the finished poster.
    if (p == 1.0) {
        setDownloadInfoHidden(true);
        isDownloaded = true;
    } else if (p > 0) {
        viewRoundProgress->setProgress(p);
        labProgress->setText(percentText(p));
    } else {
        viewRoundProgress->setProgress(0);
        labProgress->setText("0%");
    }
    // Must follow the circle's update, because the downloading state takes the circle's value as
    // its speed baseline. In the other order an entry resumed at 0.6 would show 60% of its size as
    // the first second's speed.
    setButtonShowWithDownloadStatus(curDownloadItem->downloadStatus);
}

void ZVDownloadVodInfoView::stopSpeedTimer() {
    if (timerSpeed) timerSpeed->invalidate();
    timerSpeed.reset();
}

// Every accepted status first hides the speed and stops the timer, so repeated downloading states
// never leave two timers running.
void ZVDownloadVodInfoView::setButtonShowWithDownloadStatus(long status) {
    if (isDownloaded) return;
    labSpeed->setHidden(true);
    stopSpeedTimer();
    switch (status) {
    // A failed entry has no button of its own and shares the waiting one.
    case ZVVodDownloadStatusWaiting:
    case ZVVodDownloadStatusFailed: setButtonsImageShow(btWaiting); break;
    case ZVVodDownloadStatusDownloading: {
        setButtonsImageShow(btDownloading);
        labSpeed->setText("0KB/s");
        labSpeed->setHidden(false);
        // Starts from what is already on the circle, so the first tick measures only what arrives
        // after this moment.
        progressLastSec = viewRoundProgress->progress();
        std::weak_ptr<ZVDownloadVodInfoView> weak = std::static_pointer_cast<ZVDownloadVodInfoView>(shared_from_this());
        timerSpeed = core::RunLoop::main().schedule(1.0, true, [weak](core::Timer&) {
            if (auto self = weak.lock()) self->setSpeedShow();
        });
        break;
    }
    case ZVVodDownloadStatusPaused: setButtonsImageShow(btPausing); break;
    case ZVVodDownloadStatusDownloaded: setDownloadInfoHidden(true); break;
    // An unknown status keeps the last button, though the speed and its timer are already off.
    default: break;
    }
}

// All three buttons take the same path: the manager, not the tapped button, decides the next
// state, and the tile paints the status it returns.
void ZVDownloadVodInfoView::onHitDownloadingButton(ui::Control&) { getButtonStatusChangeForShow(); }
void ZVDownloadVodInfoView::onHitWaitingButton(ui::Control&) { getButtonStatusChangeForShow(); }
void ZVDownloadVodInfoView::onHitPausingButton(ui::Control&) { getButtonStatusChangeForShow(); }

void ZVDownloadVodInfoView::getButtonStatusChangeForShow() {
    if (!curDownloadItem) return;
    const long status = ZVDownloadManager::sharedSingleton()->changeDownloadStatus(entryId(curDownloadItem));
    setButtonShowWithDownloadStatus(status);
}

// The pointer form of any_cast matches the exact type and gives null otherwise, so each integer
// type is tried in turn. A missing key or another type leaves the tile unchanged.
void ZVDownloadVodInfoView::changeDownloadStatusShowWithNotificatio(const core::Notification& note) {
    auto it = note.userInfo.find("downloadStatus");
    if (it == note.userInfo.end()) return;
    if (auto l = std::any_cast<long>(&it->second)) setButtonShowWithDownloadStatus(*l);
    else if (auto i = std::any_cast<int>(&it->second)) setButtonShowWithDownloadStatus(*i);
    else if (auto ll = std::any_cast<long long>(&it->second)) setButtonShowWithDownloadStatus(static_cast<long>(*ll));
}

// The year and the name stay visible. Passing false reveals all three state buttons at once, so
// setButtonsImageShow would have to follow.
void ZVDownloadVodInfoView::setDownloadInfoHidden(bool hidden) {
    // The element type is spelled out because the members are pointers to different view classes,
    // from which no common type can be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             btDownloading, btWaiting, btPausing, viewRoundProgress, labProgress, labSpeed, viewBlackBack})
        v->setHidden(hidden);
}

// Compares pointers, so at most one button stays visible; a null argument hides all three.
void ZVDownloadVodInfoView::setButtonsImageShow(const std::shared_ptr<ui::Button>& button) {
    for (const auto& b : {btDownloading, btWaiting, btPausing}) b->setHidden(b != button);
}

// Runs on each timer tick. Moving the baseline afterwards makes the next step cover one second
// only, not the time since the start.
void ZVDownloadVodInfoView::setSpeedShow() {
    if (!curDownloadItem) return;
    const double now = viewRoundProgress->progress();
    labSpeed->setText(speedText(curDownloadItem->movieDataLength, now - progressLastSec));
    progressLastSec = now;
}

// Can run before the destructor, when an owner discards the tile, and then again from it; a timer
// already gone is skipped.
void ZVDownloadVodInfoView::removeNotificationObserverInView() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    stopSpeedTimer();
}

// Takes float, which setProgress posts, or double. Without either it returns early, so the last
// shown progress stays instead of falling to 0.
void ZVDownloadVodInfoView::downloadProgressChangeHandler(const core::Notification& note) {
    float p = 0;
    if (auto f = core::infoGet<float>(note.userInfo, kKeyDownloadProgress)) p = *f;
    else if (auto d = core::infoGet<double>(note.userInfo, kKeyDownloadProgress)) p = static_cast<float>(*d);
    else return;
    viewRoundProgress->setProgress(p);
    labProgress->setText(percentText(p));
}

// Paints the tile first, then queues the store write and posts without waiting for it, so
// observers can hear a value before it is stored. The tile's own observer gets the post too and
// sets the same value again.
void ZVDownloadVodInfoView::setProgress(float p) {
    viewRoundProgress->setProgress(p);
    core::log::infof("**************** mediahome download progress change :%f ******************",
                     static_cast<double>(p));
    labProgress->setText(percentText(p));
    const std::string id = entryId(curDownloadItem);
    if (id.empty()) return;
    // Captures copies of the value and the id, not the tile, so the job can finish after the tile
    // is destroyed.
    core::dispatch::global().async([p, id] {
        if (auto store = ZVDBUtil::sharedSingleton()) ZVDBUtil_vodDownload::updateVodDownloadProgress(*store, p, id);
    });
    core::NotificationCenter::defaultCenter().post(id + "_" + kNotiStatusProgressChange, {},
                                                   {{kKeyDownloadProgress, std::any(p)}});
}
