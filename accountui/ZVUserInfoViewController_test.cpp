#include "accountui/ZVUserInfoViewController.h"

#include <gtest/gtest.h>

#include "accountui/AccountUiTestFixture.h"
#include "foundation/ZVBlurModalView.h"
#include "platform/core/Settings.h"
#include "shell/ZVUINavigationController.h"

namespace {

using zvtest::Answer;
using Json = core::Json;

class UserInfoTest : public zvaccountuitest::AccountUiTest {
protected:
    void TearDown() override {
        core::settings::reset();
        ZVBlurModalView::resetForTests();
        AccountUiTest::TearDown();
    }
    std::shared_ptr<ZVUserInfoViewController> open() {
        auto page = ui::create<ZVUserInfoViewController>("账户信息", "pc_icon_pc_1.png");
        auto root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        driver.settle();
        root->presentViewController(ui::create<ZVUINavigationController>(page), false);
        driver.settle();
        pump();
        return page;
    }
};

TEST_F(UserInfoTest, LabelsFromTheRecord) {
    env->logIn("alice01", "T-1");
    struct Case {
        const char* name;
        Json data;
        std::string created, last, broadband, balanceLabel, balance;
    };
    const std::vector<Case> cases = {
        {"all present",
         {{"createTime", "20250101083000"}, {"lastLogin", "20251231200000"}, {"radiusEndDate", "20261231235900"},
          {"balance", "12.50"}},
         "2025-01-01 08:30", "2025-12-31 20:00", "2026-12-31 23:59", "12.50元", "12.50"},
        {"absent, null and empty", {{"createTime", ""}, {"radiusEndDate", nullptr}}, "", "", "", "0.0元", "0.0元"},
        {"a numeric balance", {{"balance", 12.5}}, "", "", "", "12.5元", "12.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portal().answer("getUserInfo", Answer::ok(c.data));
        auto page = open();
        EXPECT_EQ(page->labUsername->text(), "alice01");
        EXPECT_EQ(page->labTimeRegiste->text(), c.created);
        EXPECT_EQ(page->labTimeLastLogin->text(), c.last);
        EXPECT_EQ(page->labBankDate->text(), c.broadband);
        EXPECT_EQ(page->labAccountBalance->text(), c.balanceLabel);
        EXPECT_EQ(page->balance, c.balance);
        if (std::string(c.name) == "all present") {
            driver.advance(1);
            EXPECT_TRUE(driver.writePng(pngPath("user_info.png"), 1));
            // The recharge page gets the balance as received.
            ASSERT_TRUE(page->btRecharge);
            ASSERT_TRUE(driver.tap(page->btRecharge));
            EXPECT_EQ(recorder->calls.back(), "purchaseBalance 12.50");
        }
    }
    // A failure: empty labels, "0.0元" both ways.
    portal().answer("getUserInfo", Answer::status(1, "x"));
    auto page = open();
    EXPECT_EQ(page->labTimeRegiste->text(), "");
    EXPECT_EQ(page->labAccountBalance->text(), "0.0元");
    EXPECT_EQ(page->balance, "0.0元");
}

TEST_F(UserInfoTest, TheTestAccountHasNoRechargeButton) {
    core::settings::set("account.testUser", "VelmoraQuixe");
    core::settings::set("account.testPassword", "velmorax");
    env->logIn("VelmoraQuixe", "VelmoraQuixe");
    EXPECT_FALSE(open()->btRecharge);
}

TEST_F(UserInfoTest, TheChangeDialogClosesOnSuccessAndCancel) {
    env->logIn("alice01", "T-1");
    auto page = open();
    ASSERT_TRUE(driver.tap(page->btResetPassword));
    driver.advance(0.5);
    ASSERT_TRUE(page->passwordModifyView);
    EXPECT_TRUE(driver.isVisible(*page->passwordModifyView));
    page->onHItCancelButtonInPasswordModifyView();
    driver.advance(0.5);
    EXPECT_FALSE(driver.isVisible(*page->passwordModifyView));
    ASSERT_TRUE(driver.tap(page->btResetPassword));
    driver.advance(0.5);
    page->modifySuccessInPasswordModifyView();
    driver.advance(0.5);
    EXPECT_FALSE(driver.isVisible(*page->passwordModifyView));
}

}  // namespace
