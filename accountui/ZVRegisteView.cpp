/*
 * Builds the registration form, checks what is typed, asks for the SMS code and sends the
 * registration. init lays out the rows and starts a background probe whose redirect fills apIpGet
 * and apMacGet; asking for a code and registering both stop while no MAC is known. A confirm
 * passes through the agreement check, the field checks in hitRegisterButton and then registerWith,
 * which calls the account service off the main queue and returns to it for messages and the
 * delegate. Closures that may outlive the dialog hold it weakly. Leaving a field runs lighter
 * checks of its own, which may empty the field.
 */
#include "accountui/ZVRegisteView.h"

#include <algorithm>

#include "account/ZVAccountUtil.h"
#include "foundation/NSTimer+Blcoks.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVProgressHud.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "shell/ZVOperatorNetworkProbe.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

namespace {

ui::Color themeColor(const std::string& n) { return UIColor_ZVThemeManager::colorwithZVDefine(n); }
ui::ImagePtr themeImage(const std::string& n) { return UIImage_ZVThemeManager::ZVimageNamed(n); }
auto hud() { return ZVProgressHud::sharedSingleton(); }
using accountui::L;
using accountui::toast;

constexpr double kProbeTimeout = 10;

// The configuration comes back as JSON with the value under the same key. A missing entry or one
// that is not a string yields an empty string, so callers need no null check.
std::string configText(const std::string& key) {
    core::Json config = ZVSystemUtil::sharedSingleton().getConfigUseCache(key, nullptr);
    const core::Json* entry = core::json::find(config, key);
    return entry && entry->is_string() ? entry->get<std::string>() : std::string();
}

}  // namespace

ZVRegisteView::~ZVRegisteView() = default;

// Works only while a shared_ptr owns the dialog. The closures below turn the result into a
// weak_ptr, so that a child view never keeps its own parent alive.
std::shared_ptr<ZVRegisteView> ZVRegisteView::self() { return std::static_pointer_cast<ZVRegisteView>(shared()); }

// Calls self(), so the dialog must already be owned by a shared_ptr, which is not yet so in a
// constructor. The fields are null until this has run.
void ZVRegisteView::init() {
    ZVDialogBaseImageView::init();
    setFrame(ui::Rect(0, 0, kWidth, kHeight));
    labTitle->setText(L("注册"));
    // Shares ownership with the dialog but points at its TextFieldDelegate base, the type the
    // input rows take.
    auto me = std::shared_ptr<ui::TextFieldDelegate>(self(), static_cast<ui::TextFieldDelegate*>(this));
    tfUserName = accountui::addInputRow(*this, 0, kBoxGap, "用户名:", 60, me, "tfUserName");
    tfUserName->setPlaceholder(L("4-32字母数字和下划线"));
    tfPassword = accountui::addInputRow(*this, 1, kBoxGap, "密码:", 60, me, "tfPassword");
    tfPassword->setSecureTextEntry(true);
    tfPassword->setPlaceholder(L("6-32字母数字和下划线"));
    tfRepassword = accountui::addInputRow(*this, 2, kBoxGap, "确认密码:", 75, me, "tfRepassword");
    tfRepassword->setSecureTextEntry(true);
    tfPhoneNumber = accountui::addInputRow(*this, 3, kBoxGap, "手机号码:", 75, me, "tfPhoneNumber");
    tfPhoneNumber->traits.keyboardType = ui::KeyboardType::PhonePad;
    tfAuthCode = accountui::addInputRow(*this, 4, kBoxGap, "手机验证码:", 95, me, "tfAuthCode");
    tfAuthCode->traits.keyboardType = ui::KeyboardType::PhonePad;
    // This is the last field, and textFieldShouldReturn passes focus to nothing after it.
    tfAuthCode->traits.returnKeyType = ui::ReturnKeyType::Done;
    // The frame of the row with index 4, the fifth. The send button and the agreement line are
    // both placed from it.
    ui::Rect box5 = accountui::inputBoxFrame(*this, 4, kBoxGap);
    {
        ui::Rect f = tfAuthCode->frame();
        f.origin.x += 4;  // 9 right of the caption
        // Ends the field where the send button begins. It has to follow the shift of x, which it
        // subtracts: with a box from 10 to 295, a button 100 wide and the field at 114, the width
        // is 295 - 100 - 114 = 81.
        f.size.width = box5.origin.x + box5.size.width - accountui::kSendWidth - f.origin.x;
        tfAuthCode->setFrame(f);
    }
    std::weak_ptr<ZVRegisteView> weak = self();
    // build also creates btnSend, which the dialog sees through a reference. The closure is weak
    // because the dialog owns the button that owns it.
    sms.build(*this, box5, [weak] {
        if (auto s = weak.lock()) s->onHitSendButton();
    });
    double x = box5.origin.x;
    double row5 = box5.origin.y;
    // One gap below the last input box, so the agreement line keeps the spacing of the rows.
    double agreeY = row5 + accountui::kBoxHeight + kBoxGap;
    btnAgree = ui::create<ui::Button>(ui::Rect(x + 5, agreeY, 23, 23));
    btnAgree->setImage(themeImage("pc_button_nosingle.png"));
    btnAgree->setImage(themeImage("pc_button_nosingle_yes.png"), ui::StateSelected);
    btnAgree->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->hitAgreeBox();
        },
        ui::TouchUpInside);
    addSubview(btnAgree);
    // 5 of margin, 23 for the tick box and 5 of gap put the text 33 right of the box edge.
    labelReadAccept = ui::create<ui::Label>(ui::Rect(x + 5 + 23 + 5, agreeY + 1.5, 110, 20));
    labelReadAccept->setText(L("我已阅读并接受"));
    labelReadAccept->setFont(ui::Font::systemFont(15));
    labelReadAccept->setTextColor(themeColor("color_popinput_txt"));
    addSubview(labelReadAccept);
    // Starts at 33 + 110 = 143, exactly where the previous label ends, so the two read as one
    // sentence while only this one takes the tap.
    labelUserAgreement = ui::create<ui::Label>(ui::Rect(x + 5 + 23 + 5 + 110, agreeY + 1.5, 100, 20));
    labelUserAgreement->setText(L("《注册协议》"));
    labelUserAgreement->setFont(ui::Font::systemFont(15));
    labelUserAgreement->setTextColor(ui::Color::rgba(1, 0, 0));
    labelUserAgreement->setUserInteractionEnabled(true);
    labelUserAgreement->addGestureRecognizer(
        std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            // Other gesture states are ignored, so one tap toggles the page once.
            if (g.state() != ui::kGestureRecognized) return;
            if (auto s = weak.lock()) s->onhitLabelAgreement();
        }));
    addSubview(labelUserAgreement);

    isAgreementAgree = false;
    isViewMoved = false;
    getapIPAndApMac();
}

// ---- probe ----

void ZVRegisteView::getapIPAndApMac() {
    std::weak_ptr<ZVRegisteView> weak = self();
    // The configuration lookup and the probe run on the global queue and do not hold up the
    // building of the dialog. The user can therefore reach the send button before any value has
    // arrived.
    core::dispatch::global().async([weak] {
        std::string url = configText("204");
        ZVOperatorNetworkProbe::probe(
            url, kProbeTimeout,
            [weak](const std::string& next) {
                // The dialog may have been closed while the probe was out; the result is then
                // dropped.
                auto s = weak.lock();
                if (!s) return;
                core::log::infof("onHitBtnRegist send Http Get request:%s", next.c_str());
                auto values = ZVOperatorNetworkProbe::parseRedirectUrl(next);
                // Assigned even when parsing found nothing, so the optional can hold an empty
                // string. hasApMac therefore tests for both. A later redirect overwrites an
                // earlier one.
                s->apIpGet = values.apIp;
                s->apMacGet = values.apMac;
                if (!values.apMac.empty())
                    core::log::infof("onHitBtnRegist send Http Get request:%s ; apmac is %s", next.c_str(),
                                     values.apMac.c_str());
            },
            [](const ZVOperatorNetworkProbe::Values& v) { return !v.apMac.empty(); }, nullptr);
    });
}

// ---- agreement ----

void ZVRegisteView::closeAgreement() {
    // Harmless when no page is open, which lets the confirm and agree handlers call it without
    // asking first.
    if (!agreementWeb) return;
    agreementWeb->removeFromSuperview();
    // A null agreementWeb is what marks the page as closed. If it stayed set, the next tap on the
    // label would close again instead of opening.
    agreementWeb.reset();
}

void ZVRegisteView::onhitLabelAgreement() {
    std::string url = configText("206");
    // The label works as a switch: a tap with the page open closes it and loads nothing.
    if (agreementWeb) {
        closeAgreement();
        return;
    }
    agreementWeb = ui::create<ZVWebView>(ui::Rect(2, 5, 300, 500));
    addSubview(agreementWeb);
    // The page covers the words that close it again, so its own 返回 closes it
    // too; and it keeps within the dialog, or taps on that button (below the
    // dialog's foot, and on a small screen below the screen's) reach nothing.
    const double room = bounds().height() - agreementWeb->frame().y() - 5;
    if (agreementWeb->frame().height() > room) {
        ui::Rect f = agreementWeb->frame();
        // With the dialog at its normal 390 and the page at y 5, room is 390 - 5 - 5 = 380, so the
        // page shrinks from 500 to 380. The maximum keeps it at least as tall as its toolbar,
        // where the button that closes it sits.
        f.size.height = std::max(ZVWebView::kToolbarHeight, room);
        agreementWeb->setFrame(f);
    }
    std::weak_ptr<ZVRegisteView> weak = self();
    agreementWeb->btNavBack->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->closeAgreement();
        },
        ui::TouchUpInside);
    // Only a web address is opened; anything else leaves the page empty.
    if (ZVOperatorNetworkProbe::isProbeUrl(url)) agreementWeb->show(url, false);
    else agreementWeb->show(nullptr, false);
}

void ZVRegisteView::hitAgreeBox() {
    // The flag is what onHitConfirmButton tests and the selected state is what the user sees, so
    // the two change together. Ticking the box also puts an open page away, leading from the text
    // back to the form.
    isAgreementAgree = !isAgreementAgree;
    btnAgree->setSelected(isAgreementAgree);
    closeAgreement();
}

// ---- SMS code ----

void ZVRegisteView::onHitSendButton() {
    // Each failed check shows its message and returns, so a single message appears and no request
    // is made. The password fields are not looked at: a code needs just a name, a phone number and
    // the MAC.
    if (!accountui::present(tfUserName->text())) return hud()->showErrorWithStatus(L("请输入用户名"), 1.5);
    const std::string phone = tfPhoneNumber->text();
    if (!accountui::present(phone)) return hud()->showErrorWithStatus(L("请输入手机号"), 1.5);
    if (accountui::length(phone) != 11) return toast(L("手机号输入不正确"));
    if (!hasApMac()) return hud()->showErrorWithStatus(L(kNoOperatorNetwork), 1.5);
    hud()->showWithStatus(L("正在请求短信"));
    // A disabled button means that a code was already asked for and its waiting time is still
    // running.
    if (!btnSend->isEnabled()) return hud()->showErrorWithStatus(L("两分钟内只能获取一次短信，请等待"), 1.0);
    // Disabled before the request. Both failure branches enable it again, while success leaves it
    // disabled and hands over to the countdown.
    btnSend->setEnabled(false);
    ZVError error;
    // The call returns its result directly, so the branches below follow in the same pass: 0 is
    // sent, 1 is a failure that may carry its own text, and any other value is reported as a phone
    // number that does not match.
    int result = ZVAccountUtil::sharedSingleton()->getToken4Kostrel(phone, std::string(), &error);
    if (result == 0) {
        // Takes the progress message down before the outcome is shown for 1.5.
        hud()->dismiss();
        hud()->showSuccessWithStatus(L("短信发送成功"), 1.5);
        sms.startCountDown(self());
    } else if (result == 1) {
        hud()->dismiss();
        auto message = error.errorMessage();
        // Prefers the service's wording and falls back to the fixed text when there is none or it
        // is empty.
        hud()->showErrorWithStatus(message && !message->empty() ? *message : L("短信发送失败"), 1.5);
        btnSend->setEnabled(true);
    } else {
        btnSend->setEnabled(true);
        hud()->dismiss();
        hud()->showErrorWithStatus(L("手机号码不匹配"), 1.5);
    }
}

void ZVRegisteView::sendMessageCountDown() { sms.tick(); }

// ---- confirm, cancel, register ----

void ZVRegisteView::onHitConfirmButton(ui::Control* sender) {
    core::log::info("onHitConfirmButton in resigterView");
    closeAgreement();
    // Comes before the base handler and before any field check, so without agreement nothing else
    // happens, however the form is filled.
    if (!isAgreementAgree) return hud()->showErrorWithStatus(L("请先阅读并同意《注册协议》"), 1.0);
    ZVDialogBaseImageView::onHitConfirmButton(sender);
    hitRegisterButton();
}

void ZVRegisteView::onHitCancelButton(ui::Control* sender) {
    ZVDialogBaseImageView::onHitCancelButton(sender);
    hitCancel();
}

void ZVRegisteView::hitCancel() {
    // The delegate is told first. If it no longer exists, the dialog still moves back and lets go
    // of the keyboard.
    if (auto d = delegateRegisteView.lock()) d->onHitCancelButtonInRegisteView();
    setFrameMoveDown();
    hideKeyboard();
}

void ZVRegisteView::hitRegisterButton() {
    setFrameMoveDown();
    hideKeyboard();
    // Read after hideKeyboard, not before: giving up focus can end editing, and
    // textFieldDidEndEditing empties a bad password. Values read earlier would include one the
    // user no longer sees.
    const std::string user = tfUserName->text(), password = tfPassword->text(), again = tfRepassword->text(),
                      phone = tfPhoneNumber->text(), code = tfAuthCode->text();
    auto len = [](const std::string& s) { return accountui::length(s); };
    // The checks follow the order of the fields, and the first failure ends the attempt, so the
    // user is led from top to bottom.
    if (!accountui::present(user)) return toast(L("用户名不能为空"));
    // Both limits are inclusive: names of 4 and 32 pass, 3 and 33 do not.
    if (len(user) < 4 || len(user) > 32) return toast(L("用户名为4-32位"));
    if (!accountui::present(password)) return toast(L("密码不能为空"));
    if (len(password) < 6) return toast(L("密码长度不能小于6位"));
    if (len(password) > 32) return toast(L("密码过长"));
    if (!isEnglishOrNumberOr_(password)) return toast(L("密码仅能包含数字字母或下划线"));
    if (again != password) return toast(L("两次输入的密码不一致"));
    if (!accountui::present(phone)) return toast(L("手机号不能为空"));
    if (len(phone) != 11) return toast(L("手机号输入不正确"));
    if (!accountui::present(code)) return toast(L("验证码不能为空"));
    // Only the MAC is required. An IP that was never found goes on as an empty string below.
    if (!hasApMac()) return hud()->showErrorWithStatus(L(kNoOperatorNetwork), 1.5);
    // Shown only once every check has passed, since the returns above have nothing to hide it. The
    // main-queue part of registerWith takes it down.
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHua(L("正在注册"));
    registerWith(apIpGet.value_or(""), apMacGet.value_or(""));
}

void ZVRegisteView::registerWith(const std::string& apIp, const std::string& apMac) {
    std::weak_ptr<ZVRegisteView> weak = self();
    // Copied before the work is queued, so the background block never touches a text field and
    // later edits do not change the request.
    const std::string user = tfUserName->text(), password = tfPassword->text(), again = tfRepassword->text(),
                      phone = tfPhoneNumber->text(), code = tfAuthCode->text();
    core::dispatch::global().async([weak, user, password, again, phone, code, apIp, apMac] {
        ZVError error;
        int result = ZVAccountUtil::sharedSingleton()->regist4Kostrel(user, password, again, std::string(), apIp, apMac,
                                                                      phone, code, &error);
        auto message = error.errorMessage();
        // The HUD, the notification and the delegate are handled on the main queue; the worker
        // only makes the call and takes out the message.
        core::dispatch::main().async([weak, result, message, user, password] {
            // Done before asking whether the dialog still exists, or closing it during the request
            // would leave the progress display up.
            ZVHudNotify::sharedSingleton()->hideHudNotify();
            auto s = weak.lock();
            // 0 and 60 both mean registered. The notification and the stored name are due either
            // way, even with the dialog gone, because the account exists by then; only the
            // delegate calls need the dialog.
            if (result == 0 || result == 60) {
                toast(L("注册成功"));
                core::NotificationCenter::defaultCenter().post(kNotiAccountRegisterSuccess, {},
                                                               core::UserInfo{{"name", user}});
                ZVPreferenceUtil::setGlobalKey(zvpref::kUsernameInTextFieldShow, user);
                if (!s) return;
                if (auto d = s->delegateRegisteView.lock()) {
                    // 0 passes on the name and password. 60 goes to the other callback, which gets
                    // the dialog itself.
                    if (result == 0) d->registeSuccessInRegisteView(user, password);
                    else d->didRegisetSuccessForFreeAp(*s);
                }
            } else if (result == 1) {
                // Of the failures only 1 shows the service's own text; 12 is a name already taken,
                // as in checkUserNameLeft, and 53 a wrong SMS code.
                toast(message && !message->empty() ? *message : L("注册失败，请重试"));
            } else if (result == 12) {
                toast(L("此名称已注册"));
            } else if (result == 53) {
                toast(L("验证码错误"));
            } else {
                toast(L("注册失败，请重试"));
            }
        });
    });
}

// ---- keyboard ----

void ZVRegisteView::setFrameMoveUp() {
    // Only a keyboard on the screen needs room.
    if (isViewMoved || !ui::Keyboard::shared().isOnScreen()) return;
    // Moves the top up by d and adds d to the height, so the bottom edge stays put. With
    // viewMoveOffsetY at 113, d is 133: a frame at y 149 and 390 high becomes y 16 and 523 high,
    // still ending at 539.
    double d = viewMoveOffsetY + kMoveExtra;
    std::weak_ptr<ZVRegisteView> weak = self();
    ui::View::animate(
        0.3,
        [this, d] {
            ui::Rect f = frame();
            setFrame(ui::Rect(f.origin.x, f.origin.y - d, f.size.width, f.size.height + d));
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->isViewMoved = true;
        });
}

void ZVRegisteView::setFrameMoveDown() {
    // Nothing to undo unless the dialog was raised, so cancel, confirm and touches can all call
    // this freely.
    if (!isViewMoved) return;
    // Must equal the d of the move up. If viewMoveOffsetY changed in between, the frame would not
    // return to its old place and height.
    double d = viewMoveOffsetY + kMoveExtra;
    std::weak_ptr<ZVRegisteView> weak = self();
    ui::View::animate(
        0.3,
        [this, d] {
            ui::Rect f = frame();
            setFrame(ui::Rect(f.origin.x, f.origin.y + d, f.size.width, f.size.height - d));
        },
        [weak](bool) {
            if (auto s = weak.lock()) s->isViewMoved = false;
        });
}

void ZVRegisteView::hideKeyboard() {
    // Asks all five, so it need not know which one has the focus.
    for (const auto& f : {tfUserName, tfPassword, tfRepassword, tfPhoneNumber, tfAuthCode}) f->resignFirstResponder();
}

void ZVRegisteView::touchesBegan(const ui::TouchSet& touches, const ui::Event& event) {
    ZVDialogBaseImageView::touchesBegan(touches, event);
    // A touch on the dialog itself puts the keyboard away and brings the frame back down.
    setFrameMoveDown();
    hideKeyboard();
}

void ZVRegisteView::textFieldDidBeginEditing(ui::TextField& field) {
    // The three lower rows that could end up under the keyboard raise the dialog, and the first
    // password row lowers it again. The user name leaves it where it is.
    if (&field == tfRepassword.get() || &field == tfAuthCode.get() || &field == tfPhoneNumber.get()) setFrameMoveUp();
    else if (&field == tfPassword.get()) setFrameMoveDown();
}

bool ZVRegisteView::textFieldShouldReturn(ui::TextField& field) {
    // Focus is given up first, so the checks in textFieldDidEndEditing run for this field before
    // the next one is entered.
    field.resignFirstResponder();
    if (&field == tfUserName.get()) tfPassword->becomeFirstResponder();
    else if (&field == tfPassword.get()) tfRepassword->becomeFirstResponder();
    else if (&field == tfRepassword.get()) tfPhoneNumber->becomeFirstResponder();
    else if (&field == tfPhoneNumber.get()) tfAuthCode->becomeFirstResponder();
    return true;
}

void ZVRegisteView::checkUserNameLeft() {
    const std::string user = tfUserName->text();
    // Tested ahead of the general character rule, which such a name would also break, so that the
    // user gets the more exact message.
    if (isContainChinese(user)) return hud()->showErrorWithStatus(L("用户名不能包含中文"), 1.0);
    if (!accountui::present(user)) return hud()->showErrorWithStatus(L("用户名不能为空"));
    long long n = accountui::length(user);
    if (n < 4 || n > 32) return hud()->showErrorWithStatus(L("用户名为4-32位"), 2.0);
    if (!isEnglishOrNumberOr_(user)) return hud()->showErrorWithStatus(L("用户名只能包含字母、数字、下划线。"), 2.0);
    ZVError error;
    // Reached only by a name that passed the local rules; ab, for instance, is turned away for its
    // length without a request. 12 means taken and 0 free, and anything else shows the service's
    // text or a general one.
    int result = ZVAccountUtil::sharedSingleton()->checkNameExists(user, &error);
    if (result == 12) return hud()->showErrorWithStatus(L("此用户名已存在"), 1.5);
    if (result == 0) return hud()->showSuccessWithStatus(L("用户名可用"), 1.5);
    auto message = error.errorMessage();
    hud()->showErrorWithStatus(message && !message->empty() ? *message : L("用户名异常，请更换"));
}

void ZVRegisteView::textFieldDidEndEditing(ui::TextField& field) {
    // Only the user name and the two passwords are checked on leaving. The phone number and the
    // code wait until a button needs them.
    if (&field == tfUserName.get()) return checkUserNameLeft();
    // Returns the message key for L, or null when the password is acceptable. An empty one has
    // length 0 and gets the length message.
    auto badPassword = [](const std::string& p) -> const char* {
        if (ZVRegularExpressionUtil::validateNumber(p)) return "密码应该为字母、数字、下划线的组合";
        long long n = accountui::length(p);
        if (n < 6 || n > 32) return "密码长度应为6-32";
        return nullptr;
    };
    if (&field == tfPassword.get()) {
        if (const char* why = badPassword(field.text())) {
            hud()->showErrorWithStatus(L(why), 1.0);
            // Emptied so that a rejected password cannot stay in the field unseen behind the dots.
            field.setText("");
        }
        return;
    }
    if (&field == tfRepassword.get()) {
        if (!accountui::present(field.text())) return hud()->showErrorWithStatus(L("确认密码不能为空"), 1.0);
        const char* why = badPassword(field.text());
        // Compared only when the repeat is well formed in itself, so a format message takes
        // precedence. A mismatch empties the repeat and leaves the first password alone.
        if (!why && field.text() != tfPassword->text()) why = "密码输入不一致";
        if (why) {
            hud()->showErrorWithStatus(L(why), 1.0);
            field.setText("");
        }
    }
}
