/*
 * Drives the home tab: an auto-paging carousel over a table of sections, where 0 to 2 are
 * channels, services and video sites and the rest are recommended columns. Loads run on a global
 * queue and hand their results to the main queue, which updates the lists, drops cached rows and
 * titles, and lets the table ask again. Tapped tiles come back through the row delegates and open
 * a player, a page or another tab. Callbacks hold the controller weakly, so a reply that arrives
 * after it is gone does nothing.
 */
#include "homeui/ZVRecommandViewController.h"

#include <algorithm>

#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVImageUtil.h"
#include "home/ZVAdvertiseUtil.h"
#include "home/ZVRecommendUtil.h"
#include "homeui/ZVAdvertViewController.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVRecommandColumnTitleView.h"
#include "shell/ZVUITabBarController.h"
#include "vod/ZVVodUtil.h"

namespace {

// Gives null while there is no app delegate, so callers test the result before touching a tab.
std::shared_ptr<ZVUITabBarController> tabBar() {
    auto app = ZVAppDelegate::sharedSingleton();
    return app ? app->tabBarController() : nullptr;
}

void selectTab(int index) {
    if (auto t = tabBar()) t->setSelectedIndex(index);
}

// Does nothing when the index is outside the tab list or when that tab's controller is not a
// navigation controller, since the cast then yields null.
void popTabToRoot(int index) {
    auto t = tabBar();
    if (!t || index < 0 || index >= static_cast<int>(t->viewControllers().size())) return;
    if (auto nav =
            std::dynamic_pointer_cast<ui::NavigationController>(t->viewControllers()[static_cast<size_t>(index)]))
        nav->popToRootViewControllerAnimated(false);
}

// Searching backwards from position 0 can match at the very start and nowhere else, so the rest of
// the string is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Orders by ascending serviceSort, with a null entry counting as 0. Sorts of 2, null, 1 come out
// as null, 1, 2. The sort is stable, so entries with equal values keep the order the server sent.
template <typename T>
void sortByServiceSort(std::vector<T>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const T& a, const T& b) { return (a ? a->serviceSort : 0) < (b ? b->serviceSort : 0); });
}

}  // namespace

// The repeating timer is scheduled on the main run loop, so it is invalidated here rather than
// left to end when objTimer_ is released.
ZVRecommandViewController::~ZVRecommandViewController() {
    if (objTimer_) objTimer_->invalidate();
}

// Needs the controller to be owned by a shared_ptr already, so it cannot be used in the
// constructor or destructor.
std::shared_ptr<ZVRecommandViewController> ZVRecommandViewController::self() {
    return std::static_pointer_cast<ZVRecommandViewController>(shared_from_this());
}

void ZVRecommandViewController::initWithNibName() {
    ZVUIViewController::initWithNibName();
    setTitle(core::localized("首页"));
    tabBarItem().title = core::localized("首页");
}

// Builds the table and hands it over before the base's viewDidLoad runs. The carousel is created
// here but becomes the table's header later, once resetWelcomeHeader has entries to show. The
// notice strip is added last so that it lies above the table, and stays hidden until notices
// arrive.
void ZVRecommandViewController::viewDidLoad() {
    auto root = view();
    const double W = root->bounds().size.width;
    // The bars are subtracted here, from the screen's height.
    const double H = core::device().screenHeight;
    // On a screen 480 high the table gets 480 - 44 - 48 - 20 = 368.
    auto table = ui::create<ui::TableView>(ui::Rect(0, 0, W, H - 44 - 48 - 20));
    table->separatorStyle = 0;
    setVTableView(table);
    ZVUIViewController::viewDidLoad();
    setupWelcomeHeader();
    setCurControllerImageAndColor();
    noticeView_ = ui::create<ZVscroNoticeView>(ui::Rect(0, 0, W, kNoticeHeight));
    noticeView_->setHidden(true);
    root->addSubview(noticeView_);
    tryToGetNotice();
}

// With entries in hand this just restarts paging; without them it asks the server. The list is
// therefore requested on each appearance until one load fills it, and again after
// handleLocationChanged has emptied it.
void ZVRecommandViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    if (!arrWelcomes_.empty()) {
        // startTimer replaces objTimer_ without ending the old timer, so stopping first keeps two
        // timers from paging the carousel at once.
        stopTimer();
        startTimer();
    } else {
        tryToGetWelcomeList();
    }
}

void ZVRecommandViewController::viewWillDisappear(bool animated) {
    ZVUIViewController::viewWillDisappear(animated);
    if (!arrWelcomes_.empty()) stopTimer();
    // Once left, the strip does not come back on this screen.
    if (noticeView_) {
        noticeView_->disAppear();
        noticeView_->removeFromSuperview();
    }
    // Read by tryToGetNotice: a reply that comes in after the screen was left finds this flag set
    // and keeps the strip hidden.
    noticeGone_ = true;
}

void ZVRecommandViewController::setCurControllerImageAndColor() {
    if (vTableView()) vTableView()->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

// Besides recolouring, this returns the tab to its root page and reloads from the first page of
// columns. The column rows are kept in their own map and are dropped when that load is applied.
void ZVRecommandViewController::refreshThemeElement() {
    // The rows and titles take the new theme's pictures when the table asks for them again.
    forgetFixedRowsAndTitles();
    ZVUIViewController::refreshThemeElement();
    setCurControllerImageAndColor();
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    tryToGetHotProgramList(true);
}

// ---- carousel ------------------------------------------------------------------

void ZVRecommandViewController::setupWelcomeHeader() {
    if (welcomeHeader_) return;
    welcomeHeader_ = ui::create<ZVWelcomeHeader>(ui::Rect(0, 0, kHeaderWidth, kHeaderHeight));
    auto me = self();
    // This pointer shares ownership with the controller but points at its ScrollViewDelegate part.
    // The cast goes through TableViewDelegate to name the path to that base. The header's scroll
    // view and the table thus report to the same methods, which is why the scroll callbacks
    // compare addresses first.
    welcomeHeader_->vScrollView()->delegate = std::shared_ptr<ui::ScrollViewDelegate>(
        me, static_cast<ui::ScrollViewDelegate*>(static_cast<ui::TableViewDelegate*>(this)));
    std::weak_ptr<ZVRecommandViewController> weak = me;
    welcomeHeader_->vPageControl()->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto s = weak.lock()) s->pageChanged();
        },
        ui::ValueChanged);
}

// The type held in the entry is what marks an advert, so entries must be stored as exactly
// ZVAdvertisementPtr or ZVRecommendVodItemPtr; captionOf and the tap handling depend on the same
// two types.
bool ZVRecommandViewController::isAdItem(const WelcomeEntry& item) { return item.type() == typeid(ZVAdvertisementPtr); }

std::string ZVRecommandViewController::captionOf(const WelcomeEntry& item) {
    if (const auto* a = std::any_cast<ZVAdvertisementPtr>(&item)) return *a ? (*a)->adTitle : "";
    if (const auto* w = std::any_cast<ZVRecommendVodItemPtr>(&item)) return *w ? (*w)->description : "";
    return "";
}

// Places adverts among the programmes by adIndex and drops null entries, which resetWelcomeHeader
// relies on when it dereferences them. Adverts go in one after another, so a later index counts
// the adverts already placed. With programmes A, B, C, an advert X at 1 gives A, X, B, C; a next
// advert Y at 2 gives A, X, Y, B, C. An index at or past the end appends.
std::vector<ZVRecommandViewController::WelcomeEntry> ZVRecommandViewController::getWelcomeListWithAdItem(
    const std::vector<ZVRecommendVodItemPtr>& welcomes, const std::vector<ZVAdvertisementPtr>& adverts) {
    std::vector<WelcomeEntry> out;
    for (const auto& w : welcomes)
        if (w) out.emplace_back(w);
    for (const auto& a : adverts) {
        if (!a) continue;
        // A negative index reads as a huge unsigned one: appended.
        auto at = static_cast<unsigned long long>(a->adIndex);
        if (at < out.size()) out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), WelcomeEntry(a));
        else out.emplace_back(a);
    }
    return out;
}

// Rebuilds the carousel from a list that must hold no null pointers. An empty list leaves the
// present carousel as it is. The strip has n + 2 cells: a copy of the last entry in front and a
// copy of the first behind, so that paging past either end can scroll on smoothly and then jump to
// the real cell unseen.
void ZVRecommandViewController::resetWelcomeHeader(const std::vector<WelcomeEntry>& items) {
    if (items.empty()) return;
    arrWelcomes_ = items;
    auto scroll = welcomeHeader_->vScrollView();
    for (auto& cell : arrWelcomeHeaderCell_) cell->removeFromSuperview();
    arrWelcomeHeaderCell_.clear();
    const size_t n = items.size();
    std::weak_ptr<ZVRecommandViewController> weak = self();
    for (size_t i = 0; i < n + 2; ++i) {
        // For three entries the five cells show items 2, 0, 1, 2, 0, so page p lies at offset (p +
        // 1) * kHeaderWidth.
        size_t item = i == 0 ? n - 1 : i == n + 1 ? 0 : i - 1;
        auto cell =
            ui::create<ZVWelcomeCell>(ui::Rect(static_cast<double>(i) * kHeaderWidth, 0, kHeaderWidth, kHeaderHeight));
        const auto& entry = items[item];
        std::string url;
        if (const auto* a = std::any_cast<ZVAdvertisementPtr>(&entry)) url = (*a)->adShowUrl;
        if (const auto* w = std::any_cast<ZVRecommendVodItemPtr>(&entry)) url = (*w)->imageUrl;
        // The address is kept on the cell so that didDownLoadImage can find which cells a picture
        // arriving later belongs to.
        cell->setImageUrl(url);
        if (!url.empty()) cell->vImageView()->setImage(ZVImageUtil::sharedSingleton()->getImageByUrl(url, true));
        // The tag is the item's index plus one, and a copy has the same tag as its original, so a
        // tap on either opens the same entry.
        cell->setTag(static_cast<int>(item) + 1);
        cell->setCellNumber(static_cast<int>(i));
        cell->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitWelcomeCell(static_cast<ZVWelcomeCell&>(c));
            },
            ui::TouchUpInside);
        arrWelcomeHeaderCell_.push_back(cell);
        scroll->addSubview(cell);
    }
    scroll->setContentSize({static_cast<double>(n + 2) * kHeaderWidth, kHeaderHeight});
    // Starts one cell in, because the cell at offset 0 is the copy of the last entry.
    scroll->setContentOffset({kHeaderWidth, 0}, false);
    welcomeHeader_->setNumberOfPages(static_cast<int>(n));
    welcomeHeader_->vPageControl()->setCurrentPage(0);
    welcomeHeader_->vWelcomText()->setText(captionOf(items[0]));
    // The header is attached the first time there is something to show; later calls find it in
    // place and skip the table reload.
    if (vTableView() && vTableView()->tableHeaderView() != welcomeHeader_) {
        vTableView()->setTableHeaderView(welcomeHeader_);
        // The rows already shown move down below the carousel.
        vTableView()->reloadData();
    }
    stopTimer();
    startTimer();
}

// Call stopTimer first. The timer repeats every kPagingSeconds, and its weak reference keeps it
// from holding the controller alive.
void ZVRecommandViewController::startTimer() {
    std::weak_ptr<ZVRecommandViewController> weak = self();
    objTimer_ = core::RunLoop::main().schedule(kPagingSeconds, true, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->handleWelcomePaging();
    });
}

void ZVRecommandViewController::stopTimer() {
    if (objTimer_) objTimer_->invalidate();
    objTimer_ = nullptr;
}

// A page outside the list leaves the caption unchanged, which covers a list that has been emptied
// in the meantime.
void ZVRecommandViewController::showCaptionOfPage(int page) {
    if (page >= 0 && page < static_cast<int>(arrWelcomes_.size()))
        welcomeHeader_->vWelcomText()->setText(captionOf(arrWelcomes_[static_cast<size_t>(page)]));
}

// Moves one cell to the right on each tick. The page number wraps but the offset does not: with
// three entries, page 2 sits at 3 * kHeaderWidth, and the next tick sets page 0 and scrolls to the
// trailing copy at 4 * kHeaderWidth. scrollViewDidEndScrollingAnimation then moves to the real
// first cell.
void ZVRecommandViewController::handleWelcomePaging() {
    if (arrWelcomes_.empty()) return;
    auto scroll = welcomeHeader_->vScrollView();
    auto pager = welcomeHeader_->vPageControl();
    int next = pager->currentPage() + 1;
    if (next >= static_cast<int>(arrWelcomes_.size())) next = 0;
    pager->setCurrentPage(next);
    if (arrWelcomes_.size() > 1) showCaptionOfPage(next);
    scroll->setContentOffset({scroll->contentOffset().x + kHeaderWidth, 0}, true);
}

// Runs after the animated step of handleWelcomePaging. Page 0 means the strip stopped on the
// trailing copy; the jump to the same picture is not animated, so it does not show.
void ZVRecommandViewController::scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) {
    if (!welcomeHeader_ || &scrollView != welcomeHeader_->vScrollView().get()) return;
    // From the trailing copy back to the real first page.
    if (welcomeHeader_->vPageControl()->currentPage() == 0) scrollView.setContentOffset({kHeaderWidth, 0}, false);
}

// Settles the carousel after a swipe by hand, and passes the scrolling of other views on to the
// base.
void ZVRecommandViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (welcomeHeader_ && &scrollView == welcomeHeader_->vScrollView().get()) {
        const int n = static_cast<int>(arrWelcomes_.size());
        // The cell index, counting the copies. With three entries, 4 is the trailing copy and
        // becomes page 0, 0 is the leading copy and becomes page 2 at 3 * kHeaderWidth, and 1 to 3
        // are pages 0 to 2.
        int p = static_cast<int>(scrollView.contentOffset().x / kHeaderWidth);
        auto pager = welcomeHeader_->vPageControl();
        if (p == n + 1) {
            scrollView.setContentOffset({kHeaderWidth, 0}, false);
            pager->setCurrentPage(0);
        } else if (p <= 0) {
            scrollView.setContentOffset({static_cast<double>(n) * kHeaderWidth, 0}, false);
            pager->setCurrentPage(n - 1);
        } else {
            pager->setCurrentPage(p - 1);
        }
        showCaptionOfPage(pager->currentPage());
    } else {
        ZVUIViewController::scrollViewDidEndDecelerating(scrollView);
    }
    // Starting the interval afresh gives the page just reached its full time before the next
    // automatic step.
    stopTimer();
    startTimer();
}

// Answers a change made on the page control itself. The + 1 skips the leading copy.
void ZVRecommandViewController::pageChanged() {
    int page = welcomeHeader_->vPageControl()->currentPage();
    welcomeHeader_->vScrollView()->setContentOffset({kHeaderWidth * (page + 1), 0}, false);
    showCaptionOfPage(page);
}

void ZVRecommandViewController::onHitWelcomeCell(ZVWelcomeCell& cell) {
    int index = cell.tag() - 1;
    // The cells outlive the list when handleLocationChanged clears it, so a tag may point past its
    // end.
    if (index < 0 || index >= static_cast<int>(arrWelcomes_.size())) return;
    const auto& entry = arrWelcomes_[static_cast<size_t>(index)];
    if (const auto* a = std::any_cast<ZVAdvertisementPtr>(&entry)) {
        if (*a) openAdvertTarget(**a);
        return;
    }
    if (const auto* w = std::any_cast<ZVRecommendVodItemPtr>(&entry)) {
        if (auto nav = navigationController())
            nav->pushViewController(ZVScreens::open().vodDetail((*w)->programID, nullptr, true), true);
    }
}

// The prefix of the link picks the action and the remainder is its argument: "live:12" plays the
// channel whose ID is "12". A link that is empty or has none of these prefixes does nothing.
void ZVRecommandViewController::openAdvertTarget(const ZVAdvertisement& advert) {
    const std::string& link = advert.adTargetUrl;
    if (link.empty()) return;
    auto nav = navigationController();
    if (startsWith(link, "live:")) {
        std::string id = link.substr(5);
        // Searches the full channel list, not the shorter one shown in the row, so an advert can
        // name a channel that has no tile.
        for (const auto& c : arrCha_)
            if (c && c->channelID.value_or("") == id) return playChannel(c);
        // A channel that is not in the list is not played at all.
        core::log::info("home advert names a channel not in the list: " + id);
    } else if (startsWith(link, "service:")) {
        if (nav) nav->pushViewController(ZVScreens::open().businessBrowser(link.substr(8)), true);
    } else if (startsWith(link, "website:")) {
        if (nav) nav->pushViewController(ZVScreens::open().partnerSite(link.substr(8)), true);
    } else if (startsWith(link, "advert:")) {
        auto page = ui::create<ZVAdvertViewController>(ZVAdvertiseUtil::getFullTargetUrlAddUserId(link.substr(7)));
        if (nav) nav->pushViewController(page, true);
    } else if (startsWith(link, "vcs:")) {
        selectTab(ZVUITabBarController::kTabLive);
        ZVScreens::open().liveVcs(link.substr(4));
    }
}

// ---- loads -----------------------------------------------------------------------

void ZVRecommandViewController::tryToGetWelcomeList() {
    std::weak_ptr<ZVRecommandViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto welcomes = ZVRecommendUtil::sharedSingleton().getWelcomeList(10, "");
        auto adverts = ZVAdvertiseUtil::sharedSingleton().getAdRecommendList();
        core::dispatch::main().async([weak, welcomes, adverts] {
            auto s = weak.lock();
            if (!s) return;
            s->resetWelcomeHeader(
                getWelcomeListWithAdItem(welcomes.value_or(std::vector<ZVRecommendVodItemPtr>{}), adverts));
        });
    });
}

bool ZVRecommandViewController::refreshNewDataFromServer() {
    tryToGetHotProgramList(true);
    return true;
}

bool ZVRecommandViewController::continueGetDataFromServer() {
    tryToGetHotProgramList(false);
    return true;
}

// Starts one load of the channels, columns, services and sites. isLoadingProgram_ turns away a
// second call until didGetHotProgramList clears it. Resetting programOffset_ is what makes
// applySections rebuild the sections instead of adding to them. The column request has the same
// arguments for a first and a further load, so applySections has to filter out repeats.
void ZVRecommandViewController::tryToGetHotProgramList(bool firstLoad) {
    if (isLoadingProgram_) return;
    isLoadingProgram_ = true;
    if (firstLoad) programOffset_ = 0;
    // Runs as a separate load, so the current programmes may arrive before or after the channels
    // they are matched with.
    getChannelCurrentEpg();
    std::weak_ptr<ZVRecommandViewController> weak = self();
    core::dispatch::global().async([weak, firstLoad] {
        auto channels = ZVLiveUtil::sharedSingleton().getChannelInfoListCoke("0", 0, 1000, "", "", 2);
        core::ErrorPtr error;
        auto columns = ZVRecommendUtil::sharedSingleton().getWelcomeListByHot(10, "", &error);
        auto services = ZVRecommendUtil::sharedSingleton().getRecommendServicesList();
        auto sites = ZVVodUtil::sharedSingleton().getVodServicesList();
        core::dispatch::main().async([weak, firstLoad, channels, columns, services, sites, error] {
            if (auto s = weak.lock())
                s->didGetHotProgramList(firstLoad, ZVErrorUtil::handleNSError(error), channels, columns, services,
                                        sites);
        });
    });
}

// Kind 0 means success. A success without columns leaves the sections as they are and ends paging;
// a failure changes neither.
void ZVRecommandViewController::didGetHotProgramList(bool firstLoad, int kind,
                                                     const std::optional<std::vector<ZVLiveInfoPtr>>& channels,
                                                     const std::optional<std::vector<ZVRecommendListPtr>>& columns,
                                                     const std::optional<std::vector<ZVBusinessInfoItemPtr>>& services,
                                                     const std::optional<std::vector<ZVVodServicePtr>>& sites) {
    if (kind == 0) {
        if (columns && !columns->empty()) {
            applySections(firstLoad, channels.value_or(std::vector<ZVLiveInfoPtr>{}), *columns,
                          services.value_or(std::vector<ZVBusinessInfoItemPtr>{}),
                          sites.value_or(std::vector<ZVVodServicePtr>{}));
        } else {
            isMoreHotProgramsOnServer_ = false;
        }
    }
    // Cleared on success and failure alike, because a flag left set would block later loads.
    isLoadingProgram_ = false;
    // A success reloads the table there.
    handleNetworkErrorAfterGetData(kind, firstLoad);
}

// Expects at least one received column, which the caller checks. A rebuild happens when the offset
// was reset or when no sections are left, as after handleLocationChanged; otherwise the new
// columns are appended. The three fixed sections are added even when their lists are empty,
// because the rest of the class takes sections 0 to 2 to be these and columns to start at 3.
void ZVRecommandViewController::applySections(bool firstLoad, std::vector<ZVLiveInfoPtr> channels,
                                              std::vector<ZVRecommendListPtr> columns,
                                              std::vector<ZVBusinessInfoItemPtr> services,
                                              std::vector<ZVVodServicePtr> sites) {
    const size_t received = columns.size();
    if (programOffset_ == 0 || arrRecommandColumn_.empty()) {
        // The cached rows and titles go together with the sections, since a cached row would go on
        // showing the list it was made from.
        arrRecommandColumn_.clear();
        dicRecommandColumnCells_.clear();
        forgetFixedRowsAndTitles();
        // Fewer columns than a full page means the server has no further ones. Null columns count
        // as received here.
        isMoreHotProgramsOnServer_ = received >= static_cast<size_t>(kColumnsPerPage);
        // Keeps the list whole, with null and unplayable entries, because playChannel uses a
        // channel's position to find its current programme.
        arrCha_ = channels;
        Section row;
        // Takes the playable channels among the first ten received, not the first ten playable
        // ones: if two of those ten have no channelUrl, the row shows eight.
        for (size_t i = 0; i < channels.size() && i < 10; ++i)
            if (channels[i] && channels[i]->channelUrl.is_object() && !channels[i]->channelUrl.empty())
                row.channels.push_back(channels[i]);
        arrRecommandColumn_.push_back(row);
        sortByServiceSort(services);
        sortByServiceSort(sites);
        arrRecommandColumn_.push_back(Section{{}, services, {}, nullptr});
        arrRecommandColumn_.push_back(Section{{}, {}, sites, nullptr});
        for (auto& c : columns)
            if (c) arrRecommandColumn_.push_back(Section{{}, {}, {}, c});
    } else {
        // A further load keeps what is shown and adds only the columns not shown yet.
        size_t added = 0;
        for (auto& c : columns) {
            if (!c) continue;
            // Starting at + 3 is in range because a list that is not empty holds at least the
            // three fixed sections.
            bool shown =
                std::any_of(arrRecommandColumn_.begin() + 3, arrRecommandColumn_.end(),
                            [&](const Section& sec) { return sec.column && sec.column->columnID == c->columnID; });
            if (shown) continue;
            arrRecommandColumn_.push_back(Section{{}, {}, {}, c});
            ++added;
        }
        // A load that brought nothing new ends paging; otherwise the loader row would go on asking
        // for the same columns.
        if (added == 0) isMoreHotProgramsOnServer_ = false;
    }
    (void)firstLoad;
    // Counts what was received, including repeats. It is above 0 after a successful load, which
    // sends the next further load down the appending path.
    programOffset_ += static_cast<long long>(received);
}

// Call this when the data or the theme changes. createDataCell and viewForHeader hand out the
// cached objects as long as they exist, and titles are cached by section number, which may stand
// for another column after a reload.
void ZVRecommandViewController::forgetFixedRowsAndTitles() {
    for (auto& cell : fixedRowCells_) cell.reset();
    sectionTitles_.clear();
}

void ZVRecommandViewController::getChannelCurrentEpg() {
    std::weak_ptr<ZVRecommandViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto epgs = ZVLiveUtil::sharedSingleton().getCurrentEPGInfo("0", 0, 1000, 2);
        core::dispatch::main().async([weak, epgs] {
            if (auto s = weak.lock()) s->didGetChannelCurrentEpg(epgs);
        });
    });
}

// An absent or empty reply keeps the programmes from the previous load.
void ZVRecommandViewController::didGetChannelCurrentEpg(const std::optional<std::vector<ZVCurrentEpgPtr>>& epgs) {
    if (epgs && !epgs->empty()) arrLiveCurEpg_ = *epgs;
}

// Asked for once, from viewDidLoad. Notices are shown by ascending levelID, and those with equal
// levels keep the order received.
void ZVRecommandViewController::tryToGetNotice() {
    std::weak_ptr<ZVRecommandViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto notices = ZVAdvertiseUtil::sharedSingleton().getNoticeInfos("1", "", "");
        // The lambda is mutable because the captured copy of the list is sorted in place.
        core::dispatch::main().async([weak, notices]() mutable {
            auto s = weak.lock();
            if (!s || !s->noticeView_) return;
            if (notices.empty() || s->noticeGone_) {
                s->noticeView_->setHidden(true);
                return;
            }
            std::stable_sort(notices.begin(), notices.end(),
                             [](const auto& a, const auto& b) { return a->levelID < b->levelID; });
            s->noticeView_->setArrNotice(notices);
            s->noticeView_->setHidden(false);
            s->noticeView_->setAntimate();
        });
    });
}

// Empties the screen without starting a load. With arrWelcomes_ empty, a paging tick does nothing
// and the next viewWillAppear requests the carousel again.
void ZVRecommandViewController::handleLocationChanged() {
    isLoadingProgram_ = false;
    isMoreHotProgramsOnServer_ = false;
    arrWelcomes_.clear();
    arrRecommandColumn_.clear();
    dicRecommandColumnCells_.clear();
    forgetFixedRowsAndTitles();
    // Comes after the lists and caches are cleared, so the table cannot be given a row of the old
    // location.
    if (vTableView()) vTableView()->reloadData();
}

// ---- table -----------------------------------------------------------------------

int ZVRecommandViewController::numberOfSections(ui::TableView&) { return dataCount() + (isMoreDataOnServer() ? 1 : 0); }

// A strip is a section of its own with a single row, which lets it carry its own title as the
// section header.
int ZVRecommandViewController::numberOfRows(ui::TableView&, int) { return 1; }

ui::TableViewCellPtr ZVRecommandViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // The section after the last one is the base's loader row.
    if (ip.section >= dataCount()) return ZVUIViewController::cellForRow(table, ui::IndexPath{dataCount(), ip.section});
    return createDataCell(table, ip);
}

// Must agree with cellForRow on which section is the loader row: the one at dataCount().
std::optional<double> ZVRecommandViewController::heightForRow(ui::TableView& table, ui::IndexPath ip) {
    if (ip.section >= dataCount()) return kPagingRowHeight;
    return hightForTableView(table, ip);
}

double ZVRecommandViewController::hightForTableView(ui::TableView&, ui::IndexPath ip) {
    if (ip.section < 3) return kFixedRowHeight;
    return ZVVodInfoView::kHeight + ZVRecommandRowCell::spaceImageBetCellBotton;
}

std::optional<double> ZVRecommandViewController::heightForHeader(ui::TableView&, int section) {
    if (section >= dataCount()) return 0.0;
    return kColumnTitleHeight;
}

// Makes a row the first time it is asked for and then returns the same object, so its built tiles
// are kept. Sections 0 to 2 are cached by position, columns by columnID. The section must be below
// dataCount().
ui::TableViewCellPtr ZVRecommandViewController::createDataCell(ui::TableView&, ui::IndexPath ip) {
    const auto& sec = arrRecommandColumn_[static_cast<size_t>(ip.section)];
    auto me = self();
    if (ip.section < 3 && fixedRowCells_[static_cast<size_t>(ip.section)])
        return fixedRowCells_[static_cast<size_t>(ip.section)];
    switch (ip.section) {
    case 0: {
        auto cell = ui::create<ZVRecommandChannelViewCell>(sec.channels);
        // The pointer shares the controller's ownership but points at the delegate interface. The
        // row stores it weakly, so the controller keeping the row and the row knowing the
        // controller do not keep each other alive.
        cell->setDelegateChannel(std::shared_ptr<ZVRecommandChannelViewCellDelegate>(me, this));
        return fixedRowCells_[0] = cell;
    }
    case 1: {
        auto cell = ui::create<ZVRecommandBusinessViewCell>(sec.services);
        cell->setDelegateService(std::shared_ptr<ZVRecommandBusinessViewCellDelegate>(me, this));
        return fixedRowCells_[1] = cell;
    }
    case 2: {
        auto cell = ui::create<ZVRecommandVodServiceViewCell>(sec.sites);
        cell->setDelegateVodService(std::shared_ptr<ZVRecommandVodServiceViewCellDelegate>(me, this));
        return fixedRowCells_[2] = cell;
    }
    default: {
        // A section without a column goes under the empty ID and gets a row with no programmes.
        const std::string id = sec.column ? sec.column->columnID : "";
        auto it = dicRecommandColumnCells_.find(id);
        if (it != dicRecommandColumnCells_.end()) return it->second;
        auto cell = ui::create<ZVRecommandColumnCell>(sec.column ? sec.column->arrRecommendList
                                                                 : std::vector<ZVRecommendVodItemPtr>{});
        cell->setDelegateRecommand(std::shared_ptr<ZVRecommandCellDelegate>(me, this));
        dicRecommandColumnCells_[id] = cell;
        return cell;
    }
    }
}

// Titles are made once per section. The first three have fixed, localized names; a column brings
// its own name and picture. The loader section has no title, matching the height of 0 from
// heightForHeader.
std::shared_ptr<ui::View> ZVRecommandViewController::viewForHeader(ui::TableView& table, int section) {
    if (section >= dataCount()) return nullptr;
    if (auto made = sectionTitles_.find(section); made != sectionTitles_.end()) return made->second;
    auto title = ui::create<ZVRecommandColumnTitleView>(ui::Rect(0, 0, table.frame().size.width, kColumnTitleHeight));
    static const char* const kFixed[] = {"直播", "业务", "视频网站"};
    if (section < 3) {
        title->labColumnName()->setText(core::localized(kFixed[section]));
    } else if (const auto& column = arrRecommandColumn_[static_cast<size_t>(section)].column) {
        title->labColumnName()->setText(column->columnName);
        title->setImageWithColumnImageUrl(column->imageUrl);
    }
    title->btInTitleView()->setTag(section);
    std::weak_ptr<ZVRecommandViewController> weak = self();
    title->btInTitleView()->addTarget(
        this,
        [weak, section](ui::Control&) {
            if (auto s = weak.lock()) s->onHitMoreButton(section);
        },
        ui::TouchUpInside);
    sectionTitles_[section] = title;
    return title;
}

// The fixed sections lead to their tabs, and the video sites also take that tab back to its root
// page. A column switches to the same tab first and then opens its page.
void ZVRecommandViewController::onHitMoreButton(int section) {
    switch (section) {
    case 0: selectTab(ZVUITabBarController::kTabLive); return;
    case 1: selectTab(ZVUITabBarController::kTabBusiness); return;
    case 2:
        selectTab(ZVUITabBarController::kTabVod);
        popTabToRoot(ZVUITabBarController::kTabVod);
        return;
    default:
        // The section number was captured when the title was made, so it is checked against the
        // list as it is now.
        if (section < dataCount() && arrRecommandColumn_[static_cast<size_t>(section)].column) {
            selectTab(ZVUITabBarController::kTabVod);
            ZVScreens::open().vodColumn(arrRecommandColumn_[static_cast<size_t>(section)].column->columnID,
                                        ZVVodColumnFrom::Recommend);
        }
        return;
    }
}

// Gives the picture to each carousel cell with this address, so an entry and its copy at the end
// of the strip both get it. The base is told in any case, for pictures used elsewhere.
void ZVRecommandViewController::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    if (!arrWelcomes_.empty() && image)
        for (auto& cell : arrWelcomeHeaderCell_)
            if (cell->imageUrl() == url) cell->vImageView()->setImage(image);
    ZVUIViewController::didDownLoadImage(url, image);
}

// ---- taps ------------------------------------------------------------------------

void ZVRecommandViewController::playChannel(const ZVLiveInfoPtr& channel) {
    auto withEpg = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    withEpg->liveInfo = channel;
    auto at = std::find(arrCha_.begin(), arrCha_.end(), channel);
    size_t pos = static_cast<size_t>(at - arrCha_.begin());
    if (at != arrCha_.end() && pos < arrLiveCurEpg_.size() && arrLiveCurEpg_[pos])
        withEpg->currentEpg = arrLiveCurEpg_[pos];
    auto me = self();
    auto player = ZVScreens::open().player();
    if (!player) return;
    // The player gets its channel before it is presented; with no player available, nothing is
    // shown.
    player->setiPhonePlayerWithLiveInfoWithCurEpg(withEpg, 0, me);
    presentViewController(player->controller(), false);
}

void ZVRecommandViewController::onHitRecommandChannel(ZVChannelInfoView& tile) {
    if (tile.curChannel()) playChannel(tile.curChannel());
}

// Splits the service address at '&' and looks for two parameters. "page?columnId=7&columnName=教育"
// yields "7" and "教育", which opens column 7 in the video tab; another name, or none, opens the
// address in the business browser. If a parameter is repeated, the last one counts.
void ZVRecommandViewController::onHitRecommandService(ZVBusinessInfoView& tile) {
    const auto& service = tile.curService();
    if (!service) return;
    const std::string url = service->serviceURL.value_or("");
    std::string columnId, columnName;
    size_t pos = 0;
    while (pos <= url.size()) {
        size_t amp = url.find('&', pos);
        std::string part = url.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        // Looked for anywhere in the part, because the first part still has the page's path in
        // front: in "page?columnId=7" the match is at 5, and the value starts at 5 + 9 = 14.
        if (size_t at = part.find("columnId="); at != std::string::npos) columnId = part.substr(at + 9);
        if (startsWith(part, "columnName=")) columnName = part.substr(11);
        // Leaves the loop after the last part; without this, npos + 1 would wrap to 0 and the scan
        // would start again.
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    if (columnName == "教育") {
        selectTab(ZVUITabBarController::kTabVod);
        ZVScreens::open().vodColumn(columnId, ZVVodColumnFrom::Recommend);
        return;
    }
    if (auto nav = navigationController()) nav->pushViewController(ZVScreens::open().businessBrowser(url), true);
}

void ZVRecommandViewController::onHitRecommandVodService(ZVVodServicesInfoView& tile) {
    const auto& site = tile.curService();
    if (!site) return;
    if (auto nav = navigationController())
        nav->pushViewController(ZVScreens::open().partnerSite(site->serviceURL.value_or("")), true);
}

// A tile without a programme ID opens nothing.
void ZVRecommandViewController::onHitRecommandColumnProgram(const std::string& programId) {
    if (programId.empty()) return;
    if (auto nav = navigationController())
        nav->pushViewController(ZVScreens::open().vodDetail(programId, nullptr, true), true);
}
