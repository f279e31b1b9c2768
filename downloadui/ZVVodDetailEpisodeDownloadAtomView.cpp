/*
 * Shows the download state of one episode purely from notifications. init builds the layers, puts
 * them in the not-downloaded state and registers the handlers; the manager is not asked for the
 * current state, so an entry already under way looks new until a notification or a direct call to
 * a setter arrives. State handlers replace the text, and progress resizes the bar as a share of
 * the button's width.
 */
#include "downloadui/ZVVodDetailEpisodeDownloadAtomView.h"

#include "download/ZVDownloadManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"

namespace {
ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
}  // namespace

ZVVodDetailEpisodeDownloadAtomView::ZVVodDetailEpisodeDownloadAtomView(double width, ZVVodItemPtr item)
    : ui::View(ui::Rect(0, 0, width, kHeight)), curVodItem(std::move(item)), width_(width) {}

// The centre knows this view by its raw address, so the entries must not outlive it.
ZVVodDetailEpisodeDownloadAtomView::~ZVVodDetailEpisodeDownloadAtomView() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ZVVodDetailEpisodeDownloadAtomView::init() {
    ui::View::init();
    const ui::Rect buttonFrame(5, 10, width_ - 10, 31);
    viewEpisodeBack = ui::create<ui::View>(buttonFrame);
    viewEpisodeBack->setBackgroundColor(themeColor("bgcolor_3"));
    addSubview(viewEpisodeBack);
    // Starts with zero width and is added between the back and the button. The order matters: the
    // bar covers the back, and the button's clear background lets it show through.
    imgvProgress =
        ui::create<ui::ImageView>(ui::Rect(buttonFrame.origin.x, buttonFrame.origin.y, 0, buttonFrame.size.height));
    imgvProgress->setBackgroundColor(ui::Color::green());
    addSubview(imgvProgress);
    btEpisodeItem = ui::create<ui::Button>(buttonFrame);
    btEpisodeItem->setBackgroundColor(ui::Color::clear());
    btEpisodeItem->titleLabel()->setFont(ui::Font::systemFont(15));
    btEpisodeItem->setTitleColor(themeColor("textcolor_1"));
    addSubview(btEpisodeItem);

    // Keeps 10 free at the bottom: 80.6 - 10 - 31 puts the top at 39.6, slightly above the episode
    // button's lower edge at 41.
    const ui::Rect stateFrame(5, kHeight - 10 - 31, width_ - 10, 31);
    btDownloadState = ui::create<ui::Button>(stateFrame);
    btDownloadState->titleLabel()->setFont(ui::Font::systemFont(14));
    btDownloadState->setTitle(ui::localized("下载"), ui::StateNormal);
    btDownloadState->setTitleColor(themeColor("textcolor_4"), ui::StateNormal);
    btDownloadState->setTitle(ui::localized("下载中"), ui::StateHighlighted);
    btDownloadState->setTitleColor(themeColor("textcolor_7"), ui::StateHighlighted);
    btDownloadState->setTitle(ui::localized("已下载"), ui::StateSelected);
    btDownloadState->setTitleColor(themeColor("textcolor_8"), ui::StateSelected);
    btDownloadState->setHidden(true);
    addSubview(btDownloadState);
    labDownloadStatus = ui::create<ui::Label>(stateFrame);
    labDownloadStatus->setBackgroundColor(ui::Color::clear());
    labDownloadStatus->setTextAlignment(ui::TextAlignment::Center);
    labDownloadStatus->setTextColor(themeColor("textcolor_4"));
    labDownloadStatus->setFont(ui::Font::systemFont(14));
    addSubview(labDownloadStatus);
    setBackgroundColor(ui::Color::clear());
    // Needs the label, the button and the bar, so it comes after all of them are built.
    setUndownloadShow();
    addDownloadNotification();
}

// Drops the earlier registrations first, so a second call does not double the handlers; call it
// again after replacing curVodItem to follow the new id.
void ZVVodDetailEpisodeDownloadAtomView::addDownloadNotification() {
    if (!curVodItem || !curVodItem->programItemID) return;
    auto& center = core::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    const std::string prefix = *curVodItem->programItemID + "_";
    std::weak_ptr<ZVVodDetailEpisodeDownloadAtomView> weak =
        std::static_pointer_cast<ZVVodDetailEpisodeDownloadAtomView>(shared_from_this());
    // Ties a suffix to the method that shows its state. The weak pointer matters because the
    // centre stores the callback: a strong one would keep the view alive and its destructor, which
    // unregisters it, would never run.
    auto on = [&](const char* suffix, void (ZVVodDetailEpisodeDownloadAtomView::*show)()) {
        center.addObserver(this, prefix + suffix, [weak, show](const core::Notification&) {
            if (auto self = weak.lock()) ((*self).*show)();
        });
    };
    on(kNotiStatusDelete, &ZVVodDetailEpisodeDownloadAtomView::setUndownloadShow);
    on(kNotiStatusDownloading, &ZVVodDetailEpisodeDownloadAtomView::setDownloadingShow);
    on(kNotiStatusPaused, &ZVVodDetailEpisodeDownloadAtomView::setPausedShow);
    on(kNotiStatusWaiting, &ZVVodDetailEpisodeDownloadAtomView::setWaitingShow);
    on(kNotiStatusFail, &ZVVodDetailEpisodeDownloadAtomView::setFailedShow);
    on(kNotiStatusDownloaded, &ZVVodDetailEpisodeDownloadAtomView::setDownloadedShow);
    // Registered apart from the others because its handler needs the notification's content.
    center.addObserver(this, prefix + kNotiStatusProgressChange, [weak](const core::Notification& note) {
        if (auto self = weak.lock()) self->setProgressChange(note);
    });
}

// The text passed in is the lookup key for the translation, so changing a literal at a caller also
// changes which entry is looked up.
void ZVVodDetailEpisodeDownloadAtomView::showStatusText(const std::string& text) {
    labDownloadStatus->setText(ui::localized(text));
}

void ZVVodDetailEpisodeDownloadAtomView::setUndownloadShow() {
    showStatusText("下载");
    btEpisodeItem->setEnabled(true);
    // A deleted entry is gone from the manager: the next tap must add it again,
    // not ask to pause an entry that no longer exists.
    btEpisodeItem->setSelected(false);
    setImgvProgressWithBalance(0);
}

// These five touch only the text. An episode paused at 0.4 therefore keeps its bar at 40% of the
// button.
void ZVVodDetailEpisodeDownloadAtomView::setDownloadingShow() { showStatusText("下载中"); }
void ZVVodDetailEpisodeDownloadAtomView::setPausedShow() { showStatusText("暂停中"); }
void ZVVodDetailEpisodeDownloadAtomView::setWaitingShow() { showStatusText("等待中"); }
void ZVVodDetailEpisodeDownloadAtomView::setFailedShow() { showStatusText("下载失败"); }
void ZVVodDetailEpisodeDownloadAtomView::setDownloadedShow() { showStatusText("已下载"); }

// Accepts float or double; a notification with neither counts as 0 and empties the bar. Progress
// also implies a running download, so the text changes from waiting to downloading without a
// separate state notification.
void ZVVodDetailEpisodeDownloadAtomView::setProgressChange(const core::Notification& note) {
    double fraction = 0;
    if (auto f = core::infoGet<float>(note.userInfo, kKeyDownloadProgress)) fraction = *f;
    else if (auto d = core::infoGet<double>(note.userInfo, kKeyDownloadProgress)) fraction = *d;
    setImgvProgressWithBalance(fraction);
    setDownloadingShow();
}

// Works from the button's full width, not the bar's present one, so repeated updates do not add
// up: 0.5 of a 90 wide button is 45. The fraction is not clamped, so callers must keep it between
// 0 and 1.
void ZVVodDetailEpisodeDownloadAtomView::setImgvProgressWithBalance(double fraction) {
    ui::Rect f = imgvProgress->frame();
    f.size.width = btEpisodeItem->frame().size.width * fraction;
    imgvProgress->setFrame(f);
}
