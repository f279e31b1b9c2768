/*
 * Drives text fields and a text view through simulated taps, typing and time, and checks the exact
 * order of delegate calls and keyboard notifications. A spy delegate and the keyboard observers
 * write into one shared log, so their relative order can be compared as a single list. Tests clear
 * the log after set-up steps to look only at the calls that matter. Keyboard animations finish
 * only when the driver advances the clock.
 */
#include <gmock/gmock.h>

#include "platform/core/Text.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;
using ui::testing::CallLog;
using ui::testing::UiTest;

namespace {

// Records each question or event it overrides before answering, so refused requests show up in the
// log too. The flags and maxLength can be changed in the middle of a test.
struct FieldSpy : TextFieldDelegate {
    CallLog* log;
    bool allowBegin = true, allowEnd = true, allowReturn = true;
    size_t maxLength = 100;
    explicit FieldSpy(CallLog* l) : log(l) {}
    bool textFieldShouldBeginEditing(TextField&) override {
        (*log)("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { (*log)("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        (*log)("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { (*log)("didEnd"); }
    bool shouldChangeCharacters(TextField& f, TextRange r, const std::string& s) override {
        (*log)("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        // Computes the length after the edit. With a limit of 3 and "中a" present, an emoji gives 2
        // - 0 + 2 = 4 and is refused, while b gives 3 and passes.
        return core::text::utf16Length(f.text()) - r.length + core::text::utf16Length(s) <= maxLength;
    }
    bool textFieldShouldReturn(TextField&) override {
        (*log)("shouldReturn");
        return allowReturn;
    }
};

class TextFieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        field = create<TextField>(Rect(10, 100, 200, 30));
        field->setPlaceholder("请输入手机号");
        window->addSubview(field);
        spy = std::make_shared<FieldSpy>(&log);
        // The field holds its delegate weakly, so the fixture's spy member is what keeps it alive.
        field->delegate = spy;
        for (const char* n : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                              kKeyboardWillHideNotification, kKeyboardDidHideNotification})
            core::NotificationCenter::defaultCenter().addObserver(this, n, [this](const core::Notification& note) {
                // Drops the first ten characters of the name, leaving entries such as
                // "WillShowNotification".
                log(note.name.substr(10));
                if (auto* r = core::infoGet<Rect>(note.userInfo, kKeyboardFrameEndKey)) lastKeyboardEnd = *r;
            });
    }
    void TearDown() override {
        // The observers capture this, so they must go before the fixture is destroyed.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        UiTest::TearDown();
    }
    CallLog log;
    std::shared_ptr<TextField> field;
    std::shared_ptr<FieldSpy> spy;
    Rect lastKeyboardEnd;
};

}  // namespace

TEST_F(TextFieldTest, TapBeginsEditingThenTheKeyboardSlidesIn) {
    ASSERT_TRUE(driver.tapText("请输入手机号"));
    // DidShowNotification is not there yet, because no time has passed since the tap.
    EXPECT_THAT(log.calls, ElementsAre("shouldBegin", "didBegin", "WillShowNotification"));
    EXPECT_TRUE(field->isFirstResponder());
    // The keyboard ends flush with the bottom of a 320 by 568 screen, with its top at 568 - 216 =
    // 352.
    EXPECT_EQ(lastKeyboardEnd, Rect(0, 568 - 216, 320, 216));
    driver.advance(Keyboard::kAnimationDuration);
    EXPECT_EQ(log.calls.back(), "DidShowNotification");
    log.clear();
    field->resignFirstResponder();
    driver.advance(1);
    EXPECT_THAT(log.calls, ElementsAre("shouldEnd", "didEnd", "WillHideNotification", "DidHideNotification"));
    // A top edge at 568 puts the hidden keyboard just below the screen, with its size unchanged.
    EXPECT_EQ(lastKeyboardEnd, Rect(0, 568, 320, 216));
}

TEST_F(TextFieldTest, DelegateRefusalsHold) {
    spy->allowBegin = false;
    EXPECT_FALSE(field->becomeFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
    spy->allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    spy->allowEnd = false;
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Another field cannot take over while this one refuses to end.
    auto other = create<TextField>(Rect(10, 200, 200, 30));
    window->addSubview(other);
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextFieldTest, TypingAsksForEachCharacterInUtf16Ranges) {
    field->becomeFirstResponder();
    log.clear();
    spy->maxLength = 3;
    int changed = 0;
    field->addTarget(
        nullptr, [&](Control&) { ++changed; }, EditingChanged);
    driver.type("中a😀b");
    // The emoji is refused, so b is offered at the same location 2 rather than at 4.
    EXPECT_THAT(log.calls, ElementsAre("change 0,0 '中'", "change 1,0 'a'", "change 2,0 '😀'", "change 2,0 'b'"));
    EXPECT_EQ(field->text(), "中ab");
    // Three, not four: the refused emoji sends no EditingChanged.
    EXPECT_EQ(changed, 3);
    log.clear();
    spy->maxLength = 10;
    driver.type("😀");
    driver.deleteBackward();
    // The emoji goes in at 3 as two units, so a single delete removes {3, 2} and leaves no half
    // pair behind.
    EXPECT_THAT(log.calls, ElementsAre("change 3,0 '😀'", "change 3,2 ''"));
    EXPECT_EQ(field->text(), "中ab");
}

TEST_F(TextFieldTest, ReturnEndsOnExitOnlyWhenSomeoneListens) {
    field->becomeFirstResponder();
    driver.pressReturn();
    EXPECT_TRUE(field->isFirstResponder()) << "no exit action: the keyboard stays";
    int exits = 0;
    field->addTarget(
        nullptr, [&](Control&) { ++exits; }, EditingDidEndOnExit);
    spy->allowReturn = false;
    driver.pressReturn();
    // The delegate's refusal stops Return before the exit action, even though a listener now
    // exists.
    EXPECT_EQ(exits, 0);
    spy->allowReturn = true;
    driver.pressReturn();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldTest, MovingBetweenFieldsKeepsTheKeyboardUp) {
    auto other = create<TextField>(Rect(10, 200, 200, 30));
    window->addSubview(other);
    field->becomeFirstResponder();
    driver.advance(1);
    log.clear();
    other->becomeFirstResponder();
    driver.advance(1);
    // No WillHideNotification appears between the fields, though the keyboard does announce itself
    // again for the second one. That field has no delegate, so it adds no begin entries.
    EXPECT_THAT(log.calls, ElementsAre("shouldEnd", "didEnd", "WillShowNotification", "DidShowNotification"));
    EXPECT_TRUE(Keyboard::shared().isVisible());
    // A field that leaves the window gives up the keyboard.
    other->removeFromSuperview();
    EXPECT_FALSE(other->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

TEST_F(TextFieldTest, SecureEntryNeverShowsTheText) {
    field->setSecureTextEntry(true);
    field->becomeFirstResponder();
    driver.type("pässwd");
    EXPECT_EQ(field->text(), "pässwd");
    EXPECT_EQ(TestDriver::dump(*field).find("pässwd"), std::string::npos);
    // The ä takes two bytes in UTF-8 but one UTF-16 unit, so the mask has six stars.
    EXPECT_NE(TestDriver::dump(*field).find("******"), std::string::npos);
}

TEST_F(UiTest, TextViewDelegateSeesChangesAndReturnIsANewLine) {
    struct Spy : TextViewDelegate {
        CallLog log;
        bool shouldChangeText(TextView&, TextRange r, const std::string& s) override {
            log("change " + std::to_string(r.location) + " '" + s + "'");
            // Refuses only "x", which lets one run cover both an accepted and a rejected edit.
            return s != "x";
        }
        void textViewDidChange(TextView& v) override { log("did " + v.text()); }
        void textViewDidBeginEditing(TextView&) override { log("begin"); }
    };
    auto tv = create<TextView>(Rect(0, 0, 200, 100));
    auto spy = std::make_shared<Spy>();
    tv->setDelegate(spy);
    window->addSubview(tv);
    driver.tap(tv);
    driver.type("ax");
    driver.pressReturn();
    // The refused x has no "did" entry after it, and the newline is still offered at location 1
    // because the text is only "a".
    EXPECT_THAT(spy->log.calls,
                ElementsAre("begin", "change 0 'a'", "did a", "change 1 'x'", "change 1 '\n'", "did a\n"));
}
