/*
 * Builds a page of category buttons over a four-column grid of channel tiles and passes hits on
 * both to delegateIconMode. init has to run first, because it creates the front category and the
 * two scroll views that the refresh methods fill. Each refresh drops the old buttons or tiles and
 * builds new ones, and a category refresh ends by selecting the first button. Channels are not
 * filtered here: the delegate hears which category was hit, and the list given to
 * refreshChannelIconList is shown as it comes.
 */
#include "remoteui/ZVRemoteIconModeView.h"

#include "platform/core/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Theme.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::ImagePtr bundleImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

const ui::Color kGrey = ui::Color::rgb255(68, 68, 68);

// A category id as the button tag: its integer value, 0 when it has none.
int tagOf(const ZVLiveCategoryPtr& category) {
    // A missing category or id gives 0, so such categories share one tag and are treated as the
    // same one in onHitCategoryButton. The built-in category's "-1" gives -1, which keeps it apart
    // from them.
    return category && category->categoryID ? static_cast<int>(core::text::integerValue(*category->categoryID)) : 0;
}

}  // namespace

// The frames are worked out once from the bounds at this moment, so the view needs its final size
// before init runs.
void ZVRemoteIconModeView::init() {
    ui::View::init();
    const double W = bounds().width(), H = bounds().height();
    setBackgroundColor(kGrey);
    // This entry must exist and stay in front, since refreshCategoryListView reads front() without
    // checking for an empty list.
    auto all = std::make_shared<ZVLiveCategory>();
    all->categoryName = ui::localized("全部");
    all->categoryID = "-1";
    all->imageUrl = "";
    arrCategorys_ = {all};

    auto header = ui::create<ui::ImageView>(ui::Rect(0, 0, W, kHeaderHeight));
    header->setImage(bundleImage("图标-分类-背景.png"));
    // The category buttons sit inside this image view, so it has to accept touches for them to be
    // reached.
    header->setUserInteractionEnabled(true);
    addSubview(header);
    // The arrows are plain labels without an action. They take 35 at each end, so a view 320 wide
    // leaves 250 for the scrolling buttons between them.
    auto arrow = [&](const char* text, double x) {
        auto label = ui::create<ui::Label>(ui::Rect(x, 0, kArrowWidth, kHeaderHeight));
        label->setText(text);
        label->setTextColor(ui::Color::white(1));
        label->setFont(ui::Font::systemFont(22));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        header->addSubview(label);
    };
    arrow("<", 0);
    arrow(">", W - kArrowWidth);
    scrvCategory_ = ui::create<ui::ScrollView>(ui::Rect(kArrowWidth, 0, W - 2 * kArrowWidth, kHeaderHeight));
    scrvCategory_->showsHorizontalScrollIndicator = false;
    scrvCategory_->setBackgroundColor(ui::Color::clear());
    header->addSubview(scrvCategory_);
    // The inset comes off both sides: a view of 320 by 480 gives an area of 308 by 426, starting
    // at (6, 48).
    scrvChannel_ = ui::create<ui::ScrollView>(
        ui::Rect(kInset, kHeaderHeight + kInset, W - 2 * kInset, H - kHeaderHeight - 2 * kInset));
    scrvChannel_->showsHorizontalScrollIndicator = false;
    scrvChannel_->setBackgroundColor(kGrey);
    addSubview(scrvChannel_);
}

void ZVRemoteIconModeView::refreshCategoryListView(const std::vector<ZVLiveCategoryPtr>& categories) {
    // Only the front entry survives, so refreshes replace each other instead of adding up: {A, B}
    // gives {all, A, B}, and {C} after it gives {all, C}.
    std::vector<ZVLiveCategoryPtr> kept{arrCategorys_.front()};
    kept.insert(kept.end(), categories.begin(), categories.end());
    arrCategorys_ = std::move(kept);
    // The loop runs over a copy because each removal changes the subview list.
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(scrvCategory_->subviews())) v->removeFromSuperview();
    // The view owns the buttons and they hold these callbacks, so a strong pointer here would keep
    // the view alive through its own children.
    std::weak_ptr<ZVRemoteIconModeView> weak = std::static_pointer_cast<ZVRemoteIconModeView>(shared());
    double x = 0;
    std::shared_ptr<ui::Button> first;
    for (const auto& category : arrCategorys_) {
        // A null or unnamed category still gets a button, with an empty title, so the buttons
        // match arrCategorys_ one for one.
        const std::string name = category && category->categoryName ? *category->categoryName : "";
        // A name that measures 30 gives a button 70 wide, and the next button starts right at its
        // end.
        const double width = ui::measureText(name, ui::Font::systemFont(14)).width + kButtonPadding;
        auto button = ui::create<ui::Button>(ui::Rect(x, kButtonTop, width, kHeaderHeight - 2 * kButtonTop));
        button->setTitle(name);
        button->setTitleColor(ui::Color::white(1));
        button->setTitleColor(ui::Color::rgb255(198, 160, 11), ui::StateSelected);
        button->setBackgroundImage(bundleImage("图标-分类-选中.png"), ui::StateSelected);
        button->titleLabel()->setFont(ui::Font::withName("Helvetica-Bold", 18));
        button->setCornerRadius(8);
        button->setTag(tagOf(category));
        button->addTarget(
            this,
            [weak](ui::Control& b) {
                if (auto s = weak.lock()) s->onHitCategoryButton(static_cast<ui::Button&>(b));
            },
            ui::TouchUpInside);
        scrvCategory_->addSubview(button);
        if (!first) first = button;
        x += width;
    }
    scrvCategory_->setContentSize({x, kHeaderHeight});
    // Goes the same way as a finger's hit, so every refresh also tells the delegate about the
    // front category. It comes last because the highlight is set on the buttons already in the
    // scroll view.
    if (first) onHitCategoryButton(*first);
}

// Picks the buttons out by type, in the order in which they were added, and leaves any other
// subview out.
std::vector<std::shared_ptr<ui::Button>> ZVRemoteIconModeView::categoryButtons() const {
    std::vector<std::shared_ptr<ui::Button>> out;
    for (const auto& v : scrvCategory_->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
    return out;
}

// Matches by tag and not by position: two categories with the same id number are both reported,
// and both their buttons light up. The highlight changes even when the delegate is gone.
void ZVRemoteIconModeView::onHitCategoryButton(ui::Button& button) {
    const int tag = button.tag();
    if (auto d = delegateIconMode.lock())
        for (const auto& category : arrCategorys_)
            if (tagOf(category) == tag) d->onHitLiveCategoryButton(category);
    for (const auto& b : categoryButtons()) b->setSelected(b->tag() == tag);
}

void ZVRemoteIconModeView::refreshChannelIconList(const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels) {
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(scrvChannel_->subviews())) v->removeFromSuperview();
    std::weak_ptr<ZVRemoteIconModeView> weak = std::static_pointer_cast<ZVRemoteIconModeView>(shared());
    int n = 0;
    for (const auto& c : channels) {
        // Entries without a channel take no cell, because n counts only the tiles that are made.
        if (!c || !c->liveInfo) continue;
        // Fills row by row, with integer division for the row: n = 5 is column 1 of row 1, so the
        // tile is at (80, 80).
        const double x = (n % 4) * ZVRemoteIconModeAtomView::kSize, y = (n / 4) * ZVRemoteIconModeAtomView::kSize;
        auto tile = ui::create<ZVRemoteIconModeAtomView>(ui::Rect(x, y, 80, 80));
        tile->curLiveInfoAndEpg = c;
        tile->labChannelName()->setText(c->liveInfo->channelName.value_or(""));
        tile->setImageWithLiveImageUrl(c->liveInfo->imageUrl.value_or(""));
        // Used for a lift inside and outside the tile, so a finger that slides off still picks the
        // channel and the pressed background is taken back.
        auto lifted = [weak](ui::Control& t) {
            if (auto s = weak.lock()) s->onHitChannelIcon(static_cast<ZVRemoteIconModeAtomView&>(t));
        };
        tile->addTarget(this, lifted, ui::TouchUpInside);
        tile->addTarget(this, lifted, ui::TouchUpOutside);
        tile->addTarget(
            this,
            [weak](ui::Control& t) {
                if (auto s = weak.lock()) s->beginHitChannelIcon(static_cast<ZVRemoteIconModeAtomView&>(t));
            },
            ui::TouchDown);
        scrvChannel_->addSubview(tile);
        ++n;
    }
    // Integer division rounds up to whole rows: 5 tiles give 8 / 4 = 2 rows and a height of 160,
    // and no tiles give 0.
    const double rows = (n + 3) / 4;
    scrvChannel_->setContentSize({scrvChannel_->bounds().width(), rows * ZVRemoteIconModeAtomView::kSize});
}

std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> ZVRemoteIconModeView::tiles() const {
    std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> out;
    for (const auto& v : scrvChannel_->subviews())
        if (auto t = std::dynamic_pointer_cast<ZVRemoteIconModeAtomView>(v)) out.push_back(t);
    return out;
}

// Reports the channel first and then puts the normal background back. If the image can't be had,
// the background stays as it is.
void ZVRemoteIconModeView::onHitChannelIcon(ZVRemoteIconModeAtomView& tile) {
    if (auto d = delegateIconMode.lock()) d->onHitLiveIconInIconMode(tile.curLiveInfoAndEpg);
    if (auto pattern = bundleImage("图标-台标-常态.png")) tile.setBackgroundColor(ui::Color::patternImage(pattern));
}

// Runs when the finger goes down. The pressed pattern stays until onHitChannelIcon replaces it at
// the lift.
void ZVRemoteIconModeView::beginHitChannelIcon(ZVRemoteIconModeAtomView& tile) {
    if (auto pattern = bundleImage("图标-台标-选中.png")) tile.setBackgroundColor(ui::Color::patternImage(pattern));
}
