/*
 * Puts ZVHudView notices on a host view and keeps the current spinner or key-window toast in hud_.
 * Those held kinds drop the previous one, build the next through makeHud and register it through
 * hold, whose completion block empties hud_ once the view has finished hiding. Offset notices skip
 * hold, so hideHudNotify cannot reach them and they end by their own timer.
 */
#include "foundation/ZVHudNotify.h"

#include "platform/ui/Window.h"

namespace {
std::shared_ptr<ZVHudNotify>& instance() {
    static std::shared_ptr<ZVHudNotify> shared;
    return shared;
}
std::shared_ptr<ui::View> keyWindow() { return ui::Application::shared().keyWindow(); }
}  // namespace

std::shared_ptr<ZVHudNotify> ZVHudNotify::sharedSingleton() {
    auto& s = instance();
    if (!s) s = std::make_shared<ZVHudNotify>();
    return s;
}

void ZVHudNotify::resetSharedSingleton() {
    auto& s = instance();
    if (s && s->hud_) {
        s->hud_->completionBlock = nullptr;
        s->hud_->removeFromSuperview();
    }
    s.reset();
}

std::shared_ptr<ZVHudView> ZVHudNotify::makeHud(const std::shared_ptr<ui::View>& host, ZVHudView::Mode mode,
                                                const std::string& text, double offsetY) {
    auto hud = ZVHudView::initWithView(host);
    hud->setMode(mode);
    hud->setLabelText(text);
    hud->setMargin(kMargin);
    hud->setYOffset(static_cast<float>(offsetY));
    hud->removeFromSuperViewOnHide = true;
    host->addSubview(hud);
    hud->show(true);
    return hud;
}

ZVHudNotify::~ZVHudNotify() {
    // The view may outlive this object while its fade runs.
    if (hud_) hud_->completionBlock = nullptr;
}

void ZVHudNotify::dropHeld() {
    if (!hud_) return;
    // hide(false) finishes within the call, so a showing view has left its host before the next
    // one is built. One that is already fading ignores the call and completes its fade.
    auto old = std::move(hud_);
    hud_.reset();
    old->completionBlock = nullptr;
    old->hide(false);
}

void ZVHudNotify::hold(std::shared_ptr<ZVHudView> hud) {
    // The block is stored in the HUD itself, so a strong pointer here would be a cycle that keeps
    // the view alive. The comparison stops an older view from clearing a newer one.
    std::weak_ptr<ZVHudView> weak = hud;
    hud->completionBlock = [this, weak] {
        if (hud_ && hud_ == weak.lock()) hud_.reset();
    };
    hud_ = std::move(hud);
}

void ZVHudNotify::showStrMesgWithJuHua(const std::string& text) { showStrMesgWithJuHuaInView(text, keyWindow(), 0); }

void ZVHudNotify::showStrMesgWithJuHuaInView(const std::string& text, const std::shared_ptr<ui::View>& viewForShow,
                                             double offsetY) {
    if (!viewForShow) return;
    dropHeld();
    hold(makeHud(viewForShow, ZVHudView::Mode::Indeterminate, text, offsetY));
}

void ZVHudNotify::showStrMesgInTimes(const std::string& text, double delay) {
    auto host = keyWindow();
    if (!host) return;
    dropHeld();
    auto hud = makeHud(host, ZVHudView::Mode::Text, text, 0);
    hold(hud);
    hud->hide(true, delay);
}

void ZVHudNotify::showStrMesgInTimesWithOffsetYWithView(const std::string& text, double delay, float offsetY,
                                                        const std::shared_ptr<ui::View>& viewForShow) {
    if (!viewForShow) return;
    auto hud = makeHud(viewForShow, ZVHudView::Mode::Text, text, offsetY);
    hud->hide(true, delay);
}

void ZVHudNotify::hideHudNotify() {
    if (!hud_) return;
    auto hud = std::move(hud_);
    // currentHud is null from here on, while the view is still fading; the fade's own completion
    // handler keeps the view alive.
    hud_.reset();
    hud->completionBlock = nullptr;
    hud->hide(true);
}
