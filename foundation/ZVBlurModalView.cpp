/*
 * Lays a content view over a blur that fills the modal, and fades the pair in and out. The
 * initialisers end in make(), which builds and positions but attaches nothing; show() adds the
 * modal to its parent, and hideWithDuration() removes it once the fade ends. A flag shared by the
 * whole process, claimed in show() and not at creation, admits one key-window modal at a time. A
 * generation counter tells a hide's completion whether the modal was shown again meanwhile.
 */
#include "foundation/ZVBlurModalView.h"

#include "platform/core/DeviceFacts.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Window.h"

namespace {
bool gKeyWindowModalShown = false;
}

bool ZVBlurModalView::isKeyWindowModalShown() { return gKeyWindowModalShown; }
void ZVBlurModalView::resetForTests() { gKeyWindowModalShown = false; }

ZVBlurModalView::~ZVBlurModalView() {
    // A modal dropped without hiding must not keep every later one out.
    if (holdsMark_) gKeyWindowModalShown = false;
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::make(const std::shared_ptr<ui::View>& parent,
                                                       const std::shared_ptr<ui::View>& view, bool keyWindow,
                                                       bool tapToDisappear, bool portrait) {
    if (!parent || !view) return nullptr;
    auto modal = ui::create<ZVBlurModalView>();
    modal->parent_ = parent;
    modal->content_ = view;
    modal->keyWindow_ = keyWindow;
    modal->tapToDisappear_ = tapToDisappear;

    ui::Rect frame = parent->bounds();
    frame.origin = {0, 0};
    // On a phone a 568 × 320 parent gives a 320 × 568 modal; a parent already taller than wide, or
    // a pad, keeps its size.
    if (portrait && !core::isPad() && frame.width() > frame.height()) {
        std::swap(frame.size.width, frame.size.height);
    }
    modal->setFrame(frame);
    modal->setBackgroundColor(ui::Color::clear());
    modal->setOpaque(false);
    // A portrait frame may differ from the parent's shape, so it must not stretch along with the
    // parent.
    modal->setAutoresizingMask(portrait ? ui::AutoresizingNone : (ui::FlexibleWidth | ui::FlexibleHeight));
    if (portrait) modal->setClipsToBounds(true);

    modal->blur_ = ui::create<ui::BlurView>(modal->bounds());
    modal->blur_->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    modal->addSubview(modal->blur_);

    ui::Point c = modal->bounds().center();
    if (keyWindow) c.y += kKeyWindowContentDrop;
    view->setCenter(c);
    modal->addSubview(view);

    if (tapToDisappear) {
        // The modal owns the blur and the blur its recogniser, so a strong capture here would be a
        // cycle that keeps the modal alive.
        std::weak_ptr<ZVBlurModalView> weak = modal;
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
            if (g.state() != ui::kGestureRecognized) return;
            if (auto m = weak.lock()) m->hide();
        });
        // The recogniser sits on the blur, a sibling of the content, so taps on the content do not
        // close the modal.
        modal->blur_->addGestureRecognizer(tap);
    }
    return modal;
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::initWithKeyWindow(const std::shared_ptr<ui::View>& view) {
    if (gKeyWindowModalShown) return nullptr;
    return make(ui::Application::shared().keyWindow(), view, true, true, false);
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::initWithKeyWindowwithOutTapToDisappear(
    const std::shared_ptr<ui::View>& view) {
    if (gKeyWindowModalShown) return nullptr;
    return make(ui::Application::shared().keyWindow(), view, true, false, false);
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::initWithParentView(const std::shared_ptr<ui::View>& parentView,
                                                                     const std::shared_ptr<ui::View>& view) {
    return make(parentView, view, false, true, false);
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::initWithParentViewWithOutTapToDisappear(
    const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& view) {
    return make(parentView, view, false, false, false);
}

std::shared_ptr<ZVBlurModalView> ZVBlurModalView::initWithPortraitParentViewWithOutTapToDisappear(
    const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& view) {
    return make(parentView, view, false, false, true);
}

void ZVBlurModalView::show() {
    if (visible_) return;
    auto parent = parent_.lock();
    if (!parent) return;
    if (keyWindow_) {
        // Another key-window modal came up between this one's creation and now.
        if (gKeyWindowModalShown && !holdsMark_) return;
        gKeyWindowModalShown = true;
        holdsMark_ = true;
    }
    visible_ = true;
    // Outdates the completion of a hide still fading: show makes 1, hide 2, show again 3, and the
    // completion then finds 3 where it kept 2.
    ++generation_;
    parent->addSubview(shared());
    setAlpha(0);
    View::animate(kDefaultDuration, [this] { setAlpha(1); });
}

void ZVBlurModalView::hide() { hideWithDuration(kDefaultDuration, 0, ui::AnimationNone, {}); }

void ZVBlurModalView::hideWithDuration(double duration, double delay, unsigned options,
                                       std::function<void()> completion) {
    // When the modal is not visible, this returns without running the completion.
    if (!visible_) return;
    visible_ = false;
    uint64_t gen = ++generation_;
    // The strong reference keeps the modal alive through the completion, even after its parent has
    // let go of it.
    auto self = std::static_pointer_cast<ZVBlurModalView>(shared());
    View::animate(
        duration, delay, options, [this] { setAlpha(0); },
        [self, gen, completion = std::move(completion)](bool) {
            // Shown again during the fade: it stays up.
            bool gone = self->generation_ == gen;
            if (gone) {
                self->removeFromSuperview();
                self->holdsMark_ = false;
                gKeyWindowModalShown = false;
            }
            // The completion runs even if the modal was shown again; onHidden runs just when it
            // has really left.
            if (completion) completion();
            if (gone && self->onHidden) self->onHidden();
        });
}
