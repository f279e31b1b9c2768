/*
 * Declares two editable text views, one built on Control and one on ScrollView, plus the delegate
 * interfaces that can veto or observe their editing. Both keep their text as UTF-8 and their
 * editing state private, so user edits pass through a private replace that consults the delegate
 * first. Delegates are held weakly and must be kept alive by their owner. Look and behaviour are
 * set through public fields, which are plain data: assigning one does not by itself request a
 * redraw or a layout.
 */
#pragma once
// Text fields and text views with their delegates, first responder and the keyboard.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class TextField;
class TextView;

// A range in UTF-16 units, as the platform counts text.
struct TextRange {
    // Length 0 marks an insertion point. In "中a😀" the emoji is {2, 2}, although in UTF-8 bytes it
    // would start at 4.
    size_t location = 0, length = 0;
    bool operator==(const TextRange&) const = default;
};

enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad
};
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class Capitalization { None, Words, Sentences, AllCharacters };
enum class Correction { Default, No, Yes };
// Line, Bezel and RoundedRect are drawn with the same square outline; they differ in that Bezel
// and RoundedRect also pad the text by 7 at both ends.
enum class BorderStyle { None, Line, Bezel, RoundedRect };
// The two middle values follow the field's editing_ flag, so a side view using them appears or
// disappears as editing starts and ends.
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

extern const char* const kTextFieldDidBeginEditingNotification;
extern const char* const kTextFieldDidChangeNotification;
extern const char* const kTextFieldDidEndEditingNotification;
extern const char* const kTextViewDidChangeNotification;

// The defaults allow everything and do nothing, so a delegate overrides only what it cares about.
// A field with no live delegate behaves the same way.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    // Called before the edit, so the field's text() is still the old text. The resulting length is
    // the old length minus the range's length plus the replacement's, all in UTF-16 units.
    virtual bool shouldChangeCharacters(TextField&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

// What both text inputs share.
struct TextTraits {
    KeyboardType keyboardType = KeyboardType::Default;
    ReturnKeyType returnKeyType = ReturnKeyType::Default;
    Capitalization autocapitalizationType = Capitalization::Sentences;
    Correction autocorrectionType = Correction::Default;
    bool secureTextEntry = false;
    bool enablesReturnKeyAutomatically = false;
};

class TextField : public Control {
public:
    using Control::Control;
    void init() override;
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) {
        placeholder_ = std::move(p);
        setNeedsDisplay();
    }
    Font font = Font::systemFont(17);
    Color textColor = Color::black();
    Color placeholderColor = Color::white(0.7);
    TextAlignment textAlignment = TextAlignment::Left;
    BorderStyle borderStyle = BorderStyle::None;
    ViewMode clearButtonMode = ViewMode::Never;
    bool clearsOnBeginEditing = false;
    TextTraits traits;
    bool isSecureTextEntry() const { return traits.secureTextEntry; }
    void setSecureTextEntry(bool s) { traits.secureTextEntry = s; }
    std::shared_ptr<View> leftView() const { return left_; }
    void setLeftView(std::shared_ptr<View> v);
    // With the default of Never, a view passed to setLeftView is attached but layout keeps it
    // hidden, and textRect reserves no room for it.
    ViewMode leftViewMode = ViewMode::Never;
    std::shared_ptr<View> rightView() const { return right_; }
    void setRightView(std::shared_ptr<View> v);
    ViewMode rightViewMode = ViewMode::Never;
    std::shared_ptr<View> inputAccessoryView;
    std::shared_ptr<Image> background;

    // Weak, so a delegate that owns the field forms no cycle. Lock it for each use, since a
    // callback may release it.
    std::weak_ptr<TextFieldDelegate> delegate;
    bool isEditing() const { return editing_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextInput() const override { return true; }
    // Typing: asks the delegate, then changes the text at the end.
    void insertText(const std::string& s) override;
    void deleteBackward() override;
    void pressReturn() override;
    // The clear button.
    void clear();

    // Rectangles as the platform names them.
    Rect textRect() const;
    Rect placeholderRect() const { return textRect(); }
    void layoutSubviews() override;
    void touchesEnded(const TouchSet& t, const Event& e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;
    std::string accessibilityText() const override { return text_.empty() ? placeholder_ : text_; }

private:
    // Returns false when the delegate refuses, with the text left as it was.
    bool replace(TextRange range, const std::string& with);
    std::string text_, placeholder_;
    // Shared with the caller, and also added as subviews; the setters keep the pointer and the
    // view tree in step.
    std::shared_ptr<View> left_, right_;
    // Set once the responder change has succeeded and cleared on resigning. Typing and Return are
    // ignored while it is false.
    bool editing_ = false;
};

// Extends the scroll delegate, so one object can receive both scrolling and text callbacks.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool shouldChangeText(TextView&, TextRange, const std::string& /*replacement*/) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView {
public:
    using ScrollView::ScrollView;
    void init() override;
    std::string className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(std::string t);
    Font font = Font::systemFont(12);
    Color textColor = Color::black();
    TextAlignment textAlignment = TextAlignment::Left;
    bool editable = true;
    bool selectable = true;
    EdgeInsets textContainerInset{8, 0, 8, 0};
    TextTraits traits;
    // Use this rather than assigning the inherited delegate: that pointer alone would bring scroll
    // callbacks but leave the text callbacks silent. Both are set here so they name the same
    // object.
    void setDelegate(const std::shared_ptr<TextViewDelegate>& d) {
        textDelegate_ = d;
        delegate = d;
    }
    std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
    bool isEditing() const { return editing_; }

    // Turning editable off blocks new editing but does not end editing already under way; call
    // resignFirstResponder for that.
    bool canBecomeFirstResponder() const override { return editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isTextInput() const override { return editable; }
    void insertText(const std::string& s) override;
    void deleteBackward() override;
    // Return is ordinary text here, so the delegate is asked about "\n" and can refuse it, and
    // editing continues afterwards.
    void pressReturn() override { insertText("\n"); }

    void touchesEnded(const TouchSet& t, const Event& e) override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;
    std::string accessibilityText() const override { return text_; }

private:
    bool replace(TextRange range, const std::string& with);
    // Must run after a change to the text; otherwise the scrollable height stays that of the old
    // text.
    void updateContentSize();
    std::string text_;
    std::weak_ptr<TextViewDelegate> textDelegate_;
    bool editing_ = false;
};

}  // namespace ui
