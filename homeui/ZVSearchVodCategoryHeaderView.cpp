/*
 * Builds a horizontally scrolling strip of category tabs between two arrow labels and reports the
 * chosen category to a delegate. The factory puts an "all" entry in front of the given categories
 * and then has the view lay out one button for each entry. A button's tag is its index in the
 * category list, and the tap handler uses it both to find the category and to move the highlight.
 * The list and the buttons must therefore keep the same order.
 */
#include "homeui/ZVSearchVodCategoryHeaderView.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/UIImage+ZVThemeManager.h"

// The categories pointer may be null, and null entries are skipped so that later code can use each
// entry unchecked. The list must be stored before init() runs, because init() builds the tabs from
// it.
std::shared_ptr<ZVSearchVodCategoryHeaderView> ZVSearchVodCategoryHeaderView::initWithVodCategoryList(
    const std::vector<ZVSearchCategoryPtr>* categories, double width, double height) {
    // The tabs are known before the view builds them, so the view is made in two steps.
    auto all = std::make_shared<ZVSearchCategory>();
    all->subName = "全部";
    // The search screen treats subId "0" as no filter, so this value has to match there.
    all->subId = "0";
    std::vector<ZVSearchCategoryPtr> list{all};
    if (categories)
        for (const auto& c : *categories)
            if (c) list.push_back(c);
    // The view must already belong to a shared_ptr when init() runs, since init() calls
    // shared_from_this().
    auto view = std::shared_ptr<ZVSearchVodCategoryHeaderView>(
        new ZVSearchVodCategoryHeaderView(ui::Rect(0, 0, width, height)));
    view->arrCategorys_ = std::move(list);
    view->init();
    return view;
}

void ZVSearchVodCategoryHeaderView::init() {
    ui::View::init();
    if (arrCategorys_.empty()) return;
    const double w = bounds().size.width, h = bounds().size.height;
    auto background = ui::create<ui::ImageView>(bounds());
    background->setImage(UIImage_ZVThemeManager::ZVimageNamed("上面导航黑底.png"));
    addSubview(background);
    auto arrow = [&](const char* text, double x) {
        auto label = ui::create<ui::Label>(ui::Rect(x, 0, kArrowWidth, h - 5));
        label->setText(text);
        label->setFont(ui::Font::systemFont(22));
        label->setTextColor(ui::Color::whiteColor());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        addSubview(label);
    };
    arrow("<", 0);
    arrow(">", w - kArrowWidth);
    scrvCategory_ = ui::create<ui::ScrollView>(ui::Rect(kArrowWidth, 0, w - 2 * kArrowWidth, h));
    scrvCategory_->showsHorizontalScrollIndicator = false;
    addSubview(scrvCategory_);

    // The view owns the buttons and they own their handlers, so a strong pointer in a handler
    // would form a cycle and keep the view alive.
    std::weak_ptr<ZVSearchVodCategoryHeaderView> weak =
        std::static_pointer_cast<ZVSearchVodCategoryHeaderView>(shared_from_this());
    double x = 0;
    const double buttonHeight = scrvCategory_->bounds().size.height - 6.5;
    for (size_t i = 0; i < arrCategorys_.size(); ++i) {
        const std::string& name = arrCategorys_[i]->subName;
        const double width =
            ui::measureText(name, ui::Font::systemFont(14), ui::Size{1000, 200}, ui::LineBreakMode::CharWrap).width +
            40;
        auto button = ui::create<ui::Button>(ui::Rect(x, 3.25, width, buttonHeight));
        button->setTitle(name);
        button->titleLabel()->setFont(ui::Font::withName("Helvetica-Bold", 18));
        button->setTitleColor(ui::Color::whiteColor());
        button->setBackgroundImage(UIImage_ZVThemeManager::ZVimageNamed("上面导航选中后背景图小条.png"),
                                   ui::StateSelected);
        button->setTitleColor(ui::Color::rgb255(198, 160, 11), ui::StateSelected);
        button->setCornerRadius(8);
        button->setMasksToBounds(true);
        // The tag is the index that onHitCategoryButton looks up in arrCategorys_.
        button->setTag(static_cast<int>(i));
        button->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto self = weak.lock()) self->onHitCategoryButton(static_cast<const ui::Button&>(sender));
            },
            ui::TouchUpInside);
        scrvCategory_->addSubview(button);
        arrButtons_.push_back(button);
        // Tabs sit edge to edge, so after the loop x is also the total width for the content size.
        x += width;
    }
    scrvCategory_->setContentSize(ui::Size{x, h});
    // Selects the first tab through the tap path. In the factory no delegate is attached yet, so
    // nothing is reported.
    if (!arrButtons_.empty()) onHitCategoryButton(*arrButtons_.front());
}

// The delegate is told before the highlight moves, and tapping the tab already selected reports it
// again. A tag outside the list reports nothing. Comparing every button with the tag leaves just
// the tapped one selected.
void ZVSearchVodCategoryHeaderView::onHitCategoryButton(const ui::Button& button) {
    const int tag = button.tag();
    if (tag >= 0 && static_cast<size_t>(tag) < arrCategorys_.size())
        if (auto d = delegateVodCategoryView.lock())
            d->onHitVodCategoryListViewButton(arrCategorys_[static_cast<size_t>(tag)]);
    for (const auto& b : arrButtons_) b->setSelected(b->tag() == tag);
}
