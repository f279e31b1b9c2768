/*
 * Declares the controller behind a table whose sections are held in one vector,
 * arrRecommandColumn_, and whose header is the carousel. The loads run on their own and finish in
 * main-queue methods that store the result and leave the table to read it back through the base's
 * template operations. Tiles, carousel cells and column rows report taps through the delegate
 * overrides and the onHit methods. Rows, titles and carousel cells are cached, so the caches have
 * to be renewed together with the vectors they were built from.
 */
#pragma once
// The home tab's root: a notice strip over the list, the welcome carousel as
// the list's header (welcome items with the carousel adverts merged in, paged
// every 4 s with wrap-around), then one row per section: live channels,
// business services, video websites and one per recommended VOD column.
#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/ZVRecommendModels.h"
#include "homeui/ZVRecommandRowCells.h"
#include "homeui/ZVWelcomeHeader.h"
#include "homeui/ZVscroNoticeView.h"
#include "live/ZVCurrentEpg.h"
#include "live/ZVLiveInfo.h"
#include "model/ZVAdvertisement.h"
#include "model/ZVBusinessInfoItem.h"
#include "platform/core/RunLoop.h"
#include "shell/ZVUIViewController.h"
#include "vod/ZVVodService.h"

class ZVRecommandViewController : public ZVUIViewController,
                                  public ZVRecommandChannelViewCellDelegate,
                                  public ZVRecommandBusinessViewCellDelegate,
                                  public ZVRecommandVodServiceViewCellDelegate,
                                  public ZVRecommandCellDelegate {
public:
    static constexpr double kPagingSeconds = 4.0;
    static constexpr double kFixedRowHeight = 130;
    static constexpr double kNoticeHeight = 30;
    // Nine columns in a reply leave isMoreHotProgramsOnServer() false, ten set it to true, so a
    // full page is read as a sign that more may follow.
    static constexpr int kColumnsPerPage = 10;
    // A carousel entry: a welcome item or an advert.
    using WelcomeEntry = std::any;
    // A section: [0] channels, [1] services, [2] sites, [3…] one column each.
    struct Section {
        // The position in arrRecommandColumn_ says which of these four members to read; there is
        // no tag in the section itself.
        std::vector<ZVLiveInfoPtr> channels;
        std::vector<ZVBusinessInfoItemPtr> services;
        std::vector<ZVVodServicePtr> sites;
        ZVRecommendListPtr column;
    };

    ZVRecommandViewController() = default;
    ~ZVRecommandViewController() override;
    void initWithNibName() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshThemeElement() override;
    unsigned supportedInterfaceOrientations() const override { return ui::MaskPortrait; }

    // ---- template operations of the base ----
    int dataCount() override { return static_cast<int>(arrRecommandColumn_.size()); }
    // While this is false the table has exactly dataCount() sections, 12 for nine columns, and no
    // loader after them.
    bool isMoreDataOnServer() override { return isMoreHotProgramsOnServer_; }
    bool isLoadingData() override { return isLoadingProgram_; }
    double hightForTableView(ui::TableView& table, ui::IndexPath indexPath) override;
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    bool refreshNewDataFromServer() override;
    bool continueGetDataFromServer() override;

    // ---- table: one row per section, the loader as a last section ----
    int numberOfSections(ui::TableView& table) override;
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    // ---- rows ----
    void onHitRecommandChannel(ZVChannelInfoView& tile) override;
    void onHitRecommandService(ZVBusinessInfoView& tile) override;
    void onHitRecommandVodService(ZVVodServicesInfoView& tile) override;
    void onHitRecommandColumnProgram(const std::string& programId) override;
    void onHitMoreButton(int section);

    // ---- carousel ----
    void setupWelcomeHeader();
    // With n entries n + 2 cells are made: a copy of the last entry in front and a copy of the
    // first behind. Entry i therefore sits in cell i + 1, and three entries give five cells on a
    // strip 1600 wide.
    void resetWelcomeHeader(const std::vector<WelcomeEntry>& items);
    // Adverts go in one after the other at their adIndex, so of two with the same index the later
    // one ends up in front. An index outside the list, such as 10 among three items or -1, puts
    // the advert at the end.
    static std::vector<WelcomeEntry> getWelcomeListWithAdItem(const std::vector<ZVRecommendVodItemPtr>& welcomes,
                                                              const std::vector<ZVAdvertisementPtr>& adverts);
    // An entry is a std::any, so its kind has to be found at run time before it is unpacked.
    static bool isAdItem(const WelcomeEntry& item);
    void onHitWelcomeCell(ZVWelcomeCell& cell);
    void pageChanged();
    void handleWelcomePaging();
    void startTimer();
    void stopTimer();
    // A timer object may still be held after it was invalidated, hence both questions.
    bool isTimerRunning() const { return objTimer_ && objTimer_->isValid(); }

    // ---- loads ----
    void tryToGetWelcomeList();
    // With firstLoad the reply replaces the sections; without it, only columns not yet held are
    // appended. A call made while a load is running sends no request, and an empty or failed reply
    // leaves the old sections standing.
    void tryToGetHotProgramList(bool firstLoad);
    void getChannelCurrentEpg();
    void tryToGetNotice();
    // The main-queue ends of the sections and current-programme loads.
    void didGetHotProgramList(bool firstLoad, int errorKind, const std::optional<std::vector<ZVLiveInfoPtr>>& channels,
                              const std::optional<std::vector<ZVRecommendListPtr>>& columns,
                              const std::optional<std::vector<ZVBusinessInfoItemPtr>>& services,
                              const std::optional<std::vector<ZVVodServicePtr>>& sites);
    void didGetChannelCurrentEpg(const std::optional<std::vector<ZVCurrentEpgPtr>>& epgs);
    void handleLocationChanged();
    void setCurControllerImageAndColor();

    // ---- state ----
    std::shared_ptr<ZVWelcomeHeader> welcomeHeader() const { return welcomeHeader_; }
    const std::vector<WelcomeEntry>& arrWelcomes() const { return arrWelcomes_; }
    const std::vector<std::shared_ptr<ZVWelcomeCell>>& arrWelcomeHeaderCell() const { return arrWelcomeHeaderCell_; }
    const std::vector<Section>& arrRecommandColumn() const { return arrRecommandColumn_; }
    const std::vector<ZVLiveInfoPtr>& arrCha() const { return arrCha_; }
    const std::vector<ZVCurrentEpgPtr>& arrLiveCurEpg() const { return arrLiveCurEpg_; }
    bool isMoreHotProgramsOnServer() const { return isMoreHotProgramsOnServer_; }
    long long programOffset() const { return programOffset_; }
    std::shared_ptr<ZVscroNoticeView> noticeView() const { return noticeView_; }
    // The text a carousel entry shows under its picture.
    static std::string captionOf(const WelcomeEntry& item);

private:
    std::shared_ptr<ZVRecommandViewController> self();
    void playChannel(const ZVLiveInfoPtr& channel);
    void openAdvertTarget(const ZVAdvertisement& advert);
    void showCaptionOfPage(int page);
    // Has to run when a sections load is applied: the cached rows and titles would otherwise go on
    // showing the previous load.
    void forgetFixedRowsAndTitles();
    void applySections(bool firstLoad, std::vector<ZVLiveInfoPtr> channels, std::vector<ZVRecommendListPtr> columns,
                       std::vector<ZVBusinessInfoItemPtr> services, std::vector<ZVVodServicePtr> sites);

    static constexpr double kHeaderWidth = 320;
    static constexpr double kHeaderHeight = 140;
    static constexpr double kColumnTitleHeight = 28;
    std::shared_ptr<ZVWelcomeHeader> welcomeHeader_;
    std::vector<WelcomeEntry> arrWelcomes_;
    std::vector<std::shared_ptr<ZVWelcomeCell>> arrWelcomeHeaderCell_;
    // Runs only while the screen is showing: viewWillDisappear stops it and viewWillAppear starts
    // it again.
    core::TimerPtr objTimer_;
    std::vector<Section> arrRecommandColumn_;
    // Keeps a column's row across table reloads, so asking twice for section 3 gives the same cell
    // until another column takes that place.
    std::map<std::string, ui::TableViewCellPtr> dicRecommandColumnCells_;
    // The channel, service and site rows, made once per sections load: the
    // table asks again on each of its reloads.
    ui::TableViewCellPtr fixedRowCells_[3];
    // Keyed by section index alone, so an entry says nothing about the content it was made for and
    // is stale after a new load.
    std::map<int, std::shared_ptr<ui::View>> sectionTitles_;
    // The channel list as loaded, longer than what is shown: 12 channels here can mean nine tiles,
    // because tiles need a play address and come from the first ten.
    std::vector<ZVLiveInfoPtr> arrCha_;
    std::vector<ZVCurrentEpgPtr> arrLiveCurEpg_;
    bool isLoadingProgram_ = false;
    bool isMoreHotProgramsOnServer_ = false;
    long long programOffset_ = 0;
    std::shared_ptr<ZVscroNoticeView> noticeView_;
    // Remembers that the screen was left once, after which the notice strip does not come back.
    bool noticeGone_ = false;
};
