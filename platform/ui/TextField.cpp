/*
 * Implements single-line and multi-line text input on top of the responder chain and the shared
 * keyboard. A tap makes the view first responder, which sets editing_; typing then goes through
 * insertText or deleteBackward into a private replace, which asks the delegate, rewrites the UTF-8
 * text_ and announces the change. Ranges count UTF-16 units, so an edit converts the text to
 * UTF-16 and back. setText skips both the delegate and the change notices.
 */
#include "platform/ui/TextField.h"

#include <cairo.h>

#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/ui/Window.h"

namespace ui {

const char* const kTextFieldDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
const char* const kTextFieldDidChangeNotification = "UITextFieldTextDidChangeNotification";
const char* const kTextFieldDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
const char* const kTextViewDidChangeNotification = "UITextViewTextDidChangeNotification";

namespace {
// The range of the last character (one code point; two units for a surrogate pair).
TextRange lastCharacter(const std::string& text) {
    // Works on UTF-16 units so the range matches what delegates are given. For "a😀" the units are
    // one plus two, so the result is {1, 2}; removing only the last unit would leave half a pair.
    std::u16string u = core::text::toUtf16(text);
    if (u.empty()) return {0, 0};
    size_t len = 1;
    if (u.size() >= 2 && u.back() >= 0xDC00 && u.back() <= 0xDFFF && u[u.size() - 2] >= 0xD800 &&
        u[u.size() - 2] <= 0xDBFF)
        len = 2;
    return {u.size() - len, len};
}

std::string applyReplace(const std::string& text, TextRange r, const std::string& with) {
    std::u16string u = core::text::toUtf16(text);
    // Ranges are clamped, not rejected: on "abc", {5, 2} becomes location 3 and length 0, which
    // appends. Location comes first, since u.size() - loc is unsigned and would wrap if loc lay
    // past the end.
    size_t loc = std::min(r.location, u.size());
    size_t len = std::min(r.length, u.size() - loc);
    u.replace(loc, len, core::text::toUtf16(with));
    return core::text::fromUtf16(u);
}

// Gives one star per UTF-16 unit, so a surrogate pair shows as two.
std::string masked(const std::string& text) { return std::string(core::text::utf16Length(text), '*'); }

void post(const char* name, const std::shared_ptr<View>& v) { core::NotificationCenter::defaultCenter().post(name, v); }
}  // namespace

// ---- text field ------------------------------------------------------------------

void TextField::init() {
    Control::init();
    setBackgroundColor(Color::clear());
}

void TextField::setText(std::string t) {
    text_ = std::move(t);
    setNeedsDisplay();
}

void TextField::setLeftView(std::shared_ptr<View> v) {
    if (left_) left_->removeFromSuperview();
    left_ = std::move(v);
    if (left_) addSubview(left_);
    setNeedsLayout();
}

void TextField::setRightView(std::shared_ptr<View> v) {
    if (right_) right_->removeFromSuperview();
    right_ = std::move(v);
    if (right_) addSubview(right_);
    setNeedsLayout();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // Holds a strong reference across the callbacks below, so the field outlives a delegate or
    // observer that drops its last other owner.
    auto self = shared();
    if (auto d = delegate.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // The base class can still refuse, for example when the current first responder will not end
    // editing, so editing_ and the text change only after it succeeds.
    if (!Responder::becomeFirstResponder()) return false;
    editing_ = true;
    // Clearing here bypasses replace, so the delegate is not asked about it and no change notice
    // goes out.
    if (clearsOnBeginEditing) text_.clear();
    // The delegate is locked afresh, because it may have been replaced or destroyed since it was
    // asked.
    if (auto d = delegate.lock()) d->textFieldDidBeginEditing(*this);
    post(kTextFieldDidBeginEditingNotification, self);
    sendActionsForControlEvents(EditingDidBegin);
    Keyboard::shared().show();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = shared();
    if (auto d = delegate.lock(); d && !d->textFieldShouldEndEditing(*this)) return false;
    Responder::resignFirstResponder();
    editing_ = false;
    if (auto d = delegate.lock()) d->textFieldDidEndEditing(*this);
    post(kTextFieldDidEndEditingNotification, self);
    sendActionsForControlEvents(EditingDidEnd);
    // While another input is taking over, the keyboard stays up; hiding it here would make it
    // slide out and back in between two fields.
    if (!Application::shared().isTransferringFirstResponder()) Keyboard::shared().hide();
    return true;
}

bool TextField::replace(TextRange range, const std::string& with) {
    if (auto d = delegate.lock(); d && !d->shouldChangeCharacters(*this, range, with)) return false;
    // The text is stored before the action and the notification go out, so listeners that read
    // text() get the new value. A refusal above returns before either is sent.
    text_ = applyReplace(text_, range, with);
    setNeedsDisplay();
    sendActionsForControlEvents(EditingChanged);
    post(kTextFieldDidChangeNotification, shared());
    return true;
}

void TextField::insertText(const std::string& s) {
    if (!editing_ || s.empty()) return;
    // A zero-length range at the end means append: with "中a" in the field, typing b asks about {2,
    // 0}.
    replace({core::text::utf16Length(text_), 0}, s);
}

void TextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    replace(lastCharacter(text_), "");
}

void TextField::pressReturn() {
    if (!editing_) return;
    auto self = shared();
    if (auto d = delegate.lock(); d && !d->textFieldShouldReturn(*this)) return;
    // Without a listener for EditingDidEndOnExit the field keeps editing. The action is sent
    // before resigning, so its handlers start while the field is still first responder.
    if (actionCount(EditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(EditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::clear() {
    if (auto d = delegate.lock(); d && !d->textFieldShouldClear(*this)) return;
    // Checked after the delegate was asked, so an empty field still raises the question but
    // reports no change.
    if (text_.empty()) return;
    text_.clear();
    sendActionsForControlEvents(EditingChanged);
    post(kTextFieldDidChangeNotification, shared());
}

// Starts from the padded bounds and lets a visible side view push its edge inwards. In a
// RoundedRect field 200 wide the text runs from 7 to 193; a left view ending at 30 moves the start
// to 30, not 37. It reads the frames that layoutSubviews sets, so the result is current only after
// layout.
Rect TextField::textRect() const {
    Rect b = bounds();
    double pad = borderStyle == BorderStyle::RoundedRect || borderStyle == BorderStyle::Bezel ? 7 : 0;
    double l = b.x() + pad, r = b.maxX() - pad;
    auto shows = [this](ViewMode m) {
        return m == ViewMode::Always || (m == ViewMode::WhileEditing && editing_) ||
               (m == ViewMode::UnlessEditing && !editing_);
    };
    if (left_ && shows(leftViewMode)) l = std::max(l, left_->frame().maxX());
    if (right_ && shows(rightViewMode)) r = std::min(r, right_->frame().minX());
    return Rect(l, b.y(), std::max(0.0, r - l), b.height());
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    auto shows = [this](ViewMode m) {
        return m == ViewMode::Always || (m == ViewMode::WhileEditing && editing_) ||
               (m == ViewMode::UnlessEditing && !editing_);
    };
    if (left_) {
        Rect f = left_->frame();
        left_->setFrame(Rect(0, (b.height() - f.height()) / 2, f.width(), f.height()));
        left_->setHidden(!shows(leftViewMode));
    }
    if (right_) {
        Rect f = right_->frame();
        // Side views keep their own size: a 20 by 20 right view in a 200 by 30 field lands at x
        // 180, y 5.
        right_->setFrame(Rect(b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
        right_->setHidden(!shows(rightViewMode));
    }
}

void TextField::touchesEnded(const TouchSet& t, const Event& e) {
    Control::touchesEnded(t, e);
    if (isEnabled() && !t.empty() && bounds().contains(t.front()->locationInView(this))) becomeFirstResponder();
}

void TextField::draw(void* crv, const Rect&) const {
    auto* cr = static_cast<cairo_t*>(crv);
    Rect b = bounds();
    if (background) drawImage(cr, *background, b, ContentMode::ScaleToFill);
    if (borderStyle == BorderStyle::RoundedRect || borderStyle == BorderStyle::Line ||
        borderStyle == BorderStyle::Bezel) {
        cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1);
        cairo_set_line_width(cr, 1);
        // The half-unit inset keeps the one-unit line inside the bounds; stroked on the edge
        // itself, half its width would fall outside.
        cairo_rectangle(cr, b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1);
        cairo_stroke(cr);
    }
    Rect tr = textRect();
    bool showPlaceholder = text_.empty();
    const std::string& shown = showPlaceholder ? placeholder_ : text_;
    // Only entered text is masked; the placeholder stays readable in a secure field.
    std::string s = (!showPlaceholder && traits.secureTextEntry) ? masked(shown) : shown;
    double h = font.lineHeight();
    drawText(cr, s, font, showPlaceholder ? placeholderColor : textColor,
             Rect(tr.x(), tr.midY() - h / 2, tr.width(), h), textAlignment, LineBreakMode::Clip, 1);
}

std::string TextField::describe() const {
    std::string shown = traits.secureTextEntry ? masked(text_) : text_;
    std::string s = "text=\"" + shown + "\"";
    if (!placeholder_.empty()) s += " placeholder=\"" + placeholder_ + "\"";
    if (editing_) s += " editing";
    return s;
}

// ---- text view -------------------------------------------------------------------------

void TextView::init() {
    ScrollView::init();
    setBackgroundColor(Color::whiteColor());
}

void TextView::setText(std::string t) {
    setNeedsDisplay();
    text_ = std::move(t);
    updateContentSize();
}

void TextView::updateContentSize() {
    Rect b = bounds();
    // The 10 taken off matches the 5 that draw leaves on both sides, so measured and drawn lines
    // wrap alike with the default insets. A view 200 wide measures at 190, and text 30 high gives
    // a content height of 30 + 8 + 8 = 46.
    Size s = measureText(text_, font, {std::max(1.0, b.width() - 10), 0}, LineBreakMode::WordWrap, 0);
    setContentSize({b.width(), s.height + textContainerInset.top + textContainerInset.bottom});
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = shared();
    if (auto d = textDelegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!Responder::becomeFirstResponder()) return false;
    editing_ = true;
    if (auto d = textDelegate()) d->textViewDidBeginEditing(*this);
    Keyboard::shared().show();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = shared();
    if (auto d = textDelegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    Responder::resignFirstResponder();
    editing_ = false;
    if (auto d = textDelegate()) d->textViewDidEndEditing(*this);
    if (!Application::shared().isTransferringFirstResponder()) Keyboard::shared().hide();
    return true;
}

bool TextView::replace(TextRange range, const std::string& with) {
    auto self = shared();
    if (auto d = textDelegate(); d && !d->shouldChangeText(*this, range, with)) return false;
    text_ = applyReplace(text_, range, with);
    setNeedsDisplay();
    // Runs before textViewDidChange, so a delegate that sizes the view to its content reads the
    // new size.
    updateContentSize();
    if (auto d = textDelegate()) d->textViewDidChange(*this);
    post(kTextViewDidChangeNotification, self);
    return true;
}

void TextView::insertText(const std::string& s) {
    if (!editing_ || s.empty()) return;
    replace({core::text::utf16Length(text_), 0}, s);
}

void TextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    replace(lastCharacter(text_), "");
}

void TextView::touchesEnded(const TouchSet& t, const Event& e) {
    if (editable && !t.empty() && bounds().contains(t.front()->locationInView(this))) {
        becomeFirstResponder();
        return;
    }
    ScrollView::touchesEnded(t, e);
}

void TextView::draw(void* cr, const Rect&) const {
    // Covers the whole content rather than the visible part, and is at least as tall as the view
    // when the text is short.
    Rect b =
        Rect(0, 0, contentSize().width, std::max(contentSize().height, bounds().height())).inset(textContainerInset);
    drawText(cr, text_, font, textColor, Rect(b.x() + 5, b.y(), b.width() - 10, b.height()), textAlignment,
             LineBreakMode::WordWrap, 0);
}

std::string TextView::describe() const {
    std::string s = "text=\"" + text_ + "\"";
    if (editing_) s += " editing";
    return s;
}

}  // namespace ui
