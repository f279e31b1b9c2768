/*
 * Takes the registration form through one session: a table of inputs that the form itself must
 * stop, then a refusal by the portal, then an accepted registration. The same form instance serves
 * throughout, so the later steps rely on text left in the fields by the earlier ones. The form
 * sits on a real navigation stack, since leaving the page is part of the result.
 */
#include "accountui/ZVRegisterViewController.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "foundation/ZVHudNotify.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvtest::Answer;

class RegisterFormTest : public zvaccountuitest::AccountUiTest {
protected:
    std::shared_ptr<ZVRegisterViewController> open() {
        auto form = ui::create<ZVRegisterViewController>("注册", "pc_icon_login_1.png");
        // An empty controller lies under the form, so that closing the form has something to
        // return to. The settling afterwards gives the form time to load its view, without which
        // its fields would still be null.
        nav = ui::create<ZVUINavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(nav);
        driver.settle();
        nav->pushViewController(form, false);
        driver.settle();
        return form;
    }
    static std::string toastText() {
        auto hud = ZVHudNotify::sharedSingleton()->currentHud();
        return hud ? hud->labelText() : std::string();
    }
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(RegisterFormTest, ChecksInOrderThenRegisters) {
    struct Case {
        const char* name;
        std::string user, mail, password, again, toast;
    };
    // Exactly 32 characters, 1 + 31, the longest name allowed. With "c" added it is 33 and too
    // long, while the "no e-mail" row uses it unchanged and so proves that 32 passes.
    const std::string n32 = "a" + std::string(31, 'b');
    // Each row breaks one rule and passes those before it. The long address has 30 + 5 = 35
    // characters and is well formed, so only the limit of 32 stops it.
    const std::vector<Case> cases = {
        {"no name", "", "a@b.cn", "abc123", "abc123", "用户名不能为空"},
        {"short name", "abc", "a@b.cn", "abc123", "abc123", "用户名长度不能小于4位"},
        {"long name", n32 + "c", "a@b.cn", "abc123", "abc123", "用户名过长"},
        {"Chinese", "张三abcd", "a@b.cn", "abc123", "abc123", "用户名不能包含中文字符"},
        {"bad characters", "ab-cd", "a@b.cn", "abc123", "abc123", "用户名仅能包含数字字母或下划线"},
        {"no e-mail", n32, "", "abc123", "abc123", "Email不能为空"},
        {"bad e-mail", "alice01", "not-an-address", "abc123", "abc123", "请输入正确Email地址"},
        {"long e-mail", "alice01", std::string(30, 'a') + "@b.cn", "abc123", "abc123", "邮箱地址过长"},
        {"no password", "alice01", "a@b.cn", "", "", "密码不能为空"},
        {"short password", "alice01", "a@b.cn", "abc12", "abc12", "密码长度不能小于6位"},
        {"different", "alice01", "a@b.cn", "abc123", "abc124", "两次输入的密码不一致"},
    };
    auto form = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->username->setText(c.user);
        form->email->setText(c.mail);
        form->password->setText(c.password);
        form->passwordRe->setText(c.again);
        form->hitRegisterButton();
        EXPECT_EQ(toastText(), c.toast);
    }
    EXPECT_EQ(portal().requestCount(), 0u);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("register_form.png"), 1));

    // Refused, then accepted: the hidden fields go as "0".
    portal().answerOnce("register", Answer::status(2, ""));
    form->username->setText("alice01");
    form->email->setText("a@b.cn");
    form->password->setText("abc123");
    form->passwordRe->setText("abc123");
    form->hitRegisterButton();
    EXPECT_EQ(toastText(), "注册失败，请稍后重试");
    EXPECT_EQ(form->CANumber->text(), "0");
    portal().answerOnce("register", Answer::status(0, ""));
    // Submitted again without refilling: a refusal must leave the input in place.
    form->hitRegisterButton();
    EXPECT_EQ(toastText(), "注册成功");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUsernameInTextFieldShow), "alice01");
    // The form is popped with an animation, so the stack is counted after the transition; the one
    // controller left is the empty root.
    driver.advance(ui::kTransitionDuration);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    auto sent = portal().lastRequest("register");
    ASSERT_TRUE(sent);
    EXPECT_EQ(core::json::stringValue(*sent->parameters(), "user"), "alice01");
}

}  // namespace
