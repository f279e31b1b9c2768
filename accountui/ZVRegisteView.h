/*
 * Declares a form that is its own text-field delegate and reports its outcome through a second,
 * weakly held delegate. Confirming leads from onHitConfirmButton through hitRegisterButton to
 * registerWith, which ends in one of the two success callbacks or in a message on the screen. init
 * creates the fields and has to run before any of these. The agreement flag, the probe's values
 * and the moved state are kept in the dialog and tested by several handlers.
 */
#pragma once
// The registration dialog: user name, password twice, mobile number and SMS
// code, the agreement, and the access point's values from the operator-
// network probe started when the dialog is built. Without an access-point
// MAC neither an SMS code nor a registration is asked for.
#include <memory>
#include <optional>
#include <string>

#include "accountui/ZVAccountForm.h"
#include "foundation/ZVDialogBaseImageView.h"
#include "foundation/ZVWebView.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"

class ZVRegisteView;

// Every callback has an empty default, so an implementer overrides just those it needs.
class ZVRegisteViewDelegate {
public:
    virtual ~ZVRegisteViewDelegate() = default;
    virtual void onHitCancelButtonInRegisteView() {}
    virtual void registeSuccessInRegisteView(const std::string& /*userName*/, const std::string& /*password*/) {}
    // Called in place of registeSuccessInRegisteView when the service answers 60.
    virtual void didRegisetSuccessForFreeAp(ZVRegisteView& /*dialog*/) {}
};

class ZVRegisteView : public ZVDialogBaseImageView, public ui::TextFieldDelegate {
public:
    static constexpr double kHeight = 390;
    static constexpr double kBoxGap = 10;
    // Added to viewMoveOffsetY in both directions of the keyboard move.
    static constexpr double kMoveExtra = 20;
    static constexpr const char* kNotiAccountRegisterSuccess = "AccountRegister_Success";
    static constexpr const char* kNoOperatorNetwork =
        "尊敬的用户，您目前未接入Kostrel广电网络，请检查您的WiFi是否连接正常！";

    using ZVDialogBaseImageView::ZVDialogBaseImageView;
    ~ZVRegisteView() override;
    void init() override;
    std::string className() const override { return "ZVRegisteView"; }

    void onHitConfirmButton(ui::Control* sender) override;
    void onHitCancelButton(ui::Control* sender) override;
    void hitCancel();
    void onHitSendButton();
    void sendMessageCountDown();
    void hitRegisterButton();
    void registerWith(const std::string& apIp, const std::string& apMac);
    void getapIPAndApMac();
    void onhitLabelAgreement();
    void hitAgreeBox();
    void setFrameMoveUp();
    void setFrameMoveDown();
    void hideKeyboard();

    static bool isContainChinese(const std::string& text) { return accountui::isContainChinese(text); }
    static bool isEnglishOrNumberOr_(const std::string& text) { return accountui::isEnglishOrNumberOr_(text); }

    // ---- text fields ----
    void textFieldDidBeginEditing(ui::TextField& field) override;
    bool textFieldShouldEndEditing(ui::TextField&) override { return true; }
    void textFieldDidEndEditing(ui::TextField& field) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    std::shared_ptr<ui::TextField> tfUserName, tfPassword, tfRepassword, tfPhoneNumber, tfAuthCode;
    accountui::SmsCodeButton sms;
    // Aliases, not copies: whatever sms.build puts into sms is seen here at once.
    std::shared_ptr<ui::Button>& btnSend = sms.btnSend;
    std::shared_ptr<ui::Label>& labelSendMsgCountDown = sms.labelCountDown;
    std::shared_ptr<ui::Button> btnAgree;
    std::shared_ptr<ui::Label> labelReadAccept, labelUserAgreement;
    // Null while the agreement page is closed.
    std::shared_ptr<ZVWebView> agreementWeb;
    // Weak, so the dialog does not keep its owner alive; each call locks it first.
    std::weak_ptr<ZVRegisteViewDelegate> delegateRegisteView;
    // To be set from outside before a lower field is edited, and left alone while the dialog is
    // raised.
    double viewMoveOffsetY = 0;
    bool isViewMoved = false;
    bool isAgreementAgree = false;
    // From the probe; nullopt until a redirect came.
    std::optional<std::string> apIpGet, apMacGet;

private:
    std::shared_ptr<ZVRegisteView> self();
    void closeAgreement();
    // An empty string counts as no MAC, since a redirect without one still sets the optional.
    bool hasApMac() const { return apMacGet && !apMacGet->empty(); }
    void checkUserNameLeft();
};
