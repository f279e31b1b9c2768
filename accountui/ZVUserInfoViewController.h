#pragma once
// The account page: the user's name, registration and last login times,
// broadband expiry and balance, with recharge and the password change.
#include <memory>
#include <string>

#include "accountui/ZVPasswordModifyView.h"
#include "foundation/ZVBlurModalView.h"
#include "platform/core/JsonFwd.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "shell/ZVLogoAndRemoteViewController.h"

class userInfoViewControllerDelegate {
public:
    virtual ~userInfoViewControllerDelegate() = default;
    virtual void showLogginViewControllerWithUsername(const std::string& /*userName*/) {}
};

class ZVUserInfoViewController : public ZVLogoAndRemoteViewController,
                                 public ZVPasswordModifyViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;

    void backAction();
    void onHitRechargeBtn();
    void onHitResetPasswordButton();
    void modifySuccessInPasswordModifyView() override { hideChangeDialog(); }
    void onHItCancelButtonInPasswordModifyView() override { hideChangeDialog(); }
    // A portal value as the page shows it: a time text as "yyyy-MM-dd HH:mm",
    // a balance with "元" (a number in its JSON form); nothing when absent.
    static std::string timeText(const std::optional<core::Json>& value);
    static std::optional<std::string> balanceText(const std::optional<core::Json>& value);
    static void showNotify(const std::string& text);

    // The inline change form. The page builds none of its controls and calls
    // none of these; a field that is not there reads as empty.
    void hitDone();
    void hitCancel();
    void hitLogout();
    void setFrameMoveUp();
    void setFrameMoveDown();
    void hideKeyboard();
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    // Letters, digits and underscores only (the lengths are checked apart).
    static bool isEnglishOrNumberOr_(const std::string& text);

    std::weak_ptr<userInfoViewControllerDelegate> delegateUserInfoController;
    std::shared_ptr<ui::View> viewUserInfo;
    std::shared_ptr<ui::Label> labUsername, labTimeRegiste, labTimeLastLogin, labBankDate, labAccountBalance;
    std::shared_ptr<ui::Button> btResetPassword, btRecharge;
    std::string balance = "0.0元";
    std::shared_ptr<ZVPasswordModifyView> passwordModifyView;
    std::shared_ptr<ZVBlurModalView> blurModalViewPasswordModify;
    std::shared_ptr<ui::TextField> oldPassword, nePassword, nePasswordRe;
    std::shared_ptr<ui::Button> btDone, btCancel;
    std::shared_ptr<ui::Label> labEmail;
    bool isViewMoved = false;
    double viewMoveOffsetY = 0;

private:
    void hideChangeDialog();
    void loadUserInfo();
};
