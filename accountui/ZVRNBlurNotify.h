#pragma once
// The one presenter of the account dialogs, each in a blurred modal over the
// key window, and the login the login dialog asks for: the typed name and
// password, the operator-network probe, the 5.0 s judge, the edition login,
// and what its result leads to.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "accountui/ZVLocationChoseView.h"
#include "accountui/ZVLoginNotifyView.h"
#include "accountui/ZVRegisteView.h"
#include "accountui/ZVResetPasswordView.h"
#include "foundation/ZVBlurModalView.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/ViewController.h"

class ZVRNBlurNotify : public std::enable_shared_from_this<ZVRNBlurNotify>,
                       public ZVLoginNotifyViewDelegate,
                       public ZVRegisteViewDelegate,
                       public ZVLocationChoseViewDelegate,
                       public ZVResetPasswordViewDelegate {
public:
    static constexpr double kJudgeDelay = 5.0;
    static constexpr double kProbeTimeout = 10.0;
    static constexpr double kTestAccountDelay = 1.0;
    static constexpr double kKeyboardHeight = 216;

    static std::shared_ptr<ZVRNBlurNotify> sharedSingleton();
    static void resetForTests();
    ~ZVRNBlurNotify() override;

    void showLoginNotifyView();
    void showLoginNotifyViewWithOutRegister();
    void showLoginNotifyView(const std::string& userName);
    void showLoginNotifyViewWithLogOut();
    void showLoginNotifyViewAfterDismissOrderView();
    void showLoginNotifyViewAfterPurcharseSuccess();
    void hideLoginNotifyView();
    void showRegisterView();
    void showResetPasswordView();
    void showXmppSettingsView();
    void showLocationChoseViewWithCancelBtEnable(bool enabled);
    void showLocationChoseViewWithCancelBtEnableAndParentView(bool enabled, const std::shared_ptr<ui::View>& parent);
    static std::shared_ptr<ui::ViewController> getCurrentRootViewController();
    static void showNotify(const std::string& text);
    void sendNotificationNRBlurViewHide();
    void sendNotificationLocationSelectOK();
    void sendNotificationLoginSuccess();

    void loginJudge();
    void loginWith(const std::string& apIp, const std::string& apMac);
    void loginSuccess();
    void loginSuccess(const std::string& userName, const std::string& passWord, const std::string& token);
    void registerInterfaceWithUsername(const std::string& userName, const std::string& password);

    // ---- the dialogs' delegate calls ----
    void onHitConfirmButtonInLoginView(const std::string& userName, const std::string& password) override;
    void onHItCancelButtonInLoginView() override;
    void onHitRegisterButtonInLoginView() override;
    void onHitForgetPasswordButtonInLoginView() override;
    void onHitCancelButtonInRegisteView() override;
    void registeSuccessInRegisteView(const std::string& userName, const std::string& password) override;
    void didRegisetSuccessForFreeAp(ZVRegisteView& dialog) override;
    void onHitCancelButtonInResetPasswordView() override;
    void modifySuccessInResetPasswordView(const std::string& phoneNumber) override;
    void onHitConfirmInLocationChoseView() override;
    void onHitCancelInLocationChoseView() override;

    // The dialogs' distance to move up for the keyboard on a window of that size.
    static double loginOffsetY(ui::Rect dialog, ui::Size window);
    static double prefilledOffsetY(ui::Rect dialog, ui::Size window);
    static double registerOffsetY(ui::Rect dialog, ui::Size window);
    static double resetOffsetY(ui::Rect dialog, ui::Size window);

    std::shared_ptr<ZVBlurModalView> rnBlurLoginView, rnBlurRegisterView, rnBlurLocationView, rnBlurXmppSettingsView,
        rnBlurResetPasswordView;
    std::shared_ptr<ZVLoginNotifyView> loginView;
    std::shared_ptr<ZVLocationChoseView> viewLocationChose;
    std::shared_ptr<ZVDialogBaseImageView> xmppSettingsView;
    bool isRNBlurViewShowing = false, isRegisterViewShowing = false, isResetPasswordViewShowing = false;
    std::string userName_, passWord_;
    std::optional<std::string> token_;
    bool isRedirect = false;
    std::optional<std::string> apIpForLogin, apMacForLogin;
    // From the end of the checks to the result: a second confirm meanwhile is ignored.
    bool isLoginInProgress = false;
    core::TimerPtr timeoutTimer;

private:
    ZVRNBlurNotify() = default;
    void observe();
    std::shared_ptr<ZVLoginNotifyView> makeLoginView();
    void showLoginForm(bool withRegister);
    void showPrefilled(const std::string& userName);
    void startProbe(const std::string& url);
    void loginFinished(int result, const std::optional<std::string>& token, const std::optional<std::string>& message);
    void logInTestAccount();
    static bool isTestAccount(const std::string& user, const std::string& password);
    std::shared_ptr<ZVRNBlurNotify> self() { return shared_from_this(); }
    template <class D>
    std::shared_ptr<D> as() {
        return std::shared_ptr<D>(shared_from_this(), static_cast<D*>(this));
    }
    // A pre-filled dialog asked for while another is up waits for its hide.
    std::optional<std::string> pendingPrefill_;
};
