/*
 * Builds and runs modal dialogs, alerts and action sheets, each in a window of its own. DialogBase
 * carries the life cycle: present() opens the window and lists the dialog, a timer then reports it
 * presented, and finishDismiss() announces the dismissal, waits, takes the dialog down and reports
 * the end. The two subclasses supply the layout in rebuild() and pass these steps to their
 * delegates. A button tap is reported first and then dismisses through the same route as a call in
 * code.
 */
#include "platform/ui/Alert.h"

#include <algorithm>

#include "platform/core/RunLoop.h"

namespace ui {

namespace {
constexpr double kPresentDuration = 0.3;
// Owns the dialogs on screen, in the order they were presented; this reference keeps a dialog
// alive even if its caller lets go.
std::vector<std::shared_ptr<DialogBase>>& shown() {
    static std::vector<std::shared_ptr<DialogBase>> list;
    return list;
}
void later(bool animated, std::function<void()> f) {
    double d = (!animated || Animator::zeroDurations()) ? 0 : kPresentDuration;
    core::RunLoop::main().schedule(d, false, [f = std::move(f)](core::Timer&) { f(); });
}
}  // namespace

std::string DialogBase::buttonTitleAtIndex(int i) const {
    return (i >= 0 && i < numberOfButtons()) ? titles_[static_cast<size_t>(i)] : std::string();
}

int DialogBase::addButtonWithTitle(const std::string& t) {
    titles_.push_back(t);
    rebuild();
    return numberOfButtons() - 1;
}

std::shared_ptr<Button> DialogBase::buttonAtIndex(int i) const {
    return (i >= 0 && static_cast<size_t>(i) < buttons_.size()) ? buttons_[static_cast<size_t>(i)] : nullptr;
}

std::vector<std::shared_ptr<DialogBase>> DialogBase::visibleDialogs() { return shown(); }

void DialogBase::dismissAllForTests() {
    // Takes the dialogs down without a delegate call. Clearing visible_ also makes a pending
    // presentation timer skip its report.
    for (auto& d : std::vector<std::shared_ptr<DialogBase>>(shown())) {
        d->visible_ = false;
        if (d->window_) d->window_->setHidden(true);
        d->window_.reset();
    }
    shown().clear();
}

void DialogBase::present() {
    if (visible_) return;
    auto self = std::static_pointer_cast<DialogBase>(shared());
    window_ = create<Window>(Application::shared().screenBounds());
    window_->setWindowLevel(kWindowLevelAlert);
    window_->setBackgroundColor(Color::white(0, 0.4));
    // The frame must be set before rebuild(), which places its box from the dialog's bounds.
    setFrame(window_->bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    rebuild();
    window_->addSubview(self);
    visible_ = true;
    shown().push_back(self);
    window_->makeKeyAndVisible();
    // A dialog dismissed without animation 0.1 s after it appeared is gone when this fires at 0.3
    // s, so its presentation isn't reported. The captured self keeps the object alive until then.
    later(true, [self] {
        if (self->visible_) self->presented();
    });
}

void DialogBase::finishDismiss(int index, bool animated) {
    // The first dismissal wins: a second tap, or the tap's own dismissal after a delegate already
    // dismissed the dialog in its click callback, is ignored.
    if (!visible_ || dismissing_) return;
    dismissing_ = true;
    auto self = std::static_pointer_cast<DialogBase>(shared());
    willDismiss(index);
    later(animated, [self, index] {
        // State, list and window are cleared before didDismiss(), so a delegate may present the
        // same dialog again from there.
        self->visible_ = false;
        self->dismissing_ = false;
        auto& list = shown();
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
        self->removeFromSuperview();
        if (self->window_) self->window_->setHidden(true);
        self->window_.reset();
        self->didDismiss(index);
    });
}

void DialogBase::makeButtons(View& box, double y, double width, bool sideBySide) {
    buttons_.clear();
    // The handlers hold the dialog weakly; a strong reference would form a cycle, since the dialog
    // owns the buttons that own the handlers.
    std::weak_ptr<View> weak = shared();
    int n = numberOfButtons();
    for (int i = 0; i < n; ++i) {
        auto b = Button::withType(Button::Type::System);
        b->setTitle(titles_[static_cast<size_t>(i)]);
        b->titleLabel()->setFont(i == cancel_ ? Font::boldSystemFont(17) : Font::systemFont(17));
        b->setTag(i);
        // For width 270, two buttons side by side start at 0 and 135, each 135 wide. Stacked from
        // y = 100, three start at 100, 144 and 188.
        if (sideBySide) b->setFrame(Rect(i * width / n, y, width / n, 44));
        else b->setFrame(Rect(0, y + i * 44, width, 44));
        b->addTarget(
            this,
            [weak, i](Control&) {
                if (auto v = std::static_pointer_cast<DialogBase>(weak.lock())) v->buttonTapped(i);
            },
            TouchUpInside);
        box.addSubview(b);
        buttons_.push_back(b);
    }
}

// ---- alert ------------------------------------------------------------------------

AlertView::AlertView(std::string title, std::string message, std::shared_ptr<AlertViewDelegate> d,
                     std::string cancelTitle, std::vector<std::string> others)
    : message_(std::move(message)) {
    delegate = d;
    title_ = std::move(title);
    setBackgroundColor(Color::clear());
    if (!cancelTitle.empty()) {
        titles_.push_back(cancelTitle);
        cancel_ = 0;
    }
    for (auto& o : others) titles_.push_back(o);
    // With "Cancel" and "OK" firstOther_ is 1, with "OK" alone 0; with a cancel button alone it
    // isn't set here, and rebuild() catches up when a button is added.
    if (numberOfButtons() > (cancel_ >= 0 ? 1 : 0)) firstOther_ = cancel_ >= 0 ? 1 : 0;
}

void AlertView::setAlertViewStyle(Style s) {
    style_ = s;
    fields_.clear();
    int n = s == Style::Default ? 0 : s == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        auto f = create<TextField>(Rect(0, 0, 240, 25));
        f->borderStyle = BorderStyle::Line;
        f->font = Font::systemFont(13);
        // Field 1 of the login style is the password; field 0 stays readable.
        f->setSecureTextEntry(s == Style::SecureTextInput || (s == Style::LoginAndPasswordInput && i == 1));
        std::weak_ptr<View> weak = shared();
        f->addTarget(
            this,
            [weak](Control&) {
                if (auto a = std::static_pointer_cast<AlertView>(weak.lock())) a->updateFirstOther();
            },
            EditingChanged);
        fields_.push_back(f);
    }
    rebuild();
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int i) const {
    return (i >= 0 && static_cast<size_t>(i) < fields_.size()) ? fields_[static_cast<size_t>(i)] : nullptr;
}

// Asks the delegate whether the first other button may be tapped; without a delegate its state
// stays as it is. Runs on each edit of a field and at the end of each rebuild.
void AlertView::updateFirstOther() {
    auto d = delegate.lock();
    if (!d || firstOther_ < 0) return;
    if (auto b = buttonAtIndex(firstOther_)) b->setEnabled(d->shouldEnableFirstOtherButton(*this));
}

void AlertView::rebuild() {
    if (firstOther_ < 0 && numberOfButtons() > (cancel_ >= 0 ? 1 : 0)) firstOther_ = cancel_ >= 0 ? 1 : 0;
    for (auto& s : std::vector<ViewPtr>(subviews())) s->removeFromSuperview();
    const double w = 270;
    auto box = create<View>(Rect(0, 0, w, 10));
    box->setBackgroundColor(Color::white(0.97));
    box->setCornerRadius(7);
    box->setClipsToBounds(true);
    box->setIdentifier("alertBox");
    double y = 20;
    if (!title_.empty()) {
        auto l = create<Label>(Rect(15, y, w - 30, 0));
        l->setText(title_);
        l->setFont(Font::boldSystemFont(17));
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        // Wrapped text is measured at the label's width, 270 - 30 = 240, and the height moves y on
        // for what follows.
        double h = measureText(title_, l->font(), {w - 30, 0}).height;
        l->setFrame(Rect(15, y, w - 30, h));
        box->addSubview(l);
        y += h + 4;
    }
    if (!message_.empty()) {
        auto l = create<Label>();
        l->setText(message_);
        l->setFont(Font::systemFont(13));
        l->setNumberOfLines(0);
        l->setTextAlignment(TextAlignment::Center);
        double h = measureText(message_, l->font(), {w - 30, 0}).height;
        l->setFrame(Rect(15, y, w - 30, h));
        box->addSubview(l);
        y += h + 4;
    }
    // The same field objects move into the new box, so text already typed survives a rebuild.
    for (auto& f : fields_) {
        y += 6;
        f->setFrame(Rect(15, y, w - 30, 25));
        box->addSubview(f);
        y += 25;
    }
    y += 16;
    // An alert with no texts and one field reaches 20 + 6 + 25 + 16 = 67; two buttons share one
    // row and make it 111, three take 132 and make it 199.
    bool side = numberOfButtons() == 2;
    makeButtons(*box, y, w, side);
    y += side ? 44 : 44 * numberOfButtons();
    Rect b = bounds();
    box->setFrame(Rect((b.width() - w) / 2, (b.height() - y) / 2, w, y));
    // The box stays centred when the interface turns under it.
    box->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);
    addSubview(box);
    // The buttons are new, so the delegate's enabled state has to be applied again.
    updateFirstOther();
}

void AlertView::show() {
    if (auto d = delegate.lock()) d->willPresentAlertView(*this);
    present();
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertView::presented() {
    if (auto d = delegate.lock()) d->didPresentAlertView(*this);
}

void AlertView::buttonTapped(int index) {
    // Keeps the view alive through the delegate's callback, which may release other references.
    auto self = shared();
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    for (auto& f : fields_) f->resignFirstResponder();
    finishDismiss(index, animated);
}

void AlertView::willDismiss(int i) {
    if (auto d = delegate.lock()) d->willDismissWithButtonIndex(*this, i);
}

void AlertView::didDismiss(int i) {
    if (auto d = delegate.lock()) d->didDismissWithButtonIndex(*this, i);
}

std::string AlertView::describe() const {
    std::string s = "title=\"" + title_ + "\" message=\"" + message_ + "\" buttons=[";
    for (size_t i = 0; i < titles_.size(); ++i) s += (i ? "," : "") + titles_[i];
    return s + "]";
}

// ---- action sheet -----------------------------------------------------------------------

ActionSheet::ActionSheet(std::string title, std::shared_ptr<ActionSheetDelegate> d, std::string cancelTitle,
                         std::string destructiveTitle, std::vector<std::string> others)
    : delegate(d) {
    title_ = std::move(title);
    setBackgroundColor(Color::clear());
    // Indices follow the order down the sheet: "Delete", then "Copy" and "Move", then "Cancel"
    // give destructive 0, first other 1 and cancel 3.
    if (!destructiveTitle.empty()) {
        destructive_ = 0;
        titles_.push_back(destructiveTitle);
    }
    if (!others.empty()) firstOther_ = numberOfButtons();
    for (auto& o : others) titles_.push_back(o);
    if (!cancelTitle.empty()) {
        cancel_ = numberOfButtons();
        titles_.push_back(cancelTitle);
    }
}

void ActionSheet::rebuild() {
    for (auto& s : std::vector<ViewPtr>(subviews())) s->removeFromSuperview();
    Rect b = bounds();
    double w = b.width();
    auto box = create<View>(Rect(0, 0, w, 10));
    box->setBackgroundColor(Color::white(0.97));
    box->setIdentifier("sheetBox");
    double y = 0;
    if (!title_.empty()) {
        auto l = create<Label>(Rect(15, 10, w - 30, 20));
        l->setText(title_);
        l->setFont(Font::systemFont(13));
        l->setTextColor(Color::gray());
        l->setTextAlignment(TextAlignment::Center);
        box->addSubview(l);
        y = 40;
    }
    makeButtons(*box, y, w, false);
    if (destructive_ >= 0) buttons_[static_cast<size_t>(destructive_)]->setTitleColor(Color::red());
    y += 44 * numberOfButtons();
    // Sits on the bottom edge: in a height of 480, a title and three buttons take 40 + 132 = 172,
    // so the top is at 308.
    box->setFrame(Rect(0, b.height() - y, w, y));
    addSubview(box);
}

// The view given isn't used, since present() creates the window the sheet appears in.
void ActionSheet::showInView(const std::shared_ptr<View>&) {
    if (auto d = delegate.lock()) d->willPresentActionSheet(*this);
    present();
}

void ActionSheet::presented() {
    if (auto d = delegate.lock()) d->didPresentActionSheet(*this);
}

void ActionSheet::buttonTapped(int index) {
    auto self = shared();
    if (auto d = delegate.lock()) d->clickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool animated) { finishDismiss(index, animated); }

void ActionSheet::willDismiss(int i) {
    if (auto d = delegate.lock()) d->willDismissWithButtonIndex(*this, i);
}

void ActionSheet::didDismiss(int i) {
    if (auto d = delegate.lock()) d->didDismissWithButtonIndex(*this, i);
}

std::string ActionSheet::describe() const {
    // Titles come in index order, for example title="Photo" buttons=[Delete,Copy,Cancel].
    std::string s = "title=\"" + title_ + "\" buttons=[";
    for (size_t i = 0; i < titles_.size(); ++i) s += (i ? "," : "") + titles_[i];
    return s + "]";
}

}  // namespace ui
