#pragma once
// The detail page's bottom panel: the description page and the episode page
// under two tab buttons, and a download page shown only when asked for. The
// episodes lie in a grid whose column count follows the widest episode name,
// either in one scrolling grid or in pages of 15 under a header strip. Taps go
// to the delegate with the episode's index in the list the grid was built from.
#include <memory>
#include <string>
#include <vector>

#include "download/ZVVodDownloadItem.h"
#include "downloadui/ZVVodDetailEpisodeDownloadAtomView.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "vod/ZVVodItem.h"
#include "vodui/ZVVodDetailEpisodeAtomView.h"

class ZVVodDetailBottomViewDelegate {
public:
    virtual ~ZVVodDetailBottomViewDelegate() = default;
    virtual void onHitVodEpisodeInDetailBottomView(long long /*index*/) {}
    virtual void onHitVodStartDownloadInDetailBottomView(long long /*index*/) {}
    virtual void onHitVodPauseDownloadInDetailBottomView(long long /*index*/) {}
};

class ZVVodDetailBottomView : public ui::View, public ZVTopScrollSwitchDelegate, public ui::ScrollViewDelegate {
public:
    static constexpr double kTabHeight = 35;
    static constexpr double kHeaderHeight = 30;
    static constexpr size_t kGroupSize = 15;
    static constexpr double kLeftMargin = 5;

    struct Columns {
        int count;
        double viewWidth;
        bool operator==(const Columns&) const = default;
    };
    // The column count and view width for the widest episode name `w`.
    static Columns columnRule(double w);
    // The widest episode name as the grid measures it.
    static double widestEpisodeName(const std::vector<ZVVodItemPtr>& items);

    using View::View;
    ~ZVVodDetailBottomView() override;
    std::string className() const override { return "ZVVodDetailBottomView"; }
    void init() override;

    void onHitButtonDes();
    void onHitButtonEpisode();
    void onHitButtonDownload();
    void resetDetailBottomViewHeight(double y, double height);
    void refreshEpisodeAndDownloadScrollView(const std::vector<ZVVodItemPtr>& items);
    void refreshEpisodeAndDownloadScrollViewWithSwipeHeader(const std::vector<ZVVodItemPtr>& items);
    void hideSwipeHeaderAndResetScrollViewSize();
    void setEpisodeViewDownloadStatue(ZVVodDetailEpisodeDownloadAtomView& view, const ZVVodItem& item);
    void onHitVodItemInEpisodePannel(ui::Control& button);
    void onHitDownloadButtonInEpisodePannel(ui::Control& button);
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void setSwitcherWithScrollView(ui::ScrollView& scrollView);
    void addEpisodeAutomViewInScrollPannel(const std::shared_ptr<ui::View>& /*view*/) {}

    double scrvContentOffset_X = 0;
    std::vector<ZVVodDownloadItemPtr> arrDownloadList;
    std::shared_ptr<ui::Button> btDes, btEpisode, btDownload;
    std::shared_ptr<ui::TextView> texvDes;
    std::shared_ptr<ui::ScrollView> scrvEpisode, scrvDownload;
    std::shared_ptr<ui::View> viewEpisode, viewDownload;
    std::weak_ptr<ZVVodDetailBottomViewDelegate> delegateVodBottomView;
    std::shared_ptr<ZVTopScrollSwitchView> topSwitchEpisode, topSwitchDownload;

    // The views of the last grid build, in list order.
    std::vector<std::shared_ptr<ZVVodDetailEpisodeAtomView>> episodeViews;
    std::vector<std::shared_ptr<ZVVodDetailEpisodeDownloadAtomView>> downloadViews;

private:
    std::shared_ptr<ui::Button> makeTab(double x, const std::string& title, const std::string& icon1,
                                        const std::string& icon2, void (ZVVodDetailBottomView::*hit)());
    void makePage(std::shared_ptr<ui::View>& page, std::shared_ptr<ZVTopScrollSwitchView>& strip,
                  std::shared_ptr<ui::ScrollView>& grid);
    // Clears both grids and reads the download table; false for an empty list.
    bool beginBuild(const std::vector<ZVVodItemPtr>& items);
    std::string watchedEpisodeId(const std::vector<ZVVodItemPtr>& items) const;
    // Builds the two views of episode `index`, placed at `position` within its grid.
    void addEpisode(const ZVVodItemPtr& item, long long index, size_t position, const Columns& columns,
                    const std::string& watched, ui::View& episodeHost, ui::View& downloadHost);
};
