/*
 * Draws a notice box inside a transparent view that covers its host, and runs its show and hide
 * cycle. Setters store a value and mark the layout stale; layoutSubviews then measures the content
 * and sizes and places the box from it. show and hide share showing_, hideTimer_ and generation_:
 * each cancels a pending delayed hide, and the generation number lets a fade's end tell whether a
 * newer show has overtaken it. Both the animated and the immediate hide end in finishHiding, which
 * removes the view if asked and then runs the completion block.
 */
#include "foundation/ZVHudView.h"

#include <algorithm>

std::shared_ptr<ZVHudView> ZVHudView::initWithView(const std::shared_ptr<ui::View>& host) {
    auto hud = ui::create<ZVHudView>();
    if (host) hud->setFrame(host->bounds());
    return hud;
}

std::shared_ptr<ZVHudView> ZVHudView::showHUDAddedTo(const std::shared_ptr<ui::View>& host, bool animated) {
    auto hud = initWithView(host);
    if (host) host->addSubview(hud);
    hud->show(animated);
    return hud;
}

void ZVHudView::init() {
    View::init();
    setBackgroundColor(ui::Color::clear());
    setOpaque(false);
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // Starts hidden and fully transparent, so a HUD that has been added but not shown draws
    // nothing.
    setHidden(true);
    setAlpha(0);

    bezel_ = ui::create<ui::View>();
    bezel_->setBackgroundColor(ui::Color::white(0, 0.8));
    bezel_->setCornerRadius(10);
    bezel_->setClipsToBounds(true);
    addSubview(bezel_);

    indicator_ = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::WhiteLarge);
    indicator_->hidesWhenStopped = true;
    bezel_->addSubview(indicator_);

    label_ = ui::create<ui::Label>();
    label_->setFont(ui::Font::boldSystemFont(16));
    label_->setTextColor(ui::Color::whiteColor());
    label_->setTextAlignment(ui::TextAlignment::Center);
    bezel_->addSubview(label_);

    details_ = ui::create<ui::Label>();
    details_->setFont(ui::Font::boldSystemFont(12));
    details_->setTextColor(ui::Color::whiteColor());
    details_->setTextAlignment(ui::TextAlignment::Center);
    details_->setNumberOfLines(0);
    bezel_->addSubview(details_);
    // Must come after the subviews are made, since setMode uses indicator_. showing_ is still
    // false, so the spinner does not turn yet.
    setMode(Mode::Indeterminate);
}

void ZVHudView::setMode(Mode m) {
    mode_ = m;
    // The spinner turns only while the HUD is up.
    if (m == Mode::Indeterminate && showing_) indicator_->startAnimating();
    else indicator_->stopAnimating();
    if (custom_) custom_->setHidden(m != Mode::CustomView);
    setNeedsLayout();
}

void ZVHudView::setLabelText(const std::string& t) {
    label_->setText(t);
    setNeedsLayout();
}
void ZVHudView::setDetailsLabelText(const std::string& t) {
    details_->setText(t);
    setNeedsLayout();
}
void ZVHudView::setLabelFont(const ui::Font& f) {
    label_->setFont(f);
    setNeedsLayout();
}
void ZVHudView::setDetailsLabelFont(const ui::Font& f) {
    details_->setFont(f);
    setNeedsLayout();
}
void ZVHudView::setMargin(double m) {
    margin_ = m;
    setNeedsLayout();
}
void ZVHudView::setXOffset(double x) {
    xOffset_ = x;
    setNeedsLayout();
}
void ZVHudView::setYOffset(double y) {
    yOffset_ = y;
    setNeedsLayout();
}

void ZVHudView::setCustomView(std::shared_ptr<ui::View> v) {
    if (custom_) custom_->removeFromSuperview();
    custom_ = std::move(v);
    if (custom_) {
        bezel_->addSubview(custom_);
        custom_->setHidden(mode_ != Mode::CustomView);
    }
    setNeedsLayout();
}

// Stacks spinner or custom view, label and details in one centred column. With margin 20, the
// 37-point spinner and a label of 60 by 20, the box is 60 + 40 = 100 wide and 40 + 37 + 4 + 20 =
// 101 high; the spinner sits at y = 20 and the label at y = 61.
void ZVHudView::layoutSubviews() {
    ui::Rect host = bounds();
    // Texts never run wider than the host allows for the margins on both sides.
    double maxText = std::max(0.0, host.width() - 4 * margin_);

    ui::Size top{0, 0};
    if (mode_ == Mode::Indeterminate) top = {kIndicatorSize, kIndicatorSize};
    else if (mode_ == Mode::CustomView && custom_) top = custom_->bounds().size;

    ui::Size ls{0, 0}, ds{0, 0};
    if (!label_->text().empty()) {
        ls = ui::measureText(label_->text(), label_->font());
        // In a host 320 wide with margin 10, text is cut to 280, so a box sized by its text is at
        // most 300 wide. The label is measured with no width limit and then cut, while the details
        // are wrapped to the limit.
        ls.width = std::min(ls.width, maxText);
    }
    if (!details_->text().empty()) {
        ds = ui::measureText(details_->text(), details_->font(), {maxText, 0}, ui::LineBreakMode::WordWrap, 0);
        ds.width = std::min(ds.width, maxText);
    }

    double width = std::max({top.width, ls.width, ds.width}) + 2 * margin_;
    double height = 2 * margin_ + top.height;
    if (ls.height > 0) height += (top.height > 0 ? kLabelGap : 0) + ls.height;
    // The gap is added only when something stands above, so details on their own get just the two
    // margins.
    if (ds.height > 0) height += ((top.height > 0 || ls.height > 0) ? kLabelGap : 0) + ds.height;

    ui::Point c{host.midX() + xOffset_, host.midY() + yOffset_};
    bezel_->setFrame({c.x - width / 2, c.y - height / 2, width, height});

    double y = margin_;
    if (top.height > 0) {
        ui::Rect r{(width - top.width) / 2, y, top.width, top.height};
        if (mode_ == Mode::Indeterminate) indicator_->setFrame(r);
        else if (custom_) custom_->setFrame(r);
        y += top.height + kLabelGap;
    }
    label_->setHidden(ls.height <= 0);
    if (ls.height > 0) {
        label_->setFrame({(width - ls.width) / 2, y, ls.width, ls.height});
        y += ls.height + kLabelGap;
    }
    details_->setHidden(ds.height <= 0);
    if (ds.height > 0) details_->setFrame({(width - ds.width) / 2, y, ds.width, ds.height});
}

void ZVHudView::cancelDelayedHide() {
    if (hideTimer_) hideTimer_->invalidate();
    hideTimer_.reset();
}

void ZVHudView::show(bool animated) {
    cancelDelayedHide();
    // Outdates any fade still running. If hide took number 2 and this show makes it 3, the fade's
    // end compares 2 with 3 and leaves the view up.
    ++generation_;
    showing_ = true;
    if (mode_ == Mode::Indeterminate) indicator_->startAnimating();
    // The host may have changed size since initWithView, or be a different view, so the frame is
    // taken again and laid out before the view becomes visible.
    if (auto host = superview()) setFrame(host->bounds());
    layoutIfNeeded();
    setHidden(false);
    if (animated) {
        setAlpha(0);
        View::animate(kAnimationDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ZVHudView::hide(bool animated) {
    cancelDelayedHide();
    // A second hide during a fade does nothing, even an unanimated one; the fade runs to its end.
    if (!showing_) return;
    showing_ = false;
    uint64_t gen = ++generation_;
    if (!animated) {
        setAlpha(0);
        finishHiding();
        return;
    }
    // A strong pointer keeps the view alive until the fade has ended, even when its owner has
    // already let go of it.
    auto self = std::static_pointer_cast<ZVHudView>(shared());
    View::animate(
        kAnimationDuration, [this] { setAlpha(0); },
        [self, gen](bool) {
            // A show that came in during the fade keeps the view.
            if (self->generation_ == gen) self->finishHiding();
        });
}

void ZVHudView::hide(bool animated, double delay) {
    cancelDelayedHide();
    if (!showing_) return;
    // The timer holds the view weakly, so a pending hide does not keep a discarded HUD alive. A
    // negative delay counts as zero.
    std::weak_ptr<ZVHudView> weak = std::static_pointer_cast<ZVHudView>(shared());
    hideTimer_ = core::RunLoop::main().schedule(std::max(0.0, delay), false, [weak, animated](core::Timer&) {
        if (auto hud = weak.lock()) {
            // Cleared first, because hide calls cancelDelayedHide, which would otherwise
            // invalidate the timer whose callback is running.
            hud->hideTimer_.reset();
            hud->hide(animated);
        }
    });
}

void ZVHudView::finishHiding() {
    setHidden(true);
    indicator_->stopAnimating();
    // Leaving the superview may drop the last other reference, and members are still used below.
    auto keep = shared();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (completionBlock) {
        // Run from a copy, so the block may replace or clear completionBlock while it executes. By
        // now the view is hidden and, if asked for, out of its host.
        auto done = completionBlock;
        done();
    }
}

std::string ZVHudView::describe() const {
    const char* m = mode_ == Mode::Indeterminate ? "spinner" : mode_ == Mode::Text ? "text" : "custom";
    return std::string("mode=") + m + (showing_ ? " showing" : "");
}
