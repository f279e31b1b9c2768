#pragma once
// The VOD tab: the operator's columns ("广电视频") and the partner video sites
// ("视频网站") as square tiles, three to a row. A column opens its programme
// list, a site the in-app browser. Other tabs open column lists through the
// entry points.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/ZVUIViewController.h"
#include "vod/ZVVodColumn.h"
#include "vod/ZVVodService.h"
#include "vodui/ZVVodCategorySquareCell.h"

class ZVVodCategoryViewController : public ZVUIViewController,
                                    public ZVVodCategorySquareCellDelegate,
                                    public ZVVodServiceCellDelegate {
public:
    static constexpr const char* kColumnCellIdentifier = "ProgramCellIdentifier";
    static constexpr const char* kServiceCellIdentifier = "ProgramCellIdentifierService";
    static constexpr double kHeaderHeight = 40;

    void initWithNibName() override;
    void viewDidLoad() override;
    void setCurControllerImageAndColor();
    void refreshThemeElement() override;

    bool tryToGetLiveAndEpgList(bool refresh);
    void refreshArrayColumnForCell(const std::vector<ZVVodColumnPtr>& list);
    void refreshArrayServiceForCell(const std::vector<ZVVodServicePtr>& list);
    void pushZVVodViewControllerWithColumnId(const std::string& columnId);
    void pushZVVodViewControllerWithColumnIdFromCommandController(const std::string& columnId);
    void pushZVVodViewControllerWithColumnIdFromBusinessController(const std::string& columnId);
    // The business hall's way in: a service address that names no column opens nothing.
    void pushZVVodViewControllerWithColumnIdFromBusinessController(const std::optional<std::string>& columnId);
    void onHitCategorySquareInCategoryCell(const ZVVodColumnPtr& column) override;
    void onHitServiceSquareInCell(const ZVVodServicePtr& service) override;

    int dataCount() override { return static_cast<int>(arrColumnCellArrays.size() + arrServiceCellArrays.size()); }
    // No load-more: a continued load fetches both whole lists again, which
    // would show every column twice.
    bool isMoreDataOnServer() override { return false; }
    bool isLoadingData() override { return isLoadingVodCategory; }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return VodCategoryCellHeight; }
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    bool refreshNewDataFromServer() override { return tryToGetLiveAndEpgList(true); }
    bool continueGetDataFromServer() override { return tryToGetLiveAndEpgList(false); }
    int numberOfSections(ui::TableView&) override { return 2; }
    int numberOfRows(ui::TableView& table, int section) override;
    std::optional<double> heightForHeader(ui::TableView&, int) override { return kHeaderHeight; }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;

    std::vector<ZVVodColumnPtr> arrVodCategory;
    std::vector<ZVVodServicePtr> arrVodService;
    bool isMoreVodCategoryOnServer = false;
    bool isLoadingVodCategory = false;
    long long VodCategoryOffset = 0;
    bool isMoreVodServiceOnServer = false;
    long long VodServiceOffset = 0;
    double VodCategoryCellHeight = 107;
    std::vector<std::vector<ZVVodColumnPtr>> arrColumnCellArrays;
    std::vector<std::vector<ZVVodServicePtr>> arrServiceCellArrays;

private:
    std::shared_ptr<ZVVodCategoryViewController> self();
    void push(const std::shared_ptr<ui::ViewController>& screen);
};
