#pragma once
// One tile of the media library's downloads: the poster with the entry's name
// and year, a circle with the percentage, the speed while downloading, and one
// state button that shows the state and toggles the download.
#include <memory>
#include <string>

#include "download/ZVVodDownloadItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodInfoView.h"

class ZVDownloadVodInfoView;

// A listener slot kept for the tile's users; the tile calls nothing on it.
class ZVDownloadVodInfoViewDelegate {
public:
    virtual ~ZVDownloadVodInfoViewDelegate() = default;
};

// Observed by the tile; nothing in the client posts it.
inline constexpr const char* kNotiStatusStatusNeedChange = "noti_status_status_need_change";

class ZVDownloadVodInfoView : public ZVVodInfoView {
public:
    // initWithDownloadItem:
    explicit ZVDownloadVodInfoView(ZVVodDownloadItemPtr item);
    ~ZVDownloadVodInfoView() override;
    std::string className() const override { return "ZVDownloadVodInfoView"; }
    void init() override;

    void setDownloadInfoForShow();
    void setButtonShowWithDownloadStatus(long status);
    void onHitDownloadingButton(ui::Control& sender);
    void onHitWaitingButton(ui::Control& sender);
    void onHitPausingButton(ui::Control& sender);
    void getButtonStatusChangeForShow();
    void changeDownloadStatusShowWithNotificatio(const core::Notification& note);
    void setDownloadInfoHidden(bool hidden);
    void setButtonsImageShow(const std::shared_ptr<ui::Button>& button);
    void setSpeedShow();
    ZVVodDownloadItemPtr getVodDownloadItemInCurView() const { return curDownloadItem; }
    void removeNotificationObserverInView();
    void downloadProgressChangeHandler(const core::Notification& note);
    // As a request's progress listener; the engine reports by notification instead.
    void setProgress(float progress);

    // The speed text for a step of `delta` of a `megabytes` large entry in one second.
    static std::string speedText(double megabytes, double delta);
    static std::string percentText(double progress);

    ZVVodDownloadItemPtr curDownloadItem;
    bool isDownloaded = false;
    double progressLastSec = 0;
    core::TimerPtr timerSpeed;
    std::shared_ptr<ui::View> viewBlackBack;
    std::shared_ptr<ui::Label> labSpeed, labProgress, labYear, labDownloadName, labUseSpace;
    std::shared_ptr<ui::Button> btDownloading, btWaiting, btPausing;
    std::shared_ptr<ui::CircularProgressView> viewRoundProgress;
    std::weak_ptr<ZVDownloadVodInfoViewDelegate> delegateDownloadVodInfoView;

private:
    void stopSpeedTimer();
    void subscribe();
};
