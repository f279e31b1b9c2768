/*
 * Builds a tabbed panel in which one of three pages shows at a time: a text, a grid of episodes,
 * and a matching grid for downloads. A refresh first clears both grids and reloads the download
 * records, then adds two views per episode, one to each grid, with the episode's list index as the
 * button tag. Taps travel back through that tag to a weakly held delegate. In the paged layout a
 * header strip and its grid steer each other: a tap on the strip scrolls the grid, and a finished
 * swipe selects the strip's button. The init method must run before the other instance methods,
 * which use the views it creates.
 */
#include "vodui/ZVVodDetailBottomView.h"

#include <algorithm>
#include <cstdio>

#include "download/ZVDBUtil+vodDownload.h"
#include "platform/ui/Font.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "vodui/VodUiTheme.h"

// Each limit is 10 less than the cell width of the next case, so a name that just misses a limit
// still has 10 to spare in the narrower cell. The tests run from wide to narrow and are strict:
// 145 exactly gives two columns of 155, and 100 does too, while 60 gives four of 77.5. Count times
// width stays at about 310 in every case, which fits the 320 wide panel beside the left margin.
ZVVodDetailBottomView::Columns ZVVodDetailBottomView::columnRule(double w) {
    if (w > 145) return {1, 310};
    if (w > 93.3) return {2, 155};
    if (w > 67.5) return {3, 103.3};
    if (w > 52) return {4, 77.5};
    return {5, 62};
}

// Null items are skipped and a missing name measures as empty text, so a list without names yields
// about 0 and columnRule then picks five columns.
double ZVVodDetailBottomView::widestEpisodeName(const std::vector<ZVVodItemPtr>& items) {
    double widest = 0;
    const ui::Font font = ui::Font::systemFont(15);
    for (const auto& item : items) {
        if (!item) continue;
        const double w =
            ui::measureText(item->episodeName.value_or(""), font, ui::Size(1000, 200), ui::LineBreakMode::CharWrap)
                .width;
        widest = std::max(widest, w);
    }
    return widest;
}

ZVVodDetailBottomView::~ZVVodDetailBottomView() {
    // Both strips are null if init never ran, hence the tests.
    if (topSwitchEpisode) topSwitchEpisode->removeFromSuperview();
    if (topSwitchDownload) topSwitchDownload->removeFromSuperview();
}

std::shared_ptr<ui::Button> ZVVodDetailBottomView::makeTab(double x, const std::string& title, const std::string& icon1,
                                                           const std::string& icon2,
                                                           void (ZVVodDetailBottomView::*hit)()) {
    // Two tabs share the width with a gap of 1 between them: at 320 each is 159.5 wide and the
    // second starts at 160.5. The caller computes the same value for its x, so the two formulas
    // must change together.
    const double e = (frame().size.width - 1) / 2;
    auto b = ui::create<ui::Button>(ui::Rect(x, 0, e, kTabHeight));
    // The view owns the button and the button owns this handler, so a strong pointer here would
    // form a cycle and keep the view alive for good.
    std::weak_ptr<ZVVodDetailBottomView> weak = std::static_pointer_cast<ZVVodDetailBottomView>(shared());
    b->addTarget(
        this,
        [weak, hit](ui::Control&) {
            if (auto self = weak.lock()) ((*self).*hit)();
        },
        ui::TouchUpInside);
    b->setBackgroundImage(vodui::image("vod_bg_synopsis_1.png"), ui::StateSelected);
    b->setBackgroundImage(vodui::image("vod_bg_synopsis_2.png"), ui::StateNormal);
    b->setTitle(vodui::text(title));
    b->setTitleColor(vodui::color("textcolor_6"), ui::StateNormal);
    b->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
    b->titleLabel()->setFont(ui::Font::systemFont(14));
    b->setImage(vodui::image(icon1), ui::StateNormal);
    b->setImage(vodui::image(icon2), ui::StateSelected);
    // The opposite insets push icon and title apart.
    b->setImageEdgeInsets(ui::EdgeInsets{0, -5, 0, 0});
    b->setTitleEdgeInsets(ui::EdgeInsets{0, 5, 0, 0});
    addSubview(b);
    return b;
}

// Fills the three references passed in, so the episode and download pages share one layout. The
// page starts hidden and is revealed by its tab handler.
void ZVVodDetailBottomView::makePage(std::shared_ptr<ui::View>& page, std::shared_ptr<ZVTopScrollSwitchView>& strip,
                                     std::shared_ptr<ui::ScrollView>& grid) {
    const ui::Size size = frame().size;
    page = ui::create<ui::View>(ui::Rect(0, kTabHeight, size.width, size.height - kTabHeight));
    page->setBackgroundColor(vodui::color("bgcolor_2"));
    page->setHidden(true);
    addSubview(page);
    // The delegate pointers below share ownership with this view but point at its delegate base
    // classes, so they belong to the same reference count and do not start a second one.
    auto self = std::static_pointer_cast<ZVVodDetailBottomView>(shared());
    strip = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::vector<std::string>{}, size.width, kHeaderHeight,
        std::shared_ptr<ZVTopScrollSwitchDelegate>(self, static_cast<ZVTopScrollSwitchDelegate*>(this)));
    if (strip->imgvSelected) strip->imgvSelected->setImage(vodui::image("vod_bg_number.png"));
    page->addSubview(strip);
    const ui::Size pageSize = page->frame().size;
    // The page height already excludes the tab bar, so just the strip is taken off here: a 200
    // high panel gives a page of 165 and a grid of 135.
    grid = ui::create<ui::ScrollView>(ui::Rect(0, kHeaderHeight, pageSize.width, pageSize.height - kHeaderHeight));
    grid->pagingEnabled = true;
    grid->delegate = std::shared_ptr<ui::ScrollViewDelegate>(self, static_cast<ui::ScrollViewDelegate*>(this));
    grid->showsHorizontalScrollIndicator = false;
    page->addSubview(grid);
}

void ZVVodDetailBottomView::init() {
    ui::View::init();
    // The frame must be set before anything is built, because makeTab and makePage take their
    // sizes from it. The height is adjusted later by resetDetailBottomViewHeight.
    setFrame(ui::Rect(0, 0, 320, 200));
    const ui::Size size = frame().size;
    const double e = (size.width - 1) / 2;
    btDes = makeTab(0, "简介", "vod_icon_synopsis_1.png", "vod_icon_synopsis_2.png",
                    &ZVVodDetailBottomView::onHitButtonDes);
    btDes->setSelected(true);
    btEpisode = makeTab(e + 1, "剧集", "vod_icon_episode_1.png", "vod_icon_episode_2.png",
                        &ZVVodDetailBottomView::onHitButtonEpisode);
    // Leaves a margin of 5 on all sides below the tabs: at a panel height of 200 the text is 155
    // high and runs from 40 to 195.
    texvDes = ui::create<ui::TextView>(ui::Rect(5, 40, size.width - 10, size.height - kTabHeight - 10));
    texvDes->editable = false;
    texvDes->setBackgroundColor(vodui::color("bgcolor_2"));
    texvDes->textColor = vodui::color("textcolor_4");
    texvDes->font = ui::Font::systemFont(14);
    addSubview(texvDes);
    makePage(viewEpisode, topSwitchEpisode, scrvEpisode);
    makePage(viewDownload, topSwitchDownload, scrvDownload);
    setBackgroundColor(vodui::color("bgcolor_2"));
}

// Each of the three tab handlers sets every tab and page outright, not just the one that changes,
// so the result does not depend on which page was showing before.
void ZVVodDetailBottomView::onHitButtonDes() {
    btDes->setSelected(true);
    btEpisode->setSelected(false);
    // No download tab is created in init, so the pointer may be null here and in the other
    // handlers.
    if (btDownload) btDownload->setSelected(false);
    texvDes->setHidden(false);
    viewEpisode->setHidden(true);
    viewDownload->setHidden(true);
}

void ZVVodDetailBottomView::onHitButtonEpisode() {
    btDes->setSelected(false);
    btEpisode->setSelected(true);
    if (btDownload) btDownload->setSelected(false);
    texvDes->setHidden(true);
    viewEpisode->setHidden(false);
    viewDownload->setHidden(true);
}

// Works without a download tab: the page is still shown and the two other tabs are deselected.
void ZVVodDetailBottomView::onHitButtonDownload() {
    btDes->setSelected(false);
    btEpisode->setSelected(false);
    if (btDownload) btDownload->setSelected(true);
    texvDes->setHidden(true);
    viewEpisode->setHidden(true);
    viewDownload->setHidden(false);
}

// Passes the change in height on to the nested views, whose differing heights would be lost if
// they were all set to one value. Going from 200 to 300 makes the pages 265, the grids 235 and the
// text 255 high. The difference is taken from the current frame, so repeated calls do not add up.
void ZVVodDetailBottomView::resetDetailBottomViewHeight(double y, double height) {
    ui::Rect f = frame();
    const double d = height - f.size.height;
    setFrame(ui::Rect(f.origin.x, y, f.size.width, height));
    // The element type is spelled out because the pointers have different types and the list could
    // not be deduced.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{viewEpisode, scrvEpisode, viewDownload,
                                                                          scrvDownload, texvDes}) {
        ui::Rect r = v->frame();
        r.size.height += d;
        v->setFrame(r);
    }
}

bool ZVVodDetailBottomView::beginBuild(const std::vector<ZVVodItemPtr>& items) {
    arrDownloadList.clear();
    // Without a store the list stays empty, and no episode is marked as downloaded.
    if (auto store = ZVDBUtil::sharedSingleton())
        arrDownloadList = ZVDBUtil_vodDownload::queryVodDownloadItemList(*store);
    for (const auto& grid : {scrvEpisode, scrvDownload}) {
        // Iterates over a separate copy, since each removal changes the grid's own list of
        // children.
        auto subviews = grid->subviews();
        for (const auto& v : subviews) v->removeFromSuperview();
    }
    episodeViews.clear();
    downloadViews.clear();
    // The answer comes after the clearing, so an empty list still removes the old episodes.
    // Callers must stop on false, because they go on to read the last view built.
    return !items.empty();
}

// Looks up the history by the program of the first item, so all items are taken to belong to one
// program. An empty result means that nothing is to be highlighted.
std::string ZVVodDetailBottomView::watchedEpisodeId(const std::vector<ZVVodItemPtr>& items) const {
    std::string watched;
    if (items.empty() || !items.front()) return watched;
    auto store = ZVDBUtil::sharedSingleton();
    if (!store) return watched;
    const auto programId = items.front()->programID;
    // The loop does not stop at a match, so the last matching record wins. Testing the program id
    // first keeps records without an id from matching an item without one.
    for (const auto& h : ZVDBUtil_VodHistory::queryVodHistoryInfoList(*store))
        if (h && programId && h->programID == programId) watched = h->episodeID.value_or("");
    return watched;
}

// The index counts through the whole list and becomes the tag that the delegate receives; the
// position counts within one host and decides the place. Index 17 in the second group of 15 has
// position 2, which with two columns means column 0, row 1.
void ZVVodDetailBottomView::addEpisode(const ZVVodItemPtr& item, long long index, size_t position,
                                       const Columns& columns, const std::string& watched, ui::View& episodeHost,
                                       ui::View& downloadHost) {
    std::weak_ptr<ZVVodDetailBottomView> weak = std::static_pointer_cast<ZVVodDetailBottomView>(shared());
    auto episodeView = ui::create<ZVVodDetailEpisodeAtomView>(columns.viewWidth, item);
    auto downloadView = ui::create<ZVVodDetailEpisodeDownloadAtomView>(columns.viewWidth, item);
    const std::string name = item ? item->episodeName.value_or("") : "";
    episodeView->btEpisodeItem->setTitle(name, ui::StateNormal);
    downloadView->btEpisodeItem->setTitle(name, ui::StateNormal);
    // In the episode grid, selected marks the watched episode. In the download grid it means that
    // a download exists, which decides what a tap does.
    if (item && !watched.empty() && item->episodeID == watched) episodeView->btEpisodeItem->setSelected(true);
    episodeView->btEpisodeItem->setTag(static_cast<int>(index));
    episodeView->btEpisodeItem->addTarget(
        this,
        [weak](ui::Control& b) {
            if (auto self = weak.lock()) self->onHitVodItemInEpisodePannel(b);
        },
        ui::TouchUpInside);
    downloadView->btEpisodeItem->setTag(static_cast<int>(index));
    downloadView->btEpisodeItem->addTarget(
        this,
        [weak](ui::Control& b) {
            if (auto self = weak.lock()) self->onHitDownloadButtonInEpisodePannel(b);
        },
        ui::TouchUpInside);
    downloadView->btDownloadState->setTag(static_cast<int>(index));
    // Has to follow beginBuild, whose freshly read download list is searched here.
    if (item) setEpisodeViewDownloadStatue(*downloadView, *item);
    const double col = static_cast<double>(position % static_cast<size_t>(columns.count));
    const double row = static_cast<double>(position / static_cast<size_t>(columns.count));
    auto place = [&](ui::View& v) {
        ui::Rect f = v.frame();
        v.setFrame(ui::Rect(kLeftMargin + col * f.size.width, row * f.size.height, f.size.width, f.size.height));
    };
    place(*episodeView);
    place(*downloadView);
    episodeHost.addSubview(episodeView);
    downloadHost.addSubview(downloadView);
    // The refresh methods take the last entry of these lists to work out the content height, so
    // each new view must be appended.
    episodeViews.push_back(episodeView);
    downloadViews.push_back(downloadView);
}

namespace {
// Width × (bottom of the last view), the grids' content height.
ui::Size contentFor(const ui::View& host, const std::shared_ptr<ui::View>& last) {
    // Cells are placed row by row, so the last view added lies in the bottom row and its lower
    // edge bounds the content.
    return ui::Size(host.frame().size.width, last ? last->frame().maxY() : 0);
}
}  // namespace

void ZVVodDetailBottomView::refreshEpisodeAndDownloadScrollView(const std::vector<ZVVodItemPtr>& items) {
    if (!beginBuild(items)) return;
    const std::string watched = watchedEpisodeId(items);
    // One column count serves the whole list, so a single long name widens every cell.
    const Columns columns = columnRule(widestEpisodeName(items));
    for (size_t i = 0; i < items.size(); ++i)
        addEpisode(items[i], static_cast<long long>(i), i, columns, watched, *scrvEpisode, *scrvDownload);
    scrvEpisode->setContentSize(contentFor(*scrvEpisode, episodeViews.back()));
    scrvDownload->setContentSize(contentFor(*scrvDownload, downloadViews.back()));
}

// Splits the list into pages of up to 15, each with its own vertically scrolling host laid side by
// side in the outer grid. Both strips get one title per page, made of the first and last episode
// ids.
void ZVVodDetailBottomView::refreshEpisodeAndDownloadScrollViewWithSwipeHeader(const std::vector<ZVVodItemPtr>& items) {
    if (!beginBuild(items)) return;
    std::vector<std::vector<ZVVodItemPtr>> groups;
    // The minimum cuts the last group short: 32 items give groups of 15, 15 and 2. No group is
    // ever empty, so front and back are valid below.
    for (size_t i = 0; i < items.size(); i += kGroupSize)
        groups.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                            items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + kGroupSize)));
    std::vector<std::string> titles;
    auto idOf = [](const ZVVodItemPtr& item) { return item ? item->episodeID.value_or("") : std::string(); };
    for (const auto& g : groups) titles.push_back(idOf(g.front()) + " - " + idOf(g.back()));
    for (const auto& strip : {topSwitchEpisode, topSwitchDownload}) {
        // The colours are set after the reload so that they reach the buttons of the new titles.
        strip->reloadTopSwitchWithTitleListNoTotalTab(titles);
        for (const auto& v : strip->subviews()) {
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
                b->setTitleColor(vodui::color("textcolor_4"), ui::StateNormal);
                b->setTitleColor(vodui::color("textcolor_8"), ui::StateSelected);
            }
        }
    }
    const std::string watched = watchedEpisodeId(items);
    // Counts the episodes in the groups already built, which turns a place within a group into an
    // index in the whole list.
    long long c = 0;
    const double episodePage = viewEpisode->frame().size.width, downloadPage = viewDownload->frame().size.width;
    for (size_t g = 0; g < groups.size(); ++g) {
        // Measured per group, so pages can differ in their number of columns.
        const Columns columns = columnRule(widestEpisodeName(groups[g]));
        auto episodeHost = ui::create<ui::ScrollView>(
            ui::Rect(static_cast<double>(g) * episodePage, 0, episodePage, scrvEpisode->frame().size.height));
        auto downloadHost = ui::create<ui::ScrollView>(
            ui::Rect(static_cast<double>(g) * downloadPage, 0, downloadPage, scrvDownload->frame().size.height));
        scrvEpisode->addSubview(episodeHost);
        scrvDownload->addSubview(downloadHost);
        for (size_t i = 0; i < groups[g].size(); ++i)
            addEpisode(groups[g][i], c + static_cast<long long>(i), i, columns, watched, *episodeHost, *downloadHost);
        // The last view in the list belongs to this group at this point, so the height must be set
        // before the next group is built.
        episodeHost->setContentSize(contentFor(*episodeHost, episodeViews.back()));
        downloadHost->setContentSize(contentFor(*downloadHost, downloadViews.back()));
        c += static_cast<long long>(groups[g].size());
    }
    const double n = static_cast<double>(groups.size());
    // The outer grid is as wide as all pages together, 960 for three pages of 320, and no higher
    // than its frame, so it scrolls sideways while the hosts scroll vertically.
    scrvEpisode->setContentSize(ui::Size(episodePage * n, scrvEpisode->frame().size.height));
    scrvDownload->setContentSize(ui::Size(downloadPage * n, scrvDownload->frame().size.height));
    // The grids keep their scroll offsets through a rebuild here, so the strips are matched to
    // those offsets instead of to page 0.
    setSwitcherWithScrollView(*scrvEpisode);
    setSwitcherWithScrollView(*scrvDownload);
}

void ZVVodDetailBottomView::hideSwipeHeaderAndResetScrollViewSize() {
    // Keeps a second call from lifting the grids again. One call moves a grid from y 30 to 0 and
    // grows it from 135 to 165.
    if (topSwitchEpisode->isHidden() && topSwitchDownload->isHidden()) return;
    auto lift = [](ZVTopScrollSwitchView& strip, ui::ScrollView& grid) {
        strip.setHidden(true);
        const double h = strip.frame().size.height;
        ui::Rect f = grid.frame();
        grid.setFrame(ui::Rect(f.origin.x, f.origin.y - h, f.size.width, f.size.height + h));
        // A single long grid should stop anywhere, not at page boundaries.
        grid.pagingEnabled = false;
    };
    lift(*topSwitchEpisode, *scrvEpisode);
    lift(*topSwitchDownload, *scrvDownload);
}

void ZVVodDetailBottomView::setEpisodeViewDownloadStatue(ZVVodDetailEpisodeDownloadAtomView& view,
                                                         const ZVVodItem& item) {
    for (const auto& record : arrDownloadList) {
        // An item without an id matches nothing; otherwise it would equal a record that lacks one
        // too.
        if (!record || !item.programItemID || record->programItemID != item.programItemID) continue;
        // Set for any record, whatever its status, so that a tap on the button asks for a pause
        // and not for a new download.
        view.btEpisodeItem->setSelected(true);
        switch (record->downloadStatus) {
        case ZVVodDownloadStatusWaiting: view.setWaitingShow(); break;
        case ZVVodDownloadStatusDownloading: view.setDownloadingShow(); break;
        case ZVVodDownloadStatusPaused: view.setPausedShow(); break;
        case ZVVodDownloadStatusFailed: view.setFailedShow(); break;
        default: break;
        }
        if (record->downloadProgress > 0) view.setImgvProgressWithBalance(record->downloadProgress);
        // Runs after the status switch so that a finished download overrides the state shown
        // there. Progress is a fraction, and just exactly 1.0 counts as finished; the button is
        // then disabled and takes no more taps.
        if (record->downloadProgress == 1.0) {
            view.btEpisodeItem->setEnabled(false);
            view.setDownloadedShow();
        }
    }
}

void ZVVodDetailBottomView::onHitVodItemInEpisodePannel(ui::Control& button) {
    if (auto d = delegateVodBottomView.lock()) d->onHitVodEpisodeInDetailBottomView(button.tag());
}

// The selected flag serves as the memory of a started download: the first tap reports a start and
// sets it, and later taps report a pause. The flag is not cleared here, so it stays set after a
// pause.
void ZVVodDetailBottomView::onHitDownloadButtonInEpisodePannel(ui::Control& button) {
    auto d = delegateVodBottomView.lock();
    if (button.isSelected()) {
        if (d) d->onHitVodPauseDownloadInDetailBottomView(button.tag());
        return;
    }
    if (d) d->onHitVodStartDownloadInDetailBottomView(button.tag());
    button.setSelected(true);
}

// Both strips report here and the strip argument is ignored; the visible page decides which grid
// moves. Index 2 at a width of 320 scrolls to 640.
void ZVVodDetailBottomView::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&, int index) {
    if (!viewEpisode->isHidden())
        scrvEpisode->setContentOffset(ui::Point(index * viewEpisode->frame().size.width, 0), true);
    if (!viewDownload->isHidden())
        scrvDownload->setContentOffset(ui::Point(index * viewDownload->frame().size.width, 0), true);
}

void ZVVodDetailBottomView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // One value serves both grids, as just one of their pages is visible at a time.
    scrvContentOffset_X = scrollView.contentOffset().x;
}

void ZVVodDetailBottomView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    // A swipe that falls back to its starting page, or a purely vertical scroll, leaves x
    // unchanged and needs no update of the strip.
    if (scrollView.contentOffset().x != scrvContentOffset_X) setSwitcherWithScrollView(scrollView);
}

void ZVVodDetailBottomView::setSwitcherWithScrollView(ui::ScrollView& scrollView) {
    // The division is cut to a whole number, so 640 at a width of 320 is page 2 and 480 is still
    // page 1.
    const int page = static_cast<int>(scrollView.contentOffset().x / frame().size.width);
    // The grid is recognised by its address; any other scroll view is ignored.
    if (&scrollView == scrvEpisode.get()) topSwitchEpisode->setNameButtonSelectWithIndex(page);
    else if (&scrollView == scrvDownload.get()) topSwitchDownload->setNameButtonSelectWithIndex(page);
}
