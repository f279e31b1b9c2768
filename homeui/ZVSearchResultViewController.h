#pragma once
// The results of one keyword in three pages: "直播" (matching channels, each
// expandable into its matching programmes with play, catch-up and booking
// buttons), "点播" (matching programmes, filtered by category) and "网站视频"
// (the partner sites' search pages in the in-app browser). Each page asks the
// portal on its first opening and again until it holds results.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "foundation/ZVTopScrollSwitchView.h"
#include "foundation/ZVWebView.h"
#include "home/ZVSearchModels.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WebView.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "vod/ZVVodService.h"

struct ZVSearchLiveInfoWithExplan : ZVSearchChannelInfo {
    bool isExpanded = false;
};
using ZVSearchLiveInfoWithExplanPtr = std::shared_ptr<ZVSearchLiveInfoWithExplan>;

class ZVSearchEpgCellDelegate {
public:
    virtual ~ZVSearchEpgCellDelegate() = default;
    virtual void onHitPlaybackButtonInCell(const ZVSearchLiveDetailPtr& /*epg*/) {}
    virtual void onHitPlayingButtonInCell(const ZVSearchLiveDetailPtr& /*epg*/) {}
    virtual void onHitBookingButtonInCell(const ZVSearchLiveDetailPtr& /*epg*/, ui::Button& /*btBooking*/) {}
};

// One matching programme of a channel: its name, start and the one button
// that fits the programme's time (both on-air and booking at its very start).
class ZVSearchLiveEpgCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 45;
    static constexpr double kButtonWidth = 65;

    explicit ZVSearchLiveEpgCell(double rowWidth) : ui::TableViewCell(Style::Default), rowWidth_(rowWidth) {}
    std::string className() const override { return "ZVSearchLiveEpgCell"; }
    void init() override;

    // Shows the programme as it stands at `now` (the device clock); `booked`
    // selects the booking button.
    void refreshWithEpg(const ZVSearchLiveDetailPtr& epg, double now, bool booked);
    // The catch-up URL a row offers for the programme, "" when none qualifies.
    static std::string playbackUrlFor(const ZVSearchLiveDetail& epg, double now);

    void onHitPlayingButton();
    void onHitPlaybackButton();
    void onHitBookingButton();

    std::shared_ptr<ui::Label> labEpgName, labEpgStartTime;
    std::shared_ptr<ui::Button> btPlaying, btPlayback, btBooking;
    ZVSearchLiveDetailPtr curEpgCoke;
    std::weak_ptr<ZVSearchEpgCellDelegate> delegateSearchEpgCell;

private:
    double rowWidth_;
};

// One programme hit: poster, name, director, actors and category.
class ZVSearchVodCell : public ui::TableViewCell, public ZVImageUtilDownloadDelegate {
public:
    explicit ZVSearchVodCell(double cellHeight) : ui::TableViewCell(Style::Default), cellHeight(cellHeight) {}
    ~ZVSearchVodCell() override;
    std::string className() const override { return "ZVSearchVodCell"; }
    void init() override;

    void refreshWithProgram(const ZVVodInfo& program);
    void setImageWithVodImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    double cellHeight;
    std::shared_ptr<ui::View> viewPosterFrame;
    std::shared_ptr<ui::ImageView> imgvVodIcon;
    std::shared_ptr<ui::Label> labVodName, labDirector, labActor, labType;
    std::string curImageUrl;
};

class ZVSearchResultViewController : public ZVLogoAndRemoteViewController,
                                     public ui::TableViewDataSource,
                                     public ui::TableViewDelegate,
                                     public ZVTopScrollSwitchDelegate,
                                     public ZVSearchEpgCellDelegate,
                                     public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kMainStripHeight = 37;
    static constexpr double kHeaderHeight = 64;
    static constexpr int kHeaderLogoTag = 601;
    static constexpr int kHeaderNameTag = 602;
    static constexpr int kHeaderProgramTag = 603;
    static constexpr int kHeaderArrowTag = 604;

    ZVSearchResultViewController(std::string keyword, std::vector<ZVLiveInfoWithCurrentEpgPtr> liveWithEpgList);
    ~ZVSearchResultViewController() override;
    void initWithNibName() override;
    void viewDidLoad() override;

    void backAction();
    void onHitLiveButton();
    void onHitVodButton();
    void onHitVideoButton();
    void getLiveSearchResultWithKeyWords(const std::string& keyword);
    void getVodSearchResultWithKeyWords(const std::string& keyword);
    void getVideoSearchResultWithKeyWords(const std::string& keyword);
    // The live search's reply, on the main queue: the banner, and the channels when any came.
    void refreshLiveSearchResult(std::optional<std::vector<ZVSearchChannelInfoPtr>> channels);
    void refreshVodSearchRelult(const ZVSearchResult& result);
    static ZVSearchLiveInfoWithExplanPtr toSearchLiveInfoWithExplan(const ZVSearchChannelInfo& info);
    // The same for a record no one else holds: its texts move over.
    static ZVSearchLiveInfoWithExplanPtr toSearchLiveInfoWithExplan(ZVSearchChannelInfo&& info);
    // Nothing or subId "0": every hit.
    void onHitVodCategoryListViewButton(const ZVSearchCategoryPtr& category);
    void onHitVideoCategoryListViewButton(size_t index);
    void onHitViewChannel(int section);

    // The count banner: name, "共搜索到", count, "个结果", the name escaped.
    static std::string getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count);
    static std::string getStrHtmlForResultWebViewWithCategoryName(const std::string& name,
                                                                  const std::string& categoryColor, long long count,
                                                                  const std::string& countColor,
                                                                  const std::string& otherStrColor);

    // ---- delegates ----
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void onHitPlaybackButtonInCell(const ZVSearchLiveDetailPtr& epg) override;
    void onHitPlayingButtonInCell(const ZVSearchLiveDetailPtr& epg) override;
    void onHitBookingButtonInCell(const ZVSearchLiveDetailPtr& epg, ui::Button& btBooking) override;
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    // ---- state, for the tests ----
    const std::string& searchKeyWords() const { return searchKeyWords_; }
    const std::vector<ZVSearchLiveInfoWithExplanPtr>& arrChannelShow() const { return arrChannelShow_; }
    const std::vector<ZVSearchCategoryPtr>& arrProgramCategory() const { return arrProgramCategory_; }
    const std::vector<ZVVodInfoPtr>& arrProgramShow() const { return arrProgramShow_; }
    const std::vector<std::string>& arrVideoCategory() const { return arrVideoCategory_; }
    const std::string& liveBannerHtml() const { return liveBannerHtml_; }
    const std::string& vodBannerHtml() const { return vodBannerHtml_; }
    std::shared_ptr<ZVTopScrollSwitchView> viewLiveOrVodOrVideoWebSiteSwitcher() const { return mainStrip_; }
    std::shared_ptr<ZVTopScrollSwitchView> viewVodTopSwitcher() const { return vodStrip_; }
    std::shared_ptr<ZVTopScrollSwitchView> viewVideoTopSwitcher() const { return videoStrip_; }
    std::shared_ptr<ui::ScrollView> scrvSearchResult() const { return scrvSearchResult_; }
    std::shared_ptr<ui::TableView> tvSearchChannel() const { return tvSearchChannel_; }
    std::shared_ptr<ui::TableView> tvSearchProgram() const { return tvSearchProgram_; }
    std::shared_ptr<ui::View> viewSrarchVideo() const { return viewSrarchVideo_; }
    std::shared_ptr<ZVWebView> videoWebView() const { return videoWebView_; }
    std::shared_ptr<ui::WebView> webvChannelResultCount() const { return webvChannelResultCount_; }
    std::shared_ptr<ui::WebView> webvVodResultCount() const { return webvVodResultCount_; }

private:
    std::shared_ptr<ZVSearchResultViewController> self();
    std::shared_ptr<ui::View> makeBanner(double y, double width, std::shared_ptr<ui::WebView>* web);
    void showLiveBanner(long long count);
    void showVodBanner(const std::string& name, long long count);
    void showBusy();
    ZVLiveInfoWithCurrentEpgPtr channelFor(const ZVSearchLiveDetail& epg) const;
    void refreshHeaderLogo(ui::View& header, const std::shared_ptr<ui::Image>& image);

    std::string searchKeyWords_;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrChannelWithEpg_;
    std::vector<ZVSearchLiveInfoWithExplanPtr> arrChannelShow_;
    std::map<std::string, std::vector<ZVSearchLiveDetailPtr>> dicEpgShow_;
    std::vector<ZVSearchCategoryPtr> arrProgramCategory_;
    std::vector<ZVVodInfoPtr> arrProgramAll_, arrProgramShow_;
    std::vector<ZVVodServicePtr> arrVideoShow_;
    std::vector<std::string> arrVideoCategory_;
    double cellProgramHeight_ = 100;
    double viewVodCategoryHeight_ = 34;
    std::string liveBannerHtml_, vodBannerHtml_;

    std::shared_ptr<ZVTopScrollSwitchView> mainStrip_, vodStrip_, videoStrip_;
    std::shared_ptr<ui::ScrollView> scrvSearchResult_;
    std::shared_ptr<ui::WebView> webvChannelResultCount_, webvVodResultCount_;
    std::shared_ptr<ui::TableView> tvSearchChannel_, tvSearchProgram_;
    std::shared_ptr<ui::View> viewSrarchVideo_;
    std::shared_ptr<ZVWebView> videoWebView_;
    // Every header's logo and its URL, by section, so a logo that arrives reaches each
    // header of that URL rather than only the one built last.
    std::map<int, std::pair<std::weak_ptr<ui::ImageView>, std::string>> headers_;
};
