/*
 * Declares a shared dialog base and two dialogs built on it, one that can hold text fields and one
 * with a destructive button. The base keeps the titles, cancel index, visibility and window, and
 * leaves layout, taps and the steps of showing and hiding to hooks that both dialogs override.
 * Callers build a dialog, adjust it, show it, and then hear what happened through a delegate that
 * the dialog does not own.
 */
#pragma once
// System alerts and action sheets. Each shows in its own alert-level window,
// which becomes the key window while it is up; its buttons are real buttons,
// so a test taps them by their titles.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace ui {

class AlertView;
class ActionSheet;

// Callbacks have default bodies, so a delegate overrides just those it needs. For a tapped button
// the order is willPresent, didPresent, clicked, willDismiss, didDismiss.
class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView&, int /*index*/) {}
    virtual void willPresentAlertView(AlertView&) {}
    virtual void didPresentAlertView(AlertView&) {}
    virtual void willDismissWithButtonIndex(AlertView&, int /*index*/) {}
    virtual void didDismissWithButtonIndex(AlertView&, int /*index*/) {}
    virtual void alertViewCancel(AlertView&) {}
    // The answer may change while the alert is up: a delegate can return false for an empty field
    // and true once text is typed, and the button follows.
    virtual bool shouldEnableFirstOtherButton(AlertView&) { return true; }
};

// The common part: a dimmed window with a box of buttons.
class DialogBase : public View {
public:
    using View::View;
    int numberOfButtons() const { return static_cast<int>(titles_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    int addButtonWithTitle(const std::string& title);
    int cancelButtonIndex() const { return cancel_; }
    // Stores the index with no range check and, unlike setTitle, no rebuild.
    void setCancelButtonIndex(int i) { cancel_ = i; }
    bool isVisible() const { return visible_; }
    std::shared_ptr<Button> buttonAtIndex(int i) const;
    const std::string& title() const { return title_; }
    void setTitle(std::string t) {
        // The title must be stored first, because rebuild() takes no argument and can read only
        // the members.
        title_ = std::move(t);
        rebuild();
    }

    // Every dialog on screen now, oldest first.
    static std::vector<std::shared_ptr<DialogBase>> visibleDialogs();
    static void dismissAllForTests();

protected:
    void present();
    void finishDismiss(int index, bool animated);
    // The title and message setters call this without looking at visible_, so an implementation
    // must also cope with a dialog that has not been shown yet.
    virtual void rebuild() = 0;
    virtual void buttonTapped(int index) = 0;
    virtual void presented() {}
    virtual void willDismiss(int) {}
    virtual void didDismiss(int) {}
    void makeButtons(View& box, double y, double width, bool sideBySide);

    std::string title_;
    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Button>> buttons_;
    // -1 means no cancel button, since real indexes start at 0.
    int cancel_ = -1;
    bool visible_ = false;
    // Separate from visible_, because a dialog still counts as visible while it fades out.
    bool dismissing_ = false;
    std::shared_ptr<Window> window_;
};

class AlertView : public DialogBase {
public:
    enum class Style { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };
    // The cancel button comes first here, unlike in an action sheet: with one cancel and one other
    // title, cancel is 0 and the other is 1.
    AlertView(std::string title, std::string message, std::shared_ptr<AlertViewDelegate> delegate = nullptr,
              std::string cancelButtonTitle = {}, std::vector<std::string> otherButtonTitles = {});
    std::string className() const override { return "AlertView"; }

    const std::string& message() const { return message_; }
    void setMessage(std::string m) {
        message_ = std::move(m);
        rebuild();
    }
    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style s);
    // Null when the style has no field at that index: a plain text alert has field 0 but none at
    // 1, so test the result before use.
    std::shared_ptr<TextField> textFieldAtIndex(int i) const;
    int firstOtherButtonIndex() const { return firstOther_; }
    // Weak, so the alert does not keep its delegate alive. Whoever creates the delegate must hold
    // it for as long as callbacks are wanted.
    std::weak_ptr<AlertViewDelegate> delegate;

    void show();
    void dismissWithClickedButtonIndex(int index, bool animated);
    std::string describe() const override;

protected:
    void rebuild() override;
    void buttonTapped(int index) override;
    void presented() override;
    void willDismiss(int i) override;
    void didDismiss(int i) override;

private:
    void updateFirstOther();
    std::string message_;
    Style style_ = Style::Default;
    int firstOther_ = -1;
    std::vector<std::shared_ptr<TextField>> fields_;
};

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(ActionSheet&, int /*index*/) {}
    virtual void willPresentActionSheet(ActionSheet&) {}
    virtual void didPresentActionSheet(ActionSheet&) {}
    virtual void willDismissWithButtonIndex(ActionSheet&, int /*index*/) {}
    virtual void didDismissWithButtonIndex(ActionSheet&, int /*index*/) {}
    virtual void actionSheetCancel(ActionSheet&) {}
};

// With a destructive title, two others and a cancel title, the indexes are 0, then 1 and 2, then
// 3. The cancel index therefore moves with the number of other buttons.
class ActionSheet : public DialogBase {
public:
    // Buttons in order: the destructive one, the others, then cancel.
    ActionSheet(std::string title, std::shared_ptr<ActionSheetDelegate> delegate, std::string cancelButtonTitle,
                std::string destructiveButtonTitle, std::vector<std::string> otherButtonTitles);
    std::string className() const override { return "ActionSheet"; }
    int destructiveButtonIndex() const { return destructive_; }
    int firstOtherButtonIndex() const { return firstOther_; }
    std::weak_ptr<ActionSheetDelegate> delegate;

    // A Window is accepted too, as it converts to a View.
    void showInView(const std::shared_ptr<View>& v);
    void dismissWithClickedButtonIndex(int index, bool animated);
    std::string describe() const override;

protected:
    void rebuild() override;
    void buttonTapped(int index) override;
    void presented() override;
    void willDismiss(int i) override;
    void didDismiss(int i) override;

private:
    int destructive_ = -1;
    int firstOther_ = -1;
};

}  // namespace ui
