/*
 * Loads the channel list in pages with the programmes on air beside it, sorts the channels into
 * one list per category, and gives those lists to the tables as rows. A page index ties the parts
 * together: the same number picks the category, its list, its table and its place in the pager,
 * and 0 is the list of all channels. The loading flags and liveOffset carry the state from one
 * request to the next. The base's refresh and continue templates both end in
 * tryToGetLiveAndEpgList(), which differs for them only in its flag.
 */
#pragma once
// The live tab: a category strip ("全部" first) over one channel table per
// category, paged side by side. Rows show each channel with the programme on
// air and the next one; a tap plays the channel live, the row's EPG button
// opens its guide.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/ZVTopScrollSwitchView.h"
#include "live/ZVCurrentEpg.h"
#include "live/ZVLiveCategory.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "liveui/ZVLiveInfoCell.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "shell/ZVUIViewController.h"

class ZVLiveWithTopSwitchViewController : public ZVUIViewController,
                                          public ZVTopScrollSwitchDelegate,
                                          public liveInfoCellDelegate {
public:
    // A table's tag is this base plus its page index, so page 2 carries tag 1002.
    static constexpr int kTableTagBase = 1000;
    static constexpr const char* kCellIdentifier = "ProgramCellIdentifier";

    ZVLiveWithTopSwitchViewController() = default;
    ~ZVLiveWithTopSwitchViewController() override;
    void initWithNibName() override;
    // Only sets the mark, so it has to run before the categories arrive. The mark stays set while
    // "全部" is the sole page and is spent once a later category can be opened.
    void initWithVCS() { isVCSCatagory = true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    void getLiveCategoryList();
    // True as refresh starts again from the first channel, false goes on from liveOffset. The
    // result is also true when a load is already running and no new request was sent, so it does
    // not tell whether one was started.
    bool tryToGetLiveAndEpgList(bool refresh);
    void getAllChannelCurrentEpgWithNeedRefreshCells(bool refresh);
    void refreshLiveListShowAllTableView(int index);
    void reloadAllLiveTables();
    void reloadVisibleCellsInLiveTable(const std::shared_ptr<ui::TableView>& table);
    void reloadVisibleCellsInAllLiveTables();
    // Takes the page index (0, 1, 2...), not the tag with its base added. An index past the last
    // page gives an empty list.
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& getLiveListWithTableTag(int index) const;
    void setCurControllerImageAndColor();
    void refreshThemeElement() override;

    // Pager height: the screen's height less the bars and the strip.
    static double pagerHeight(double screenHeight, double foundationVersion);
    // The channel row's three texts: name, "正在播放：…", "即将播放：…".
    static void fillTexts(ZVLiveInfoCell& cell, const ZVLiveInfo& channel, const ZVCurrentEpg* current);

    // ---- the base's templates ----
    bool isMoreDataOnServer() override { return isMoreLivesOnServer; }
    bool isLoadingData() override { return isLoadingLives; }
    bool refreshNewDataFromServer() override { return tryToGetLiveAndEpgList(true); }
    bool continueGetDataFromServer() override { return tryToGetLiveAndEpgList(false); }

    // ---- tables, strip, rows ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void prefetchRows(ui::TableView& table, const std::vector<ui::IndexPath>& rows) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView& strip, int index) override;
    void onHitCurLiveInfoCellEpgButton(const ZVLiveInfoWithCurrentEpgPtr& item) override;

    std::shared_ptr<ui::TableView> tableAt(int index) const;

    std::vector<ZVLiveCategoryPtr> arrLiveCategorys;
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveAll;
    std::vector<std::vector<ZVLiveInfoWithCurrentEpgPtr>> arrLiveListEachTable;
    std::unordered_map<std::string, ZVCurrentEpgPtr> dicmLiveCurEpg;
    // Where the next page starts: 1000 after a first page of 1000 channels, back to 0 when a
    // refresh begins, and left there if that refresh fails.
    long long liveOffset = 0;
    bool isMoreLivesOnServer = false;
    bool isLoadingLives = false, isLoadingEpgs = false, isLoadLiveCategoryList = false;
    bool isVCSCatagory = false;
    int categorySelectedIndex = 0;
    double liveCellHeight = 81.0;
    double viewCategoryHeight = 37.0;
    std::shared_ptr<ZVTopScrollSwitchView> viewCategory;
    std::shared_ptr<ui::ScrollView> scrvLiveTables;
    std::vector<std::shared_ptr<ui::TableView>> arrLiveTables;

private:
    std::shared_ptr<ZVLiveWithTopSwitchViewController> self();
    std::shared_ptr<ui::TableView> makeTable(int index, const ui::Color& background);
    void applyVcsMark();
    double pageWidth() const;
};
