/*
 * Builds a strip of title buttons that scrolls sideways, with a marker under the selected one and
 * an arrow at each end. The fixed parts are made once by build, and rebuildButtons then replaces
 * the title buttons, both at creation and on reload. Each new selection goes through select, which
 * updates the button states and selected_ at once, moves the marker, and tells the delegate only
 * if its caller asked for that. Handlers kept by the notification centre and the buttons hold the
 * strip weakly, so they do not keep it alive.
 */
#include "foundation/ZVTopScrollSwitchView.h"

#include <algorithm>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Theme.h"

namespace {
constexpr const char* kThemeChange = "noti_theme_change";
}

std::shared_ptr<ZVTopScrollSwitchView> ZVTopScrollSwitchView::initTopSwithWithTitleList(
    const std::optional<std::vector<std::string>>& titles, double viewWidth, double viewHeight,
    const std::shared_ptr<ZVTopScrollSwitchDelegate>& delegate) {
    auto strip = ui::create<ZVTopScrollSwitchView>();
    strip->delegate = delegate;
    // build has to run before rebuildButtons, which uses the scroll view, the marker and the
    // arrows made there.
    strip->build(viewWidth, viewHeight);
    // A missing list is handled as an empty one: no buttons, a hidden marker and selected_ at -1.
    strip->rebuildButtons(titles.value_or(std::vector<std::string>{}));
    return strip;
}

// Removes the observer under the same raw pointer that init registered, so the centre is not left
// with a key to a destroyed strip.
ZVTopScrollSwitchView::~ZVTopScrollSwitchView() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void ZVTopScrollSwitchView::init() {
    View::init();
    // A strong pointer here would let the centre keep the strip alive, and the destructor that
    // removes the observer would not run.
    std::weak_ptr<ZVTopScrollSwitchView> weak = std::static_pointer_cast<ZVTopScrollSwitchView>(shared());
    core::NotificationCenter::defaultCenter().addObserver(this, kThemeChange, [weak](const core::Notification&) {
        if (auto s = weak.lock()) s->applyTheme();
    });
}

void ZVTopScrollSwitchView::build(double width, double height) {
    setFrame({0, 0, width, height});
    imgvBgAll = ui::create<ui::ImageView>(bounds());
    imgvBgAll->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imgvBgAll);

    // The space between the two arrows: a width of 320 gives x = 20 and a width of 280. The max
    // keeps a strip narrower than both arrows from getting a negative width.
    ui::Rect area{kArrowWidth, 0, std::max(0.0, width - 2 * kArrowWidth), height};
    imgvBgScrv = ui::create<ui::ImageView>(area);
    imgvBgScrv->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(imgvBgScrv);

    scrvSwitch = ui::create<ui::ScrollView>(area);
    scrvSwitch->setBackgroundColor(ui::Color::clear());
    scrvSwitch->showsHorizontalScrollIndicator = false;
    scrvSwitch->showsVerticalScrollIndicator = false;
    scrvSwitch->alwaysBounceVertical = false;
    scrvSwitch->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(scrvSwitch);

    // The marker lives in the scroll view, so it moves along with the titles. rebuildButtons
    // removes only what is in buttons_, so the marker survives a reload.
    imgvSelected = ui::create<ui::ImageView>();
    scrvSwitch->addSubview(imgvSelected);

    btLeftArrow = ui::create<ui::Button>(ui::Rect(0, 0, kArrowWidth, height));
    btRightArrow = ui::create<ui::Button>(ui::Rect(width - kArrowWidth, 0, kArrowWidth, height));
    btRightArrow->setAutoresizingMask(ui::FlexibleLeftMargin);
    std::weak_ptr<ZVTopScrollSwitchView> weak = std::static_pointer_cast<ZVTopScrollSwitchView>(shared());
    btLeftArrow->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->scrollByPage(-1);
        },
        ui::TouchUpInside);
    btRightArrow->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->scrollByPage(1);
        },
        ui::TouchUpInside);
    addSubview(btLeftArrow);
    addSubview(btRightArrow);
    applyTheme();
}

// Called by build, by rebuildButtons and on a theme notification. During build buttons_ is still
// empty, so the loop does nothing then.
void ZVTopScrollSwitchView::applyTheme() {
    imgvBgAll->setBackgroundColor(ui::theme::color("color_bg_1"));
    imgvSelected->setBackgroundColor(ui::theme::color("color_bg_2"));
    btLeftArrow->setImage(ui::theme::image("top_switch_arrow_left.png"));
    btRightArrow->setImage(ui::theme::image("top_switch_arrow_right.png"));
    for (auto& b : buttons_) {
        b->setTitleColor(ui::theme::color("color_title_txt_1"), ui::StateNormal);
        b->setTitleColor(ui::theme::color("color_title_txt_2"), ui::StateSelected);
    }
}

void ZVTopScrollSwitchView::rebuildButtons(const std::vector<std::string>& titles) {
    for (auto& b : buttons_) b->removeFromSuperview();
    buttons_.clear();
    titles_ = titles;
    // The old index would point at a removed button. With an empty list no select follows, and -1
    // stays as the sign of no selection.
    selected_ = -1;
    ui::Font font = ui::Font::systemFont(kTitleFontSize);
    double h = scrvSwitch->bounds().height();
    double x = 0;
    std::weak_ptr<ZVTopScrollSwitchView> weak = std::static_pointer_cast<ZVTopScrollSwitchView>(shared());
    for (size_t i = 0; i < titles_.size(); ++i) {
        // A short title still gets 60; a text measured at 70 gets 90.
        double w = std::max(kMinButtonWidth, ui::measureText(titles_[i], font).width + kButtonPadding);
        auto b = ui::create<ui::Button>(ui::Rect(x, 0, w, h));
        // The tag carries the index to onHitNameButton, which takes the base off again: the third
        // button has tag 102 and comes back as index 2.
        b->setTag(kButtonTagBase + static_cast<int>(i));
        b->setTitle(titles_[i]);
        b->titleLabel()->setFont(font);
        b->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitNameButton(static_cast<ui::Button&>(c));
            },
            ui::TouchUpInside);
        scrvSwitch->addSubview(b);
        buttons_.push_back(b);
        x += w;
    }
    // After the loop x is the sum of the button widths, which is the full width of the content.
    scrvSwitch->setContentSize({x, h});
    scrvSwitch->setContentOffset({0, 0});
    // The arrows show only when the titles do not fit: three buttons of 60 make 180, within the
    // 280 of a strip 320 wide, so both are hidden.
    bool scrolls = x > scrvSwitch->bounds().width();
    btLeftArrow->setHidden(!scrolls);
    btRightArrow->setHidden(!scrolls);
    // The new buttons have no theme colours until this call.
    applyTheme();
    imgvSelected->setHidden(buttons_.empty());
    if (!buttons_.empty()) select(0, false, false);
}

void ZVTopScrollSwitchView::reloadTopSwitchWihtTitleList(const std::vector<std::string>& titles) {
    rebuildButtons(titles);
}

void ZVTopScrollSwitchView::reloadTopSwitchWithTitleListNoTotalTab(const std::vector<std::string>& titles) {
    rebuildButtons(titles);
}

std::shared_ptr<ui::Button> ZVTopScrollSwitchView::buttonAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= buttons_.size()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

ui::Rect ZVTopScrollSwitchView::markerFrameFor(const ui::Button& button) const {
    ui::Rect f = button.frame();
    return {f.x(), f.maxY() - kMarkerHeight, f.width(), kMarkerHeight};
}

void ZVTopScrollSwitchView::setNameButtonSelectWithIndex(int index) {
    if (!buttonAt(index)) return;
    select(index, true, false);
}

void ZVTopScrollSwitchView::onHitNameButton(ui::Button& button) {
    int index = button.tag() - kButtonTagBase;
    // A tap on the title already selected ends here, so the delegate hears of changes only.
    if (index == selected_ || !buttonAt(index)) return;
    select(index, true, true);
}

void ZVTopScrollSwitchView::select(int index, bool animated, bool report) {
    auto button = buttonAt(index);
    if (!button) return;
    // Compares pointers, so exactly one button ends up selected and the previous one is cleared in
    // the same pass.
    for (auto& b : buttons_) b->setSelected(b == button);
    selected_ = index;
    ui::Rect marker = markerFrameFor(*button);
    auto self = std::static_pointer_cast<ZVTopScrollSwitchView>(shared());
    if (!animated) {
        imgvSelected->setFrame(marker);
        // The one caller without animation is rebuildButtons, which has already set the offset to
        // 0, where the first button lies, so no scroll is needed.
        return;
    }
    View::animate(
        kSelectDuration, [&] { imgvSelected->setFrame(marker); },
        [self, index, report](bool) {
            // The captured self keeps the strip alive until the animation ends, so the reference
            // passed on is valid. The delegate is held weakly and may be gone by then, hence the
            // lock.
            if (!report) return;
            if (auto d = self->delegate.lock()) d->ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*self, index);
        });
    scrvSwitch->scrollRectToVisible(button->frame(), true);
}

void ZVTopScrollSwitchView::scrollByPage(int direction) {
    double page = scrvSwitch->bounds().width();
    ui::Point off = scrvSwitch->contentOffset();
    // With a page of 280 and content of 540 the furthest offset is 260: the right arrow goes from
    // 0 to 260, not 280, and the left arrow then returns to 0, not -20. The max also keeps the
    // upper bound of the clamp from falling below the lower one when the content is narrower than
    // the page.
    double maxX = std::max(0.0, scrvSwitch->contentSize().width - page);
    off.x = std::clamp(off.x + direction * page, 0.0, maxX);
    scrvSwitch->setContentOffset(off, true);
}
