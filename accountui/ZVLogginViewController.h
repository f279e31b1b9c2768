#pragma once
// The full-screen login page (with the registration and reset dialogs on the
// same screen) and the simpler start-up login panel.
#include <memory>
#include <optional>
#include <string>

#include "accountui/ZVRegisteView.h"
#include "accountui/ZVResetPasswordView.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/TextField.h"
#include "shell/ZVLogoAndRemoteViewController.h"

namespace accountui {
// The five preferences of a successful login; the password goes to the keychain stand-in.
void storeSuccessfulLogin(const std::string& user, const std::string& password, const std::string& token);
}  // namespace accountui

class ZVLogginViewController : public ZVLogoAndRemoteViewController,
                               public ui::TextFieldDelegate,
                               public ZVRegisteViewDelegate,
                               public ZVResetPasswordViewDelegate {
public:
    static constexpr double kFallbackSeconds = 10.0;
    static constexpr double kProbeTimeout = 10.0;

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    ~ZVLogginViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void login();
    void loginFalied() { startLogin("", ""); }
    void loginWith(const std::string& apIp, const std::string& apMac);
    void hitRegiste();
    void onHitBtnForgetPassword();
    void hitCheckBox();
    void backAction();
    bool textFieldShouldReturn(ui::TextField& field) override;
    void onHitCancelButtonInRegisteView() override;
    void onHitCancelButtonInResetPasswordView() override;

    std::shared_ptr<ui::View> viewBgLogin;
    std::shared_ptr<ui::TextField> username, password;
    std::shared_ptr<ui::Button> butCheckBox, btnForgetPassword, btLogin, btRegister;
    std::shared_ptr<ZVRegisteView> viewRegister;
    std::shared_ptr<ZVResetPasswordView> viewResetPassword;
    bool isChecked = false;
    core::TimerPtr registerTimer;
    // One login per tap: the first of the 200 answer, the redirect with both
    // values and the fallback timer starts it; the others then do nothing.
    bool loginStarted = false;
    int attempt = 0;
    // A name handed over by the opener; shown instead of the remembered one.
    std::optional<std::string> prefilledUserName;

private:
    void startLogin(const std::string& apIp, const std::string& apMac);
};

class ZVStartUpLoggingViewDelegate {
public:
    virtual ~ZVStartUpLoggingViewDelegate() = default;
    virtual void onHitButtonCancle() {}
};

class ZVStartUpLoggingView : public ui::View, public ui::TextFieldDelegate {
public:
    using View::View;
    void init() override;
    std::string className() const override { return "ZVStartUpLoggingView"; }
    void login();
    void onHitCancle();
    bool textFieldShouldReturn(ui::TextField& field) override;

    std::shared_ptr<ui::TextField> username, password;
    std::shared_ptr<ui::Button> butCheckBox, btLogin, btCancel;
    std::weak_ptr<ZVStartUpLoggingViewDelegate> delegate;
};
