// What a person types into the account dialogs and the login page, and the
// SMS code button's words, stand out from what lies behind them in the
// default skin (typed text once came out black on the dark input box).
#include <gtest/gtest.h>

#include <functional>

#include "accountui/ZVLogginViewController.h"
#include "accountui/ZVLoginNotifyView.h"
#include "accountui/ZVPasswordModifyView.h"
#include "accountui/ZVRegisteView.h"
#include "accountui/ZVResetPasswordView.h"
#include "accountui/testing/AccountUiTestFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "shell/ZVUINavigationController.h"
#include "shell/testing/Contrast.h"

namespace {

using zvshelltest::contrast;
using zvshelltest::meanOf;
using zvshelltest::over;
using zvshelltest::Rgb;

constexpr double kReadable = 4.5;

// The picture drawn behind a field: the last image view before it among its
// siblings that holds the field's centre.
std::shared_ptr<ui::Image> boxBehind(const ui::TextField& field) {
    auto parent = field.superview();
    if (!parent) return nullptr;
    std::shared_ptr<ui::Image> box;
    for (const auto& sibling : parent->subviews()) {
        if (sibling.get() == &field) break;
        auto picture = std::dynamic_pointer_cast<ui::ImageView>(sibling);
        if (picture && picture->image() && picture->frame().contains(field.center())) box = picture->image();
    }
    return box;
}

void eachField(const ui::View& root, const std::function<void(const ui::TextField&)>& visit) {
    for (const auto& v : root.subviews()) {
        if (v->isHidden()) continue;
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(v)) visit(*field);
        eachField(*v, visit);
    }
}

class AccountFormsReadableTest : public zvaccountuitest::AccountUiTest {
protected:
    // Checks every shown field of the view; returns how many it checked.
    int expectReadableFields(const ui::View& root, const std::string& where) {
        int checked = 0;
        eachField(root, [&](const ui::TextField& field) {
            auto box = boxBehind(field);
            if (!box) return;
            Rgb back = meanOf(*box, {0, 0, 0});
            EXPECT_GE(contrast(over(field.textColor, back), back), kReadable) << where << ": " << field.identifier();
            ++checked;
        });
        return checked;
    }
    static void expectReadableTitle(const ui::Button& button, const std::string& where) {
        Rgb back = over(button.backgroundColor(), {0, 0, 0});
        EXPECT_GE(contrast(over(button.currentTitleColor(), back), back), kReadable)
            << where << ": " << button.currentTitle();
    }
};

TEST_F(AccountFormsReadableTest, TypedTextAndTheCodeButtonReadInEveryDialog) {
    auto login = ui::create<ZVLoginNotifyView>();
    auto registe = ui::create<ZVRegisteView>();
    auto reset = ui::create<ZVResetPasswordView>();
    auto modify = ui::create<ZVPasswordModifyView>();
    EXPECT_EQ(expectReadableFields(*login, "login dialog"), 2);
    EXPECT_EQ(expectReadableFields(*registe, "registration dialog"), 5);
    EXPECT_EQ(expectReadableFields(*reset, "password reset dialog"), 5);
    EXPECT_EQ(expectReadableFields(*modify, "password change dialog"), 3);
    expectReadableTitle(*registe->btnSend, "registration dialog");
    expectReadableTitle(*reset->sms.btnSend, "password reset dialog");
}

TEST_F(AccountFormsReadableTest, TypedTextReadsOnTheLoginPage) {
    auto page = ui::create<ZVLogginViewController>("用户登录", "pc_icon_login_1.png");
    auto root = ui::create<ui::ViewController>();
    window->setRootViewController(root);
    driver.settle();
    root->presentViewController(ui::create<ZVUINavigationController>(page), false);
    driver.settle();
    EXPECT_EQ(expectReadableFields(*page->view(), "login page"), 2);
}

}  // namespace
