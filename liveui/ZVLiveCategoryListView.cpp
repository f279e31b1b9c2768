/*
 * Builds a horizontal strip of category buttons between two arrow labels, with an "all channels"
 * entry in front. Buttons and categories are matched by a tag made from the category id, not by
 * position. A press reports the matching category to the delegate and then moves the highlight.
 */
#include "liveui/ZVLiveCategoryListView.h"

#include "live/ZVLiveUtil.h"
#include "liveui/LiveUiTheme.h"
#include "platform/core/Text.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"

// Null entries in the list are dropped. The "all" entry goes in first, so even an empty list gives
// a bar with one button.
std::shared_ptr<ZVLiveCategoryListView> ZVLiveCategoryListView::initWithLiveCategoryList(
    const std::vector<ZVLiveCategoryPtr>& list, double width, double height) {
    auto bar = ui::create<ZVLiveCategoryListView>(ui::Rect(0, 0, width, height));
    auto all = std::make_shared<ZVLiveCategory>();
    all->categoryID = ZVLiveUtil::kAllChannelsCategoryId;
    all->categoryName = ui::localized("全部");
    all->imageUrl = "";
    bar->arrCategorys.push_back(all);
    for (const auto& c : list)
        if (c) bar->arrCategorys.push_back(c);
    bar->build();
    return bar;
}

// An id of "12" gives tag 12, while a missing or non-numeric id gives 0. Ids must be distinct
// numbers for a press to pick out a single category.
int ZVLiveCategoryListView::tagOf(const ZVLiveCategory& c) {
    return static_cast<int>(core::text::parseInteger(c.categoryID.value_or("")).value_or(0));
}

void ZVLiveCategoryListView::build() {
    ui::Size s = bounds().size;
    auto bg = ui::create<ui::ImageView>(bounds());
    bg->setImage(liveui::image("上面导航黑底.png"));
    addSubview(bg);
    for (auto [text, x] : {std::pair{"<", 0.0}, std::pair{">", s.width - 35}}) {
        auto l = ui::create<ui::Label>(ui::Rect(x, 0, 35, s.height - 5));
        l->setText(text);
        l->setTextColor(ui::Color::whiteColor());
        l->setFont(ui::Font::systemFont(22));
        l->setTextAlignment(ui::TextAlignment::Center);
        addSubview(l);
    }
    // The strip leaves 35 points free on both sides for the arrows, so a 320-point bar scrolls
    // within 250.
    scrvCategory = ui::create<ui::ScrollView>(ui::Rect(35, 0, s.width - 70, s.height));
    scrvCategory->showsHorizontalScrollIndicator = false;
    addSubview(scrvCategory);
    double x = 0;
    for (const auto& c : arrCategorys) {
        std::string name = c->categoryName.value_or("");
        double w = ui::measureText(name, ui::Font::systemFont(14), ui::Size(1000, 200)).width + 40;
        auto b = ui::create<ui::Button>(ui::Rect(x, 3.25, w, s.height - 6.5));
        b->setTitle(name);
        b->setTitleColor(ui::Color::whiteColor());
        b->setBackgroundImage(liveui::image("上面导航选中后背景图小条.png"), ui::StateSelected);
        b->setTitleColor(ui::Color::rgb255(198, 160, 11), ui::StateSelected);
        b->titleLabel()->setFont(ui::Font::withName("Helvetica-Bold", 18));
        b->setCornerRadius(8);
        b->setClipsToBounds(true);
        b->setTag(tagOf(*c));
        b->addTarget(
            this, [this](ui::Control& sender) { onHitCategoryButton(static_cast<ui::Button&>(sender)); },
            ui::TouchUpInside);
        scrvCategory->addSubview(b);
        arrButtons.push_back(b);
        x += w;
    }
    scrvCategory->setContentSize(ui::Size(x, s.height));
    // Highlights "all" from the start. The caller has no bar yet on which to set the delegate, so
    // nobody is notified.
    if (!arrButtons.empty()) onHitCategoryButton(*arrButtons.front());
}

void ZVLiveCategoryListView::onHitCategoryButton(ui::Button& button) {
    if (auto d = delegateCategoryView.lock())
        for (const auto& c : arrCategorys)
            if (tagOf(*c) == button.tag()) d->onHitCategoryListViewButton(c);
    // Runs without a delegate too, so the highlight follows the press either way.
    for (const auto& b : arrButtons) b->setSelected(b->tag() == button.tag());
}
