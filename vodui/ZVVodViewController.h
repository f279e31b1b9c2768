#pragma once
// The programmes of one VOD column: a table of poster rows paged by 20 under
// a header with the sort buttons and the category strip. A tile opens the
// programme's detail page.
#include <memory>
#include <string>
#include <vector>

#include "shell/ZVRefreshTableViewController.h"
#include "vod/ZVVodCategory.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodInfoCell.h"
#include "vodui/ZVVodControllerHeaderView.h"

class ZVVodViewController : public ZVRefreshTableViewController,
                            public ZVVodControllerHeaderViewDelegate,
                            public vodInfoCellDelegate {
public:
    static constexpr const char* kCellIdentifier = "ProgramCellIdentifier";
    static constexpr long long kPageSize = 20;

    // Who opened the list: the VOD tab, the home tab or the business hall.
    enum class Opener { VodTab, Recommand, Business };

    // initWithColumnId:, …InRecommandController:, …InBusinessController:
    static std::shared_ptr<ZVVodViewController> initWithColumnId(const std::string& columnId);
    static std::shared_ptr<ZVVodViewController> initWithColumnIdInRecommandController(const std::string& columnId);
    static std::shared_ptr<ZVVodViewController> initWithColumnIdInBusinessController(const std::string& columnId);
    static std::shared_ptr<ZVVodViewController> initWithColumnIdAndTitleAndImageUrl(const std::string& columnId,
                                                                                    const std::string& title,
                                                                                    const std::string& titleImageUrl);

    ZVVodViewController(std::string columnId, Opener opener, std::string title = {}, std::string titleImageUrl = {});
    ~ZVVodViewController() override;
    void initWithNibName() override;
    void viewDidLoad() override;

    void backAction();
    void getVodCategoryList();
    bool tryToGetVodInfoList(bool refresh);
    void refreshArrayVodForCell(const std::vector<ZVVodInfoPtr>& list);

    void onHitSortTypeButton(ui::Button& button) override;
    void onHitSelectShowOrHideButton(ui::Button& button) override;
    void onHitCategoryButton(const std::string& title) override;
    void onHitVodInfoInCell(const ZVVodInfoPtr& info) override;

    int dataCount() override { return static_cast<int>(arrVodCellArrays.size()); }
    int numberOfRows(ui::TableView&, int) override { return dataCount(); }
    bool isMoreDataOnServer() override { return isMoreVodsOnServer; }
    bool isLoadingData() override { return isLoadingVods; }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return vodCellHeight; }
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    bool refreshNewDataFromServer() override { return tryToGetVodInfoList(true); }
    bool continueGetDataFromServer() override { return tryToGetVodInfoList(false); }
    std::shared_ptr<ui::View> viewForHeader(ui::TableView&, int) override { return vodHeaderView; }
    std::optional<double> heightForHeader(ui::TableView&, int) override { return vodHeaderView->frame().size.height; }

    std::vector<ZVVodInfoPtr> arrVodInfoShow;
    std::vector<ZVVodCategoryPtr> arrVodCategorys;
    std::vector<std::vector<ZVVodInfoPtr>> arrVodCellArrays;
    bool isMoreVodsOnServer = false;
    bool isLoadingVods = false;
    long long vodOffset = 0;
    double vodCellHeight = 186;
    std::string curColumnId;
    std::shared_ptr<ZVVodControllerHeaderView> vodHeaderView;
    std::string categoryIdSelect;
    std::string yearSelect;
    long long locationSelect = 0;
    bool isCameInFromRecommand = false;
    bool isCameInFromBusiness = false;
    std::string titleText, titleImageUrl;

private:
    std::shared_ptr<ZVVodViewController> self();
    // A sort or category chosen while a page loads: that page's reply is
    // dropped and the first page is asked for again with the latest choice.
    bool choiceChangedWhileLoading_ = false;
};
