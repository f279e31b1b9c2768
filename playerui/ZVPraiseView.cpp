/*
 * Builds a prompt with a title, a second line and two stacked buttons, and passes the user's
 * choice to a delegate. init() makes all the subviews from the width the view has at that moment,
 * so the frame must be set beforehand. A tap runs from the button's closure through
 * onHitBtnPraise() or onHitBtnRefuse() to the delegate; neither hides the prompt, which is left to
 * the delegate.
 */
#include "playerui/ZVPraiseView.h"

#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

// Text that does not parse as a colour gives white.
ui::Color hex(const char* text) { return ui::Color::fromHex(text).value_or(ui::Color::whiteColor()); }

}  // namespace

void ZVPraiseView::init() {
    ui::View::init();
    const bool pad = padIdiom();
    const double w = frame().width();
    setBackgroundColor(ui::Color::white(0, 0.75));
    setCornerRadius(8);

    titleLabel = ui::create<ui::Label>(pad ? ui::Rect{0, 30, w, 30} : ui::Rect{0, 10, w, 20});
    titleLabel->setFont(ui::Font::boldSystemFont(pad ? 18 : 14));
    titleLabel->setText(ui::localized("如果您喜欢，请点个赞吧!"));
    titleLabel->setTextColor(hex("FFFFFF"));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    addSubview(titleLabel);
    // Each item hangs from the bottom of the one above. On the pad the title ends at 60, the
    // number line at 110, and the buttons span 130 to 180 and 200 to 250; on the phone the last
    // button ends at 160.
    const double top = titleLabel->frame().maxY();
    labNumber = ui::create<ui::Label>(pad ? ui::Rect{0, top + 20, w, 30} : ui::Rect{0, top + 10, w, 20});
    labNumber->setFont(ui::Font::boldSystemFont(pad ? 16 : 12));
    labNumber->setTextColor(hex("aaaaaa"));
    labNumber->setTextAlignment(ui::TextAlignment::Center);
    addSubview(labNumber);

    // The view owns the buttons and they hold these closures, so a strong reference here would
    // keep the view alive for good.
    std::weak_ptr<ZVPraiseView> weak = std::static_pointer_cast<ZVPraiseView>(shared());
    auto make = [&](double y, const char* background, const char* title, const char* icon,
                    void (ZVPraiseView::*op)(ui::Button&)) {
        const double inset = pad ? 50 : 35;
        auto b = ui::create<ui::Button>(ui::Rect{inset, y, w - 2 * inset, pad ? 50.0 : 30.0});
        b->setBackgroundColor(hex(background));
        b->setTitle(ui::localized(title), ui::StateNormal);
        b->setTitleColor(ui::Color::whiteColor(), ui::StateNormal);
        b->titleLabel()->setFont(ui::Font::systemFont(pad ? 16 : 14));
        b->setCornerRadius(5);
        b->setImage(image(icon), ui::StateNormal);
        // The negative insets move the icon left and the title right, which opens a gap between
        // them.
        b->setImageEdgeInsets({0, -20, 0, 0});
        b->setTitleEdgeInsets({0, 0, 0, -10});
        b->addTarget(
            this,
            [weak, op](ui::Control& sender) {
                // The cast holds because this closure is added only to the ui::Button made above.
                if (auto self = weak.lock()) ((*self).*op)(static_cast<ui::Button&>(sender));
            },
            ui::TouchUpInside);
        addSubview(b);
        return b;
    };
    btnPraise = make(labNumber->frame().maxY() + 20, "FF9A09", "影片不错",
                     pad ? "pad_icon_praise" : "phone_icon_praise", &ZVPraiseView::onHitBtnPraise);
    btnRefuse = make(btnPraise->frame().maxY() + 20, "777777", "残忍拒绝",
                     pad ? "pad_icon_refuse" : "phone_icon_refuse", &ZVPraiseView::onHitBtnRefuse);
}

void ZVPraiseView::onHitBtnPraise(ui::Button&) {
    if (auto d = delegate.lock()) d->onHitPraiseInPraiseView();
}

void ZVPraiseView::onHitBtnRefuse(ui::Button&) {
    if (auto d = delegate.lock()) d->onHitRefuseInPraiseView();
}
