/*
 * Shows one HUD at a time over the key window, either a spinner that stays or a tick or cross that
 * leaves by itself. The show calls all go through present(), which drops the current HUD before it
 * builds the next. The HUD's completion block clears the held state once it has gone. That block
 * holds a raw pointer to this object, so it is removed wherever the HUD or the object is given up
 * first.
 */
#include "foundation/ZVProgressHud.h"

#include <cairo.h>

#include <cmath>

#include "platform/ui/Window.h"

namespace {

// Returned by reference so that the reset can empty the same slot that sharedSingleton() fills on
// demand.
std::shared_ptr<ZVProgressHud>& instance() {
    static std::shared_ptr<ZVProgressHud> shared;
    return shared;
}

// A white tick or cross, drawn so the notice needs no image files.
class StatusIcon : public ui::View {
public:
    explicit StatusIcon(bool success) : View(ui::Rect(0, 0, 28, 28)), success_(success) {
        setBackgroundColor(ui::Color::clear());
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "ZVProgressHudIcon"; }
    std::string describe() const override { return success_ ? "success" : "error"; }
    void draw(void* ctx, const ui::Rect&) const override {
        auto* cr = static_cast<cairo_t*>(ctx);
        double w = bounds().width(), h = bounds().height();
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        if (success_) {
            // Points are fractions of the bounds. At 28 by 28 the tick runs from (4.2, 15.4)
            // through (11.8, 22.4) to (24.6, 6.2).
            cairo_move_to(cr, w * 0.15, h * 0.55);
            cairo_line_to(cr, w * 0.42, h * 0.8);
            cairo_line_to(cr, w * 0.88, h * 0.22);
        } else {
            cairo_move_to(cr, w * 0.2, h * 0.2);
            cairo_line_to(cr, w * 0.8, h * 0.8);
            cairo_move_to(cr, w * 0.8, h * 0.2);
            cairo_line_to(cr, w * 0.2, h * 0.8);
        }
        cairo_stroke(cr);
    }

private:
    bool success_;
};

}  // namespace

std::shared_ptr<ZVProgressHud> ZVProgressHud::sharedSingleton() {
    auto& s = instance();
    if (!s) s = std::make_shared<ZVProgressHud>();
    return s;
}

void ZVProgressHud::resetSharedSingleton() {
    auto& s = instance();
    if (s && s->hud_) {
        // Cleared before removal, so the HUD cannot call back into an object about to be released.
        s->hud_->completionBlock = nullptr;
        s->hud_->removeFromSuperview();
    }
    s.reset();
}

ZVProgressHud::~ZVProgressHud() {
    // The view may outlive this object while its fade runs.
    if (hud_) hud_->completionBlock = nullptr;
}

void ZVProgressHud::present(Kind kind, const std::string& status, std::optional<double> duration) {
    auto host = ui::Application::shared().keyWindow();
    if (hud_) {
        // The old one goes at once; its pending timer dies with it.
        hud_->completionBlock = nullptr;
        hud_->hide(false);
        hud_->removeFromSuperview();
        hud_.reset();
    }
    kind_ = Kind::None;
    // Without a key window nothing is shown, but the previous HUD is already gone and the kind is
    // None.
    if (!host) return;
    auto hud = ZVHudView::initWithView(host);
    hud->removeFromSuperViewOnHide = true;
    hud->setMargin(15);
    hud->setLabelText(status);
    hud->setLabelFont(ui::Font::boldSystemFont(15));
    if (kind == Kind::Progress) {
        hud->setMode(ZVHudView::Mode::Indeterminate);
    } else {
        hud->setCustomView(ui::create<StatusIcon>(kind == Kind::Success));
        hud->setMode(ZVHudView::Mode::CustomView);
        // A notice blocks nothing: a touch goes to the screen under it.
        hud->setUserInteractionEnabled(false);
    }
    // The HUD owns the block, so a strong pointer in it would keep the HUD alive for ever.
    std::weak_ptr<ZVHudView> weakHud = hud;
    hud->completionBlock = [this, weakHud] {
        // Only the HUD still held clears the state; a replaced one says nothing.
        if (hud_ && hud_ == weakHud.lock()) {
            hud_.reset();
            kind_ = Kind::None;
        }
    };
    host->addSubview(hud);
    hud->show(true);
    // A negative duration sets no timer: with -1 the notice stays until dismiss() or the next
    // present(). Progress ignores the duration altogether.
    if (kind != Kind::Progress && duration.value_or(kDefaultDuration) >= 0)
        hud->hide(true, duration.value_or(kDefaultDuration));
    hud_ = hud;
    kind_ = kind;
}

void ZVProgressHud::showWithStatus(const std::string& status) { present(Kind::Progress, status, std::nullopt); }

void ZVProgressHud::showSuccessWithStatus(const std::string& status, std::optional<double> duration) {
    present(Kind::Success, status, duration);
}

void ZVProgressHud::showErrorWithStatus(const std::string& status, std::optional<double> duration) {
    present(Kind::Error, status, duration);
}

void ZVProgressHud::dismiss() {
    // The HUD stays held here; its completion block lets go of it.
    if (hud_) hud_->hide(true);
}

bool ZVProgressHud::isVisible() const { return hud_ && hud_->isShowing(); }

ZVProgressHud::Kind ZVProgressHud::kind() const { return isVisible() ? kind_ : Kind::None; }

// Does not ask isVisible(), so the text stays readable for as long as the HUD is held.
std::string ZVProgressHud::status() const { return hud_ ? hud_->labelText() : std::string(); }
