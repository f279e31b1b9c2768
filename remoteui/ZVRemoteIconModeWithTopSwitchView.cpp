/*
 * Shows the channels on one page per category, side by side in a paging scroll view, and keeps the
 * strip of category names in step with it. A hit on a name scrolls to the page of the same index,
 * and a finished swipe tells the strip which page is showing. Both lists are kept, so categories
 * that come after the channels rebuild the pages from the held channels. init creates the strip
 * and the scroll view and has to run before the refresh methods and the scroll callbacks.
 */
#include "remoteui/ZVRemoteIconModeWithTopSwitchView.h"

#include <algorithm>
#include <cmath>

#include "platform/core/RunLoop.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

ui::Color themeColor(const char* name) { return UIColor_ZVThemeManager::colorwithZVDefine(name); }
ui::ImagePtr themeImage(const char* name) { return UIImage_ZVThemeManager::ZVimageNamed(name); }

// A channel can list several category ids and then gets a tile on each of those pages. The id "-1"
// has no special meaning here: it matches only channels that list it themselves. Anything missing
// on either side counts as no match.
bool listsCategory(const ZVLiveInfoWithCurrentEpgPtr& c, const ZVLiveCategoryPtr& category) {
    if (!c || !c->liveInfo || !c->liveInfo->arrChannelType || !category || !category->categoryID) return false;
    const auto& types = *c->liveInfo->arrChannelType;
    return std::find(types.begin(), types.end(), *category->categoryID) != types.end();
}

}  // namespace

void ZVRemoteIconModeWithTopSwitchView::init() {
    ui::View::init();
    const double W = bounds().width(), H = bounds().height();
    // Stands in only until the first non-empty refreshCategoryListView, which replaces the whole
    // list, so a caller that wants such a page has to include the category.
    auto all = std::make_shared<ZVLiveCategory>();
    all->categoryName = ui::localized("全部");
    all->categoryID = "-1";
    all->imageUrl = "";
    arrCategorys_ = {all};

    auto me = std::static_pointer_cast<ZVRemoteIconModeWithTopSwitchView>(shared());
    // The strip starts without names and gets them from reloadTopSwitchWihtTitleList when the
    // categories arrive.
    viewCategory_ = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{}, W, kViewCategoryHeight, std::static_pointer_cast<ZVTopScrollSwitchDelegate>(me));
    addSubview(viewCategory_);
    scrvChannelIcon_ = ui::create<ZVHitFirstUIScrollView>(ui::Rect(0, kViewCategoryHeight, W, H - kViewCategoryHeight));
    scrvChannelIcon_->pagingEnabled = true;
    scrvChannelIcon_->bounces = true;
    scrvChannelIcon_->showsHorizontalScrollIndicator = false;
    scrvChannelIcon_->showsVerticalScrollIndicator = false;
    // The scroll callbacks check this tag, so that only the paging view can move the strip or lock
    // the pages.
    scrvChannelIcon_->setTag(kPagingTag);
    scrvChannelIcon_->delegate = std::static_pointer_cast<ui::ScrollViewDelegate>(me);
    addSubview(scrvChannelIcon_);
    // Comes last because it colours the strip and the scroll view created above without checking
    // that they exist.
    setIconModeViewImageAndColor();
}

// Looks the theme up on each call, so it can be called again after a theme change. The split lines
// are not touched here; they take their images when the pages are built.
void ZVRemoteIconModeWithTopSwitchView::setIconModeViewImageAndColor() {
    if (viewCategory_->imgvBgAll) viewCategory_->imgvBgAll->setBackgroundColor(themeColor("bgcolor_7"));
    if (viewCategory_->imgvBgScrv)
        if (auto img = themeImage("live_bg_classification_b.png"))
            viewCategory_->imgvBgScrv->setImage(img->resizable({0, 6, 0, 6}));
    if (viewCategory_->imgvSelected) viewCategory_->imgvSelected->setBackgroundColor(themeColor("textcolor_8"));
    scrvChannelIcon_->setBackgroundColor(themeColor("remote_bgcolor_1"));
    setBackgroundColor(themeColor("remote_bgcolor_1"));
}

void ZVRemoteIconModeWithTopSwitchView::refreshCategoryListView(const std::vector<ZVLiveCategoryPtr>& categories) {
    // An empty list is ignored, which leaves the current strip and pages in place.
    if (arrCategorys_.empty() || categories.empty()) return;
    arrCategorys_ = categories;
    std::vector<std::string> names;
    // A null or unnamed category still adds an empty name, because the strip's index has to be the
    // index of the page too.
    for (const auto& c : arrCategorys_) names.push_back(c && c->categoryName ? *c->categoryName : "");
    viewCategory_->reloadTopSwitchWihtTitleList(names);
    // The pages depend on both lists. Without channels nothing is built yet, and
    // refreshAllChannelIconList does it when they come.
    if (!arrLiveInfoList_.empty()) refreshAllChannelIconList(arrLiveInfoList_);
}

void ZVRemoteIconModeWithTopSwitchView::refreshAllChannelIconList(
    const std::vector<ZVLiveInfoWithCurrentEpgPtr>& channels) {
    // A copy: the caller's list may change after it is handed over.
    const std::vector<ZVLiveInfoWithCurrentEpgPtr> held = channels;
    // The argument can be arrLiveInfoList_ itself, when refreshCategoryListView asks for a
    // rebuild.
    arrLiveInfoList_ = held;
    for (const auto& v : std::vector<std::shared_ptr<ui::View>>(scrvChannelIcon_->subviews())) v->removeFromSuperview();
    // Cleared together with the subviews, so that page() can't return one that is no longer on
    // screen.
    pages_.clear();
    const double W = bounds().width();
    const double pageHeight = scrvChannelIcon_->bounds().height();
    std::weak_ptr<ZVRemoteIconModeWithTopSwitchView> weak =
        std::static_pointer_cast<ZVRemoteIconModeWithTopSwitchView>(shared());
    for (size_t a = 0; a < arrCategorys_.size(); ++a) {
        // Page a starts at a times the width: at 320 wide, index 2 is at x = 640. A category
        // without channels still gets its page, which keeps the indices in line with the strip.
        auto page = ui::create<ZVHitFirstUIScrollView>(ui::Rect(a * W, 0, W, pageHeight));
        page->setBackgroundColor(ui::Color::clear());
        scrvChannelIcon_->addSubview(page);
        pages_.push_back(page);
        int n = 0;
        for (const auto& c : arrLiveInfoList_) {
            if (!listsCategory(c, arrCategorys_[a])) continue;
            const double x = (n % 4) * ZVRemoteIconModeAtomView::kSize, y = (n / 4) * ZVRemoteIconModeAtomView::kSize;
            auto tile = ui::create<ZVRemoteIconModeAtomView>(ui::Rect(x, y, 80, 80));
            tile->curLiveInfoAndEpg = c;
            tile->labChannelName()->setText(c->liveInfo->channelName.value_or(""));
            tile->setImageWithLiveImageUrl(c->liveInfo->imageUrl.value_or(""));
            // Only a lift inside the tile is a hit, so a finger that slides off picks no channel.
            tile->addTarget(
                this,
                [weak](ui::Control& t) {
                    if (auto s = weak.lock()) s->onHitChannelIcon(static_cast<ZVRemoteIconModeAtomView&>(t));
                },
                ui::TouchUpInside);
            page->addSubview(tile);
            // Lies over the tile's bottom edge, at 79 of its 80, and is added after the tile so
            // that it is drawn on top.
            auto line = ui::create<ui::ImageView>(ui::Rect(x, y + 79, 80, 1));
            line->setImage(themeImage("common_split_line_deep_horizontal.png"));
            page->addSubview(line);
            ++n;
        }
        // Rounds up to whole rows: 5 tiles make 2 rows, so the height is 160.
        const double content = n == 0 ? 0 : ((n + 3) / 4) * ZVRemoteIconModeAtomView::kSize;
        page->setContentSize({W, content});
        // The number of dividers follows the width: 320 gives 4 columns and so 3 lines, at x = 80,
        // 160 and 240.
        const int columns = static_cast<int>(std::floor(W / ZVRemoteIconModeAtomView::kSize));
        for (int k = 1; columns > 1 && k <= columns - 1; ++k) {
            const bool shortLine = n % 4 != 0 && n % 4 < k;
            const double height = std::max(0.0, content - (shortLine ? ZVRemoteIconModeAtomView::kSize : 0));
            auto line = ui::create<ui::ImageView>(ui::Rect(80.0 * k, 0, 1, height));
            line->setImage(themeImage("common_split_line_deep_vertical.png"));
            // Tells the vertical lines from the horizontal ones, which are image views too.
            line->setIdentifier("divider");
            page->addSubview(line);
        }
    }
    // As high as the view itself, so this scroll view moves only sideways; long lists scroll
    // inside their own page.
    scrvChannelIcon_->setContentSize({W * arrCategorys_.size(), pageHeight});
}

std::shared_ptr<ui::ScrollView> ZVRemoteIconModeWithTopSwitchView::page(size_t index) const {
    return index < pages_.size() ? pages_[index] : nullptr;
}

// An index without a page gives an empty list, and the split lines are left out by the cast.
std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> ZVRemoteIconModeWithTopSwitchView::tiles(size_t index) const {
    std::vector<std::shared_ptr<ZVRemoteIconModeAtomView>> out;
    if (auto p = page(index))
        for (const auto& v : p->subviews())
            if (auto t = std::dynamic_pointer_cast<ZVRemoteIconModeAtomView>(v)) out.push_back(t);
    return out;
}

void ZVRemoteIconModeWithTopSwitchView::onHitChannelIcon(ZVRemoteIconModeAtomView& tile) {
    if (auto d = delegateIconModeWithSwitch.lock()) d->onHitLiveIconInIconMode(tile.curLiveInfoAndEpg);
    setIconViewUnselect(tile);
}

void ZVRemoteIconModeWithTopSwitchView::beginHitChannelIcon(ZVRemoteIconModeAtomView& tile) {
    std::weak_ptr<ZVRemoteIconModeWithTopSwitchView> weak =
        std::static_pointer_cast<ZVRemoteIconModeWithTopSwitchView>(shared());
    std::weak_ptr<ZVRemoteIconModeAtomView> weakTile =
        std::static_pointer_cast<ZVRemoteIconModeAtomView>(tile.shared());
    // Both pointers are weak, so a waiting timer keeps neither the view nor the tile alive. If a
    // refresh has dropped the tile by then, the callback returns before it counts.
    core::RunLoop::main().schedule(kUnselectDelay, false, [weak, weakTile](core::Timer&) {
        auto self = weak.lock();
        auto t = weakTile.lock();
        if (!self || !t) return;
        ++self->unselectsRun_;
        self->setIconViewUnselect(*t);
    });
}

void ZVRemoteIconModeWithTopSwitchView::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&,
                                                                                         int index) {
    const double W = bounds().width();
    // Index 2 on a view 320 wide scrolls to x = 640.
    scrvChannelIcon_->setContentOffset({index * W, 0}, true);
}

void ZVRemoteIconModeWithTopSwitchView::scrollViewWillBeginDragging(ui::ScrollView& sv) {
    // Remembers where the drag began, so that scrollViewDidEndDecelerating can tell a change of
    // page from a return to the same one.
    if (sv.tag() == kPagingTag) scrvChannelIconContentX_ = sv.contentOffset().x;
}

void ZVRemoteIconModeWithTopSwitchView::scrollViewWillBeginDecelerating(ui::ScrollView& sv) {
    if (sv.tag() != kPagingTag) return;
    // Keeps a touch from hitting a tile while the pages glide by. scrollViewDidEndDecelerating has
    // to turn the pages on again.
    for (const auto& p : pages_) p->setUserInteractionEnabled(false);
}

void ZVRemoteIconModeWithTopSwitchView::scrollViewDidEndDecelerating(ui::ScrollView& sv) {
    if (sv.tag() != kPagingTag) return;
    for (const auto& p : pages_) p->setUserInteractionEnabled(true);
    const double W = bounds().width();
    // An offset of 640 at width 320 selects name 2. A swipe that falls back to its starting page
    // leaves the strip alone, and the width check keeps the division from a zero.
    if (W > 0 && sv.contentOffset().x != scrvChannelIconContentX_)
        viewCategory_->setNameButtonSelectWithIndex(static_cast<int>(sv.contentOffset().x / W));
}
