// The invitation-policy dialog.
#include <gtest/gtest.h>

#include "shell/ZVSystemSettingViewController.h"
#include "xmppui/ZVXmppSettingsView.h"
#include "xmppui/testing/SwitchScreenTestFixture.h"

namespace {

// Keeps both callbacks in one ordered list, so a test can check which callback came, how often and
// in what order.
class Recorder : public ZVXmppSettingsViewDelegate {
public:
    std::vector<std::string> calls;
    void onHitConfirmButtonInXmppSettingsView() override { calls.push_back("confirm"); }
    void onHitCancelButtonInXmppSettingsView() override { calls.push_back("cancel"); }
};

class SettingsDialog : public zvtest::SwitchScreenTest {
protected:
    // Opens the dialog the way an owner would: delegate first, then the blur overlay. The 0.3
    // seconds let the overlay settle before a test taps by text or takes a picture.
    std::shared_ptr<ZVXmppSettingsView> open() {
        auto d = ui::create<ZVXmppSettingsView>(ui::Rect(3, 3, 10, 10));
        d->setXmppSettingsDelegate(recorder);
        modal = ZVBlurModalView::initWithKeyWindow(d);
        modal->show();
        driver.advance(0.3);
        return d;
    }
    // The rows whose check mark shows, by text.
    std::vector<std::string> checked(const ZVXmppSettingsView& d) const {
        // Reads the check marks from the visible cells rather than from the dialog's own state, so
        // a selection that is stored but not drawn makes the test fail. Two marks at once would
        // show up as two entries.
        std::vector<std::string> out;
        for (const auto& cell : d.tableView()->visibleCells()) {
            auto check = cell->contentView()->viewWithTag(ZVXmppSettingsView::kCheckTag);
            auto label = std::dynamic_pointer_cast<ui::Label>(cell->contentView()->viewWithTag(10));
            if (check && !check->isHidden() && label) out.push_back(label->text());
        }
        return out;
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<ZVBlurModalView> modal;
};

// Nothing is stored by this test beforehand, so the check expected on 提示 is the one the dialog
// shows without a choice made here.
TEST_F(SettingsDialog, TheStoredChoiceIsCheckedAndATapMovesTheCheck) {
    auto d = open();
    EXPECT_EQ(d->frame().size, (ui::Size{305, 368}));
    EXPECT_EQ(d->labTitle->text(), "收到视频分享邀请时");
    EXPECT_EQ(d->choices(), (std::vector<std::string>{"直接播放", "提示", "忽略"}));
    EXPECT_EQ(checked(*d), std::vector<std::string>{"提示"});
    EXPECT_EQ(d->selectedIndexString(), "提示");
    driver.writePng(zvtest::pngPath("xmpp_settings_dialog.png"));
    // One log line for each of the three choices.
    EXPECT_EQ(linesContaining("[item title]:"), 3u);

    ASSERT_TRUE(driver.tapText("忽略"));
    EXPECT_EQ(checked(*d), std::vector<std::string>{"忽略"});
    EXPECT_EQ(d->selectedIndexString(), "忽略");
    ASSERT_TRUE(driver.tapText("直接播放"));
    EXPECT_EQ(checked(*d), std::vector<std::string>{"直接播放"});
    EXPECT_EQ(d->selectedIndexString(), "直接播放");
}

TEST_F(SettingsDialog, ConfirmWithoutATapHandsOverTheStoredChoice) {
    ZVPreferenceUtil::setGlobalKey("xmpp_auto_pushScreen_settings", std::string("忽略"));
    auto d = open();
    EXPECT_EQ(checked(*d), std::vector<std::string>{"忽略"});
    // Confirm is called without any tap, so the text handed over can only come from the stored
    // choice.
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"confirm"});
    EXPECT_EQ(d->selectedIndexString(), "忽略");
    // The dialog does not close itself, and cancel only tells the owner.
    EXPECT_TRUE(modal->isVisible());
    d->onHitCancelButton(nullptr);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"confirm", "cancel"}));
    // Neither button wrote the preference: storing is left to the owner of the dialog.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings"), "忽略");
}

// The settings page opens it as the video-share settings and stores what confirm hands over.
TEST_F(SettingsDialog, TheSettingsPageOpensItAndStoresTheChoiceOnConfirmOnly) {
    // The factory has to be in place before choosePolicy, because the page asks the screens for
    // its dialog.
    screens.screens.videoShareSettings = [](std::function<void(const std::string&)> onConfirm,
                                            std::function<void()> onCancel) -> std::shared_ptr<ZVDialogBaseImageView> {
        return ZVXmppSettingsView::makeDialog(std::move(onConfirm), std::move(onCancel));
    };
    screens.install();
    auto page = ui::create<ZVSystemSettingViewController>();
    nav->pushViewController(page, false);
    driver.advance(0.5);
    // The order matters. Cancel runs first, while nothing is stored, so the key must still be
    // absent afterwards; after a confirm the key would exist and a cancel that wrote it could not
    // be told apart.
    for (bool confirm : {false, true}) {
        page->choosePolicy();
        ASSERT_TRUE(page->policyDialog());
        driver.advance(0.3);
        auto dialog = std::dynamic_pointer_cast<ZVXmppSettingsView>(page->policyDialog()->contentView());
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(driver.tapText("直接播放"));
        if (confirm) dialog->onHitConfirmButton(nullptr);
        else dialog->onHitCancelButton(nullptr);
        driver.advance(0.5);
        // Unlike the bare dialog above, the page lets go of its dialog after either button.
        EXPECT_FALSE(page->policyDialog());
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings").has_value(), confirm);
    }
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey("xmpp_auto_pushScreen_settings"), "直接播放");
    EXPECT_FALSE(page->policySheet());
}

}  // namespace
