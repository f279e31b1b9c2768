/*
 * Declares the account screen as one controller that feeds its own table, receives the answer to
 * its logout confirmation and is called back by the account page. The table's length comes from
 * arrFunctions, while the current user shows in a header view over section 0. The mode is fixed at
 * construction and chooses a different menu and foot button. A logout passes through a
 * confirmation first, and a later login reaches the screen as a table reload.
 */
#pragma once
// The personal centre: the user's name over a menu that leads to the account
// or login page, favourites, history, bookings, orders, help, settings, about
// and the media library, with the logout at its foot.
#include <memory>
#include <string>
#include <vector>

#include "accountui/ZVUserInfoViewController.h"
#include "foundation/ZVAlertView.h"
#include "foundation/ZVBlurModalView.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

class ZVAccountInfoView : public ui::View, public ZVImageUtilDownloadDelegate {
public:
    using View::View;
    void init() override;
    std::string className() const override { return "ZVAccountInfoView"; }
    void setImageWithAccountImageUrl(const std::string& url);
    // The URL comes back with the picture, so a result can be matched to the request it answers.
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::ImageView> imgvBackground, imgvUser;
    std::shared_ptr<ui::Label> labUsername;
    std::string curImageUrl;
};

class ZVAccountCenterViewController : public ui::ViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ZVAlertViewDelegate,
                                      public userInfoViewControllerDelegate {
public:
    static constexpr const char* kCellIdentifier = "ShowUserInfoCell";

    // Normal mode; initWithLoginAccountCenter: for the login mode.
    explicit ZVAccountCenterViewController(bool loginAccountCenter = false) : isAccountCenter_(loginAccountCenter) {}
    ~ZVAccountCenterViewController() override;
    void init() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void onHitLogoutButton();
    // Starts the logout proper, but the off-line request goes out once the confirmation has had
    // ZVBlurModalView::kDefaultDuration to disappear.
    void onHitConfirmBtn() override;
    void onHitCancelBtn() override;
    void displayLoginViewNotify();
    void backAction();
    void setCurControllerImageAndColor();
    // Reloads the table without touching arrFunctions, so the row count stays and the texts are
    // asked for again. tabvFunction must already be set.
    void showAccountCenterAfterLoginSuccess() { tabvFunction->reloadData(); }
    // Called for the account page after a successful password change: that page closes first, then
    // the login page opens with userName filled in.
    void showLogginViewControllerWithUsername(const std::string& userName) override;

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(arrFunctions.size()); }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    // The same height for each row: eleven rows take 11 * 50 = 550 points, which pushes the foot
    // button down.
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return cellFunctionHeight; }
    std::optional<double> heightForHeader(ui::TableView& table, int section) override;
    std::shared_ptr<ui::View> viewForHeader(ui::TableView& table, int section) override;
    void didSelectRow(ui::TableView& table, ui::IndexPath indexPath) override;

    bool isLoginMode() const { return isAccountCenter_; }
    std::vector<std::string> arrFunctions, arrFunctionImag;
    double viewAccountInfoHeight = 80, cellFunctionHeight = 50, viewLogoutHeight = 50;
    // Set once the logout button is tapped, and cleared by a tap outside the confirmation as well
    // as by a finished or failed logout.
    bool isOnHitLogoutBtn = false;
    std::shared_ptr<ui::TableView> tabvFunction;
    std::string userName;
    std::shared_ptr<ZVBlurModalView> logoutBlurModalView;
    std::shared_ptr<ui::Button> btLogout;

private:
    std::shared_ptr<ZVAccountCenterViewController> self();
    void setViewLogout();
    void logOutFully();
    // True means the login mode, however the name reads; isLoginMode() returns it unchanged.
    bool isAccountCenter_;
    bool isTestMenu_ = false;
    bool logoutRunning_ = false;
    bool footerBuilt_ = false;
    std::string footerUser_;
};
