/*
 * Declares a controller that serves as table source, category bar delegate and row delegate at
 * once. The paging overrides expose the loading flags and lead both refreshing and continuing into
 * tryToGetLiveAndEpgList, which differs between them only in where it starts.
 */
#pragma once
// The earlier live list: one channel table under a category bar, channels
// paired with their programmes by the live service.
#include <memory>
#include <vector>

#include "liveui/ZVLiveCategoryListView.h"
#include "liveui/ZVLiveInfoCell.h"
#include "shell/ZVUIViewController.h"

class ZVLiveViewController : public ZVUIViewController,
                             public ZVLiveCategoryListViewDelegate,
                             public liveInfoCellDelegate {
public:
    using ZVUIViewController::ZVUIViewController;
    void init() override;
    void viewDidLoad() override;

    void getLiveCategoryList();
    bool tryToGetLiveAndEpgList(bool refresh);
    void onHitCategoryListViewButton(const ZVLiveCategoryPtr& category) override;
    void onHitCurLiveInfoCellEpgButton(const ZVLiveInfoWithCurrentEpgPtr& item) override;

    bool isMoreDataOnServer() override { return isMoreLivesOnServer; }
    bool isLoadingData() override { return isLoadingLives; }
    // Refreshing starts again from offset 0, while continuing asks from liveOffset onward.
    bool refreshNewDataFromServer() override { return tryToGetLiveAndEpgList(true); }
    bool continueGetDataFromServer() override { return tryToGetLiveAndEpgList(false); }
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return liveCellHeight; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return viewCategoryHeight; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView&, ui::IndexPath) override {}

    std::vector<ZVLiveCategoryPtr> arrLiveCategorys;
    // arrLiveShow is rebuilt from arrLiveAll and shares its items. Row indexes refer to
    // arrLiveShow, so the table has to be reloaded whenever it changes.
    std::vector<ZVLiveInfoWithCurrentEpgPtr> arrLiveAll, arrLiveShow;
    // Null until a category is tapped, which the filter treats as all channels.
    ZVLiveCategoryPtr categorySelected;
    // Where the next page starts: 0 after a refresh begins, then advanced by the size of each page
    // received.
    long long liveOffset = 0;
    bool isMoreLivesOnServer = false, isLoadingLives = false;
    double liveCellHeight = 81.0, viewCategoryHeight = 37.0;
    // May be an empty placeholder made for the table header before the categories have loaded.
    std::shared_ptr<ZVLiveCategoryListView> viewCategory;

private:
    std::shared_ptr<ZVLiveViewController> self();
};
