#pragma once
// One episode of the detail page's download grid: the episode button with a
// green bar behind it that grows with the download, and the state text under
// it, following the manager's notifications for the episode's programItemID.
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "vod/ZVVodItem.h"

class ZVVodDetailEpisodeDownloadAtomView : public ui::View {
public:
    static constexpr double kHeight = 80.6;

    // initWithAtomViewWidth:curVodItem:
    ZVVodDetailEpisodeDownloadAtomView(double width, ZVVodItemPtr item);
    ~ZVVodDetailEpisodeDownloadAtomView() override;
    std::string className() const override { return "ZVVodDetailEpisodeDownloadAtomView"; }
    void init() override;

    void addDownloadNotification();
    void setUndownloadShow();
    void setDownloadingShow();
    void setPausedShow();
    void setWaitingShow();
    void setFailedShow();
    void setDownloadedShow();
    void setProgressChange(const core::Notification& note);
    void setImgvProgressWithBalance(double fraction);

    ZVVodItemPtr curVodItem;
    std::shared_ptr<ui::Button> btEpisodeItem;
    std::shared_ptr<ui::Button> btDownloadState;
    std::shared_ptr<ui::Label> labDownloadStatus;
    std::shared_ptr<ui::ImageView> imgvProgress;
    std::shared_ptr<ui::View> viewEpisodeBack;

private:
    void showStatusText(const std::string& text);
    double width_;
};
