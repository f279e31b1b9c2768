#pragma once
// The business tab ("业务"): the operator's services as squares, three to a
// row, the add square last. A service opens its page in the browser; the
// education column ("columnName=教育") opens in the VOD tab.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ZVBusinessInfoItem.h"
#include "payui/ZVBusinessSquareViewCell.h"
#include "shell/ZVUIViewController.h"

class ZVBusinessViewController : public ZVUIViewController, public ZVBusinessSquareCellDelegate {
public:
    static constexpr double kBusinessCellHeight = 107;
    static constexpr const char* kEducationColumn = "教育";

    using ZVUIViewController::ZVUIViewController;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int dataCount() override { return static_cast<int>(arrBusinessCellArrays.size()); }
    bool isLoadingData() override { return isLoadingBusiness; }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return kBusinessCellHeight; }
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    bool refreshNewDataFromServer() override { return tryToGetVodAndBusinessList(true); }
    bool continueGetDataFromServer() override { return tryToGetVodAndBusinessList(false); }
    void refreshThemeElement() override;

    bool tryToGetVodAndBusinessList(bool refresh);
    void refreshArrayBusinessForCell(const std::vector<ZVBusinessInfoItemPtr>& list);
    void setCurControllerImageAndColor();

    void onHitBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& item) override;
    void onHitAddBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& item) override;

    // The "columnId=" and "columnName=" of a service address, as the tab reads them.
    struct Column {
        std::optional<std::string> id, name;
    };
    static Column columnOf(const std::string& serviceURL);
    // Sorted by serviceSort (equal sorts keep the reply's order), the shown
    // statuses only, the add square last.
    static std::vector<ZVBusinessInfoItemPtr> servicesForShow(std::vector<ZVBusinessInfoItemPtr> list);

    std::vector<ZVBusinessInfoItemPtr> arrBusinessForShow;
    std::vector<std::vector<ZVBusinessInfoItemPtr>> arrBusinessCellArrays;
    bool isLoadingBusiness = false;
    int64_t doNum = 0;

private:
    std::shared_ptr<ZVBusinessViewController> self();
};
