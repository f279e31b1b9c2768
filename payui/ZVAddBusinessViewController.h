/*
 * Declares a table row and the list controller that fills it, joined by a one-method delegate. The
 * controller answers the table's questions from arrBusListForShow and isLoadingBusiness, and both
 * ways of asking for data end in tryToGetBusinessInfoList.
 */
#pragma once
// The services the user may add to the business tab or remove from it, each
// row with its icon, name and a choose button that changes it at the portal.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "model/ZVBusinessInfoItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "shell/ZVUIViewController.h"

// The receiver gets the button and not the cell, so it must work out the row from the button's
// tag.
class ZVBusinessInfoViewCellDelegate {
public:
    virtual ~ZVBusinessInfoViewCellDelegate() = default;
    virtual void onHitButtonInCell(ui::Button& button) = 0;
};

// The subviews are created in init, so the pointers to them are null until it has run.
class ZVBusinessInfoViewCell : public ui::TableViewCell, public ZVImageUtilDownloadDelegate {
public:
    // Must equal the controller's constant of the same name: this one lays out the row, the other
    // is the height reported to the table.
    static constexpr double kBusinessCellHeight = 64;
    explicit ZVBusinessInfoViewCell(std::string reuseIdentifier, double width = 320)
        : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), width_(width) {}
    void init() override;
    std::string className() const override { return "ZVBusinessInfoViewCell"; }

    void onHitChooseButton();
    void setImageWithBusinessImageUrl(const std::optional<std::string>& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> busImage;
    std::shared_ptr<ui::Label> busName;
    std::shared_ptr<ui::Button> busChooseButton;
    ZVBusinessInfoItemPtr curBusinessItem;
    // Weak because the controller holds the table and thereby its cells; a strong pointer back
    // would keep them all alive.
    std::weak_ptr<ZVBusinessInfoViewCellDelegate> delegate;

private:
    // Set in the constructor because init lays out the subviews from it.
    double width_;
    ZVAwaitedImage icon_;
};

class ZVAddBusinessViewController : public ZVUIViewController, public ZVBusinessInfoViewCellDelegate {
public:
    static constexpr double kBusinessCellHeight = 64;
    // Added to the row number to form the button's tag, and subtracted again on a tap.
    static constexpr int kButtonTagBase = 1000;
    static constexpr const char* kChangeFailedText = "操作失败，请重试";

    using ZVUIViewController::ZVUIViewController;
    void init() override;
    void viewDidLoad() override;

    void backAction();
    int dataCount() override { return static_cast<int>(arrBusListForShow.size()); }
    // The service list takes no offset: a further load would only repeat it.
    bool isMoreDataOnServer() override { return false; }
    bool isLoadingData() override { return isLoadingBusiness; }
    double hightForTableView(ui::TableView&, ui::IndexPath) override { return kBusinessCellHeight; }
    ui::TableViewCellPtr createDataCell(ui::TableView& table, ui::IndexPath indexPath) override;
    // Both calls fetch the whole list; the flag resets businessOffset and is handed to the network
    // error handler.
    bool refreshNewDataFromServer() override { return tryToGetBusinessInfoList(true); }
    bool continueGetDataFromServer() override { return tryToGetBusinessInfoList(false); }
    void refreshThemeElement() override;

    bool tryToGetBusinessInfoList(bool refresh);
    void onHitButtonInCell(ui::Button& button) override;

    // Replaced as a whole on the main queue after a reply without an error. The items are shared,
    // so a pending change can outlive the list that held it.
    std::vector<ZVBusinessInfoItemPtr> arrBusListForShow;
    // True from the start of a load until its result has been handled on the main queue.
    bool isLoadingBusiness = false;
    // Number of entries in the last good reply, including those filtered out, so it can exceed
    // dataCount.
    int64_t businessOffset = 0;

private:
    std::shared_ptr<ZVAddBusinessViewController> self();
};
