/*
 * Draws a sort bar with a fold-out category strip below it and passes taps to
 * delegateVodControllerHeader. init builds the views and restores the stored sort. The refresh
 * methods can be called after that to fill the category, location and year choices, each with "全部"
 * put in front. Sort and category taps reach the delegate, while location and year taps change
 * only the selected button. The button and title lists are replaced on every refresh, so an index
 * or button from before a refresh no longer counts.
 */
#include "vodui/ZVVodControllerHeaderView.h"

#include <mutex>

#include "platform/ui/Font.h"
#include "shell/ZVPreferenceUtil.h"
#include "vodui/VodUiTheme.h"

namespace {
ui::Font helveticaBold(double size) { return ui::Font::withName("Helvetica-Bold", size); }
}  // namespace

// The first call creates the view under the lock and later calls return the same one. The static
// pointer keeps it alive until the program ends, so its state carries over from one user to the
// next.
std::shared_ptr<ZVVodControllerHeaderView> ZVVodControllerHeaderView::sharedSingleton() {
    static std::mutex mutex;
    static std::shared_ptr<ZVVodControllerHeaderView> shared;
    std::lock_guard lock(mutex);
    if (!shared) shared = ui::create<ZVVodControllerHeaderView>();
    return shared;
}

// The null checks cover a view that is destroyed before init has built its parts.
ZVVodControllerHeaderView::~ZVVodControllerHeaderView() {
    if (viewSwipeSwitcher) viewSwipeSwitcher->removeFromSuperview();
    if (viewHideen) viewHideen->removeFromSuperview();
}

void ZVVodControllerHeaderView::init() {
    ui::View::init();
    // The title lists start with "全部" alone, so they are never empty even before the first
    // refresh.
    arrTypes = arrLocations = arrYears = {vodui::text("全部")};
    setFrame(ui::Rect(0, 0, 320, labSortByHeight));
    // The button handlers capture this weak pointer. A strong one would make the view own itself
    // through its own buttons.
    std::weak_ptr<ZVVodControllerHeaderView> weak = std::static_pointer_cast<ZVVodControllerHeaderView>(shared());

    imgvSortBar = ui::create<ui::ImageView>(ui::Rect(0, 0, 320, 38));
    imgvSortBar->setBackgroundColor(vodui::color("bgcolor_7"));
    imgvSortBar->setUserInteractionEnabled(true);
    addSubview(imgvSortBar);
    struct Sort {
        const char* title;
        int code;
        bool hidden;
    };
    // The code becomes the button's tag and is what gets stored as the preference. The first and
    // the hidden third entry share the code 0.
    const Sort sorts[] = {{"最新", 0, false}, {"最热", 3, false}, {"最多播放", 0, true}};
    const double barHeight = imgvSortBar->frame().size.height;
    for (size_t i = 0; i < 3; ++i) {
        // The buttons start at 0, 80 and 160. With a bar of 38 they are 31.5 high, with 3.25 free
        // above and below.
        auto b = ui::create<ui::Button>(ui::Rect(static_cast<double>(i) * 80, 3.25, 73.5, barHeight - 6.5));
        b->setTitle(vodui::text(sorts[i].title));
        b->setTitleColor(vodui::color("textcolor_13"), ui::StateNormal);
        b->setTitleColor(vodui::color("textcolor_7"), ui::StateSelected);
        b->setBackgroundImage(vodui::image("commen_Classification_bg.png"), ui::StateSelected);
        b->titleLabel()->setFont(helveticaBold(18));
        b->setCornerRadius(3);
        b->setClipsToBounds(true);
        b->setTag(sorts[i].code);
        b->setHidden(sorts[i].hidden);
        b->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto s = weak.lock()) s->onHitSortButton(static_cast<ui::Button&>(sender));
            },
            ui::TouchUpInside);
        imgvSortBar->addSubview(b);
        arrSrotTypeButtons.push_back(b);
    }
    const long long stored = ZVPreferenceUtil::getIntegerKey(kSortPreference);
    // Selects the first button whose tag equals the stored value: 3 picks the second button, and 0
    // picks the first, because the break stops before the hidden one. A value that matches no tag
    // leaves all of them unselected. The delegate hears nothing of this, as none can be set while
    // the view is still being built.
    for (const auto& b : arrSrotTypeButtons) {
        if (b->tag() == stored) {
            onHitSortButton(*b);
            break;
        }
    }

    // 233 plus 87 ends at the right edge of 320. The insets give the title the space from 8 to 62
    // and the arrow that from 60 to 84.
    btSelect = ui::create<ui::Button>(ui::Rect(233, 0, 87, barHeight));
    btSelect->setTitle(vodui::text("分类"));
    btSelect->titleLabel()->setFont(helveticaBold(17));
    btSelect->setTitleEdgeInsets(ui::EdgeInsets{3, 8, 3, 25});
    btSelect->setTitleColor(vodui::color("textcolor_13"), ui::StateNormal);
    btSelect->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
    btSelect->setImage(vodui::image("commen_classify_threecornered_1.png"), ui::StateNormal);
    btSelect->setImage(vodui::image("commen_classify_threecornered_2.png"), ui::StateSelected);
    btSelect->setImageEdgeInsets(ui::EdgeInsets{5, 60, 5, 3});
    btSelect->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto s = weak.lock()) s->onHitSelectButton(static_cast<ui::Button&>(sender));
        },
        ui::TouchUpInside);
    imgvSortBar->addSubview(btSelect);

    // The strip lies just under the bar and starts hidden, matching the view's frame, which is
    // only labSortByHeight high until the strip is opened.
    viewHideen = ui::create<ui::View>(ui::Rect(0, labSortByHeight, 320, switcherHeight));
    viewHideen->setBackgroundColor(vodui::color("bgcolor_10"));
    viewHideen->setHidden(true);
    addSubview(viewHideen);
    // Starts without titles; refreshTypeButtons supplies them. The delegate pointer shares
    // ownership with this view but points at its switch delegate base.
    viewSwipeSwitcher = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{}, 320, switcherHeight,
        std::shared_ptr<ZVTopScrollSwitchDelegate>(shared(), static_cast<ZVTopScrollSwitchDelegate*>(this)));
    viewHideen->addSubview(viewSwipeSwitcher);

    // The refresh methods dereference these rows without a check, so init has to run before any of
    // them.
    scrvType = ui::create<ui::ScrollView>(ui::Rect(0, 0, 320, switcherHeight));
    scrvLocation = ui::create<ui::ScrollView>(ui::Rect(0, 0, 320, switcherHeight));
    scrvYear = ui::create<ui::ScrollView>(ui::Rect(0, 0, 320, switcherHeight));
}

// Clears every button before selecting the one that was hit, so one sort is active at a time. The
// choice is stored before the delegate is told, so sortType and the preference are already current
// when it reloads.
void ZVVodControllerHeaderView::onHitSortButton(ui::Button& button) {
    for (const auto& b : arrSrotTypeButtons) b->setSelected(false);
    button.setSelected(true);
    sortType = button.tag();
    ZVPreferenceUtil::setIntegerKey(kSortPreference, sortType);
    if (auto d = delegateVodControllerHeader.lock()) d->onHitSortTypeButton(button);
}

void ZVVodControllerHeaderView::onHitSelectButton(ui::Button& button) {
    // The button's selected state is the record of whether the strip is open. The first tap finds
    // it unselected and opens the strip, the next one closes it.
    const bool expand = !button.isSelected();
    button.setSelected(expand);
    viewHideen->setHidden(!expand);
    // The strip itself appears or vanishes at once; only the height of the whole view is animated.
    // The frame is read inside the block, so just its height changes and the position stays.
    const double height = expand ? labSortByHeight + switcherHeight : labSortByHeight;
    std::weak_ptr<ui::View> weak = shared();
    ui::View::animate(kAnimationDuration, [weak, height] {
        if (auto v = weak.lock()) {
            ui::Rect f = v->frame();
            f.size.height = height;
            v->setFrame(f);
        }
    });
    // The delegate is called after the state has changed, so button.isSelected() tells it whether
    // the strip is now open.
    if (auto d = delegateVodControllerHeader.lock()) d->onHitSelectShowOrHideButton(button);
}

// The new names are read after arrTypes has been cleared, so the caller must not pass arrTypes
// itself.
void ZVVodControllerHeaderView::refreshTypeButtons(const std::vector<std::string>& names) {
    arrTypeButtons.clear();
    arrTypes.clear();
    auto subviews = scrvType->subviews();
    for (const auto& v : subviews) v->removeFromSuperview();
    arrTypes.push_back(vodui::text("全部"));
    arrTypes.insert(arrTypes.end(), names.begin(), names.end());
    // The switcher gets the same list that is kept in arrTypes, so the index it reports later fits
    // that list.
    viewSwipeSwitcher->reloadTopSwitchWithTitleListNoTotalTab(arrTypes);
    // The colours are set again after each reload, on the buttons the switcher holds by then.
    for (const auto& v : viewSwipeSwitcher->scrvSwitch->subviews()) {
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
            b->setTitleColor(vodui::color("textcolor_13"), ui::StateNormal);
            b->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
        }
    }
}

void ZVVodControllerHeaderView::selectAlone(std::vector<std::shared_ptr<ui::Button>>& buttons, ui::Button& button) {
    for (const auto& b : buttons) b->setSelected(false);
    button.setSelected(true);
}

void ZVVodControllerHeaderView::onHitOneTypeButton(ui::Button& button) {
    selectAlone(arrTypeButtons, button);
    if (auto d = delegateVodControllerHeader.lock()) d->onHitCategoryButton(button.currentTitle());
}

void ZVVodControllerHeaderView::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    // Index 0 stands for "全部" and 1 for the first name passed to the last refresh. An index
    // outside the list is ignored, so the delegate gets only titles from arrTypes.
    if (index < 0 || index >= static_cast<int>(arrTypes.size())) return;
    if (auto d = delegateVodControllerHeader.lock()) d->onHitCategoryButton(arrTypes[static_cast<size_t>(index)]);
}

// Rebuilds a row of buttons for locations or years; hit is the method that a tap on them calls.
// names must not be the same vector as titles, which is emptied before names is read.
void ZVVodControllerHeaderView::fillRow(std::vector<std::shared_ptr<ui::Button>>& buttons,
                                        std::vector<std::string>& titles, ui::ScrollView& row,
                                        const std::vector<std::string>& names,
                                        void (ZVVodControllerHeaderView::*hit)(ui::Button&)) {
    buttons.clear();
    titles.clear();
    // The subviews are taken into a local list first, because removing a view changes the row's
    // own list.
    auto subviews = row.subviews();
    for (const auto& v : subviews) v->removeFromSuperview();
    titles.push_back(vodui::text("全部"));
    titles.insert(titles.end(), names.begin(), names.end());
    std::weak_ptr<ZVVodControllerHeaderView> weak = std::static_pointer_cast<ZVVodControllerHeaderView>(shared());
    double x = 0;
    const double rowHeight = row.frame().size.height;
    for (const auto& title : titles) {
        // Each button is as wide as its text plus spaceInButton on both sides, and the next one
        // starts where it ends. Widths of 50 and 60 put the buttons at 0 and 50 and make the
        // content 110 wide.
        const double w =
            ui::measureText(title, ui::Font::systemFont(14), ui::Size(1000, 200)).width + 2 * spaceInButton;
        auto b = ui::create<ui::Button>(ui::Rect(x, 3.25, w, rowHeight - 6.5));
        b->setTitle(title);
        b->setTitleColor(vodui::color("color_title_txt_1"), ui::StateNormal);
        b->setTitleColor(vodui::color("color_title_txt_2"), ui::StateSelected);
        b->addTarget(
            this,
            [weak, hit](ui::Control& sender) {
                if (auto s = weak.lock()) ((*s).*hit)(static_cast<ui::Button&>(sender));
            },
            ui::TouchUpInside);
        row.addSubview(b);
        buttons.push_back(b);
        x += w;
    }
    row.setContentSize(ui::Size(x, rowHeight));
    // A rebuilt row starts on "全部", whatever was chosen before. It is selected directly, without
    // calling hit.
    if (!buttons.empty()) buttons.front()->setSelected(true);
}

void ZVVodControllerHeaderView::refreshLocationButtons(const std::vector<std::string>& names) {
    fillRow(arrLocationButtons, arrLocations, *scrvLocation, names, &ZVVodControllerHeaderView::onHitOneLocationButton);
}

void ZVVodControllerHeaderView::onHitOneLocationButton(ui::Button& button) { selectAlone(arrLocationButtons, button); }

void ZVVodControllerHeaderView::refreshYearButtons(const std::vector<std::string>& years) {
    fillRow(arrYearButtons, arrYears, *scrvYear, years, &ZVVodControllerHeaderView::onHitOneYearButton);
}

void ZVVodControllerHeaderView::onHitOneYearButton(ui::Button& button) { selectAlone(arrYearButtons, button); }
