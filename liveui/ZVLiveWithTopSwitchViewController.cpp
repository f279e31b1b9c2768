/*
 * Shows one channel table per category side by side in a horizontal pager under a bar of category
 * names. Categories, channels and current programmes are fetched separately on a background queue,
 * each behind its own loading flag, and are joined on the main queue. Index i means the same
 * category in arrLiveCategorys, arrLiveListEachTable and arrLiveTables, and a table's tag carries
 * that index. New channels or categories therefore rebuild the page lists first and reload the
 * tables afterwards. Programmes stay in a map by channel ID and are looked up when a row is
 * filled, so they may arrive before or after the channels.
 */
#include "liveui/ZVLiveWithTopSwitchViewController.h"

#include <algorithm>

#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "liveui/LiveUiTheme.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/ui/Theme.h"
#include "platform/ui/Window.h"
#include "screens/ZVScreens.h"

namespace {

// Stands in as the single category until the fetched list replaces the whole vector.
ZVLiveCategoryPtr allChannelsCategory() {
    auto all = std::make_shared<ZVLiveCategory>();
    all->categoryID = ZVLiveUtil::kAllChannelsCategoryId;
    all->categoryName = ui::localized("全部");
    all->imageUrl = "";
    return all;
}

// The fixed parts of the two programme lines, built once per localization table:
// every row refill needs them, and scrolling refills rows continuously.
struct ProgrammeLineTexts {
    uint64_t generation = 0;
    std::string playing, next, none;
};

// Returns texts kept in a static and rebuilt when the localization generation changes. There is no
// lock, so callers have to stay on one thread; rows are filled on the main one.
const ProgrammeLineTexts& programmeLineTexts() {
    static ProgrammeLineTexts texts;
    uint64_t now = core::localizationGeneration();
    if (texts.generation != now) {
        std::string colon = ui::localized("：");
        texts.playing = ui::localized("正在播放") + colon;
        texts.next = ui::localized("即将播放") + colon;
        texts.none = ui::localized("暂无相关节目信息");
        // The generation is read again after the lookups: should they advance it themselves,
        // storing the earlier value would force another rebuild on the next call.
        texts.generation = core::localizationGeneration();
    }
    return texts;
}

// A missing name and an empty one are treated alike: the prefix stays and the fallback text
// follows it.
void setProgrammeLine(ui::Label& label, const std::string& prefix, const std::optional<std::string>& name,
                      const std::string& none) {
    label.setTextParts(prefix, name && !name->empty() ? *name : none);
}

}  // namespace

ZVLiveWithTopSwitchViewController::~ZVLiveWithTopSwitchViewController() = default;

std::shared_ptr<ZVLiveWithTopSwitchViewController> ZVLiveWithTopSwitchViewController::self() {
    return std::static_pointer_cast<ZVLiveWithTopSwitchViewController>(sharedController());
}

// One entry is enough for the first table, and a size of 1 later tells tryToGetLiveAndEpgList that
// the real categories have not arrived yet.
void ZVLiveWithTopSwitchViewController::initWithNibName() {
    ZVUIViewController::initWithNibName();
    arrLiveCategorys = {allChannelsCategory()};
}

// Takes the space for the bars off the screen height. A height of 568 gives 439, or 419 when the
// version is above 993; exactly 993 still gives 439.
double ZVLiveWithTopSwitchViewController::pagerHeight(double screenHeight, double foundationVersion) {
    double h = screenHeight - 44 - 48 - 37;
    if (foundationVersion > 993) h -= 20;
    return h;
}

// Falls back to the view's width while the pager does not exist yet. Table positions, content size
// and page offsets all use this one width, so they agree with each other.
double ZVLiveWithTopSwitchViewController::pageWidth() const {
    return scrvLiveTables ? scrvLiveTables->bounds().size.width : viewWidth();
}

// Needs scrvLiveTables to exist, since its height is read without a check. With a page width of
// 320, index 2 gives a table at x = 640 tagged kTableTagBase + 2. Data source, delegate and
// superview are left to the caller.
std::shared_ptr<ui::TableView> ZVLiveWithTopSwitchViewController::makeTable(int index, const ui::Color& background) {
    double w = pageWidth();
    double h = scrvLiveTables->bounds().size.height;
    auto table = ui::create<ui::TableView>(ui::Rect(w * index, 0, w, h));
    table->separatorStyle = 0;
    table->setTag(kTableTagBase + index);
    table->setBackgroundColor(background);
    return table;
}

// The pager comes first because makeTable measures it, and the first table is handed to the base
// class before the base viewDidLoad runs. The category request goes last; its result is applied in
// a later main-queue block, when pager and bar are both in place.
void ZVLiveWithTopSwitchViewController::viewDidLoad() {
    auto root = view();
    double w = root->bounds().size.width;
    // The height is the screen's: the bars are subtracted here, as on the device.
    double screenHeight = ui::Application::shared().screenBounds().size.height;
    double h = pagerHeight(screenHeight, core::device().foundationVersion);
    scrvLiveTables = ui::create<ui::ScrollView>(ui::Rect(0, viewCategoryHeight, w, h));
    scrvLiveTables->setBackgroundColor(ui::Color::clear());
    scrvLiveTables->pagingEnabled = true;
    scrvLiveTables->bounces = true;
    scrvLiveTables->showsHorizontalScrollIndicator = false;
    scrvLiveTables->showsVerticalScrollIndicator = false;
    // The pager and the tables report to the same object, so the scroll callbacks at the end have
    // to find out which of them is calling. The cast picks the table delegate base as the way to
    // ScrollViewDelegate.
    scrvLiveTables->delegate =
        std::shared_ptr<ui::ScrollViewDelegate>(self(), static_cast<ui::TableViewDelegate*>(this));
    scrvLiveTables->setContentSize(ui::Size(w, h));
    root->addSubview(scrvLiveTables);

    auto all = makeTable(0, ui::Color::clear());
    arrLiveTables = {all};
    setVTableView(all);
    scrvLiveTables->addSubview(all);

    isLoadingLives = isLoadingEpgs = isLoadLiveCategoryList = false;
    ZVUIViewController::viewDidLoad();

    // The bar starts without titles; they are set when the category list arrives.
    viewCategory = ZVTopScrollSwitchView::initTopSwithWithTitleList(
        std::nullopt, w, viewCategoryHeight,
        std::shared_ptr<ZVTopScrollSwitchDelegate>(self(), static_cast<ZVTopScrollSwitchDelegate*>(this)));
    setCurControllerImageAndColor();
    root->addSubview(viewCategory);
    getLiveCategoryList();
}

// Programmes are fetched again on each appearance, since they go out of date while the channels
// stay the same. If a fetch is already running, this one is dropped.
void ZVLiveWithTopSwitchViewController::viewWillAppear(bool animated) {
    ZVUIViewController::viewWillAppear(animated);
    getAllChannelCurrentEpgWithNeedRefreshCells(true);
}

void ZVLiveWithTopSwitchViewController::viewDidAppear(bool animated) {
    ZVUIViewController::viewDidAppear(animated);
    applyVcsMark();
}

// Each part is tested first, as the bar and its images may not exist yet when colours are applied.
void ZVLiveWithTopSwitchViewController::setCurControllerImageAndColor() {
    if (viewCategory) {
        if (viewCategory->imgvBgAll) viewCategory->imgvBgAll->setBackgroundColor(liveui::color("bgcolor_7"));
        if (viewCategory->imgvSelected) viewCategory->imgvSelected->setBackgroundColor(liveui::color("textcolor_8"));
    }
    if (vTableView()) vTableView()->setBackgroundColor(liveui::color("bgcolor_1"));
}

void ZVLiveWithTopSwitchViewController::refreshThemeElement() {
    ZVUIViewController::refreshThemeElement();
    setCurControllerImageAndColor();
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(false);
    reloadAllLiveTables();
    for (const auto& table : arrLiveTables) table->setBackgroundColor(liveui::color("color_bg_1"));
}

// ---- fetching ----

void ZVLiveWithTopSwitchViewController::getLiveCategoryList() {
    // Both viewDidLoad and tryToGetLiveAndEpgList ask for categories, so the flag keeps two
    // requests from overlapping. It is cleared even after an empty list, which lets a later load
    // try again.
    if (isLoadLiveCategoryList) return;
    isLoadLiveCategoryList = true;
    std::weak_ptr<ZVLiveWithTopSwitchViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto list = ZVLiveUtil::sharedSingleton().getLiveCategoryList();
        core::dispatch::main().async([weak, list = std::move(list)] {
            auto s = weak.lock();
            if (!s) return;
            if (!list.empty() && s->scrvLiveTables) {
                s->arrLiveCategorys = list;
                std::vector<std::string> names;
                // A category without a name still gets an empty title; leaving it out would shift
                // every title after it away from its table.
                for (const auto& c : list) names.push_back(c && c->categoryName ? *c->categoryName : "");
                if (s->viewCategory) s->viewCategory->reloadTopSwitchWihtTitleList(names);
                // Exactly one table per category index, however often the list comes.
                int count = static_cast<int>(list.size());
                // Tables at the end are removed until the count fits, but the first always stays.
                // With 5 tables and 3 categories, those at index 4 and 3 go.
                while (static_cast<int>(s->arrLiveTables.size()) > std::max(count, 1)) {
                    s->arrLiveTables.back()->removeFromSuperview();
                    s->arrLiveTables.pop_back();
                }
                auto me = s;
                // Existing tables are kept and only the missing indexes are added: 1 table and 4
                // categories create 1, 2 and 3. These tables get their data source and delegate
                // here, unlike the first, which was given to the base class.
                for (int i = static_cast<int>(s->arrLiveTables.size()); i < count; ++i) {
                    auto table = s->makeTable(i, liveui::color("bgcolor_1"));
                    table->setDataSource(
                        std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(me.get())));
                    table->setDelegate(
                        std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(me.get())));
                    s->scrvLiveTables->addSubview(table);
                    s->arrLiveTables.push_back(table);
                }
                double w = s->pageWidth();
                // The content has to be wide enough before the next call moves the pager to the
                // selected page.
                s->scrvLiveTables->setContentSize(ui::Size(w * count, s->scrvLiveTables->bounds().size.height));
                // A shorter list may no longer contain the selected page: index 5 with 3
                // categories becomes 2. The page lists are rebuilt here, before the reload below
                // reads them.
                s->refreshLiveListShowAllTableView(std::min(s->categorySelectedIndex, count - 1));
                s->reloadAllLiveTables();
            }
            s->isLoadLiveCategoryList = false;
        });
    });
}

// Loads one page of up to 1000 channels, from the start when refreshing and from liveOffset
// otherwise. It returns true even when a load is already running and nothing new is started. The
// programmes are requested alongside, so either answer may come first.
bool ZVLiveWithTopSwitchViewController::tryToGetLiveAndEpgList(bool refresh) {
    if (isLoadingLives) return true;
    isLoadingLives = true;
    if (refresh) liveOffset = 0;
    // At most one category means only the built-in entry is there, so an earlier category request
    // failed or is still running; in the latter case its own flag stops a second one.
    if (arrLiveCategorys.size() <= 1) getLiveCategoryList();
    getAllChannelCurrentEpgWithNeedRefreshCells(true);
    long long start = liveOffset;
    std::weak_ptr<ZVLiveWithTopSwitchViewController> weak = self();
    core::dispatch::global().async([weak, start, refresh] {
        core::ErrorPtr error;
        auto page = ZVLiveUtil::sharedSingleton().getChannelInfoListCoke("0", start, start + 1000, "", "", 2, &error);
        core::dispatch::main().async([weak, page = std::move(page), error, refresh] {
            auto s = weak.lock();
            if (!s) return;
            int kind = ZVErrorUtil::handleNSError(error);
            if (kind == 0) {
                if (page && !page->empty()) {
                    // Clearing waits for a first page that has content, so a failed or empty
                    // refresh leaves the old channels in place.
                    if (s->liveOffset == 0) s->arrLiveAll.clear();
                    // A page of exactly 1000 means there may be more; 999 or fewer ends the
                    // paging.
                    s->isMoreLivesOnServer = page->size() > 999;
                    for (const auto& channel : *page) {
                        auto item = std::make_shared<ZVLiveInfoWithCurrentEpg>();
                        if (channel) item->liveInfo = channel;
                        // An item is added even for a null channel, so the list grows by as many
                        // entries as the offset does.
                        s->arrLiveAll.push_back(item);
                    }
                    s->liveOffset += static_cast<long long>(page->size());
                } else {
                    s->isMoreLivesOnServer = false;
                }
                // Rebuilds all pages while keeping the selected one. The tables must be reloaded
                // straight after, because their row counts still belong to the old lists.
                s->refreshLiveListShowAllTableView(s->categorySelectedIndex);
                s->reloadAllLiveTables();
            }
            s->isLoadingLives = false;
            s->handleNetworkErrorAfterGetData(kind, refresh);
        });
    });
    return true;
}

// Replaces the programme map with a fresh reply. An empty or missing reply keeps the old map, so
// rows do not lose their programmes over a failed fetch. A call made during a running fetch is
// dropped together with its refresh argument.
void ZVLiveWithTopSwitchViewController::getAllChannelCurrentEpgWithNeedRefreshCells(bool refresh) {
    if (isLoadingEpgs) return;
    isLoadingEpgs = true;
    std::weak_ptr<ZVLiveWithTopSwitchViewController> weak = self();
    core::dispatch::global().async([weak, refresh] {
        auto list = ZVLiveUtil::sharedSingleton().getCurrentEPGInfo("0", 0, 1000, 2);
        core::dispatch::main().async([weak, list = std::move(list), refresh] {
            auto s = weak.lock();
            if (!s) return;
            if (list && !list->empty()) {
                s->dicmLiveCurEpg.clear();
                // Entries without a channel ID cannot be matched to a row and are left out; if an
                // ID occurs twice, the later entry wins.
                for (const auto& e : *list)
                    if (e && e->channelID) s->dicmLiveCurEpg[*e->channelID] = e;
                // Every category page shows the same programmes, and a page filled
                // before they arrived would keep saying there are none.
                if (refresh) s->reloadVisibleCellsInAllLiveTables();
            }
            s->isLoadingEpgs = false;
        });
    });
}

// ---- pages ----

void ZVLiveWithTopSwitchViewController::refreshLiveListShowAllTableView(int index) {
    arrLiveListEachTable.clear();
    for (const auto& category : arrLiveCategorys) {
        std::vector<ZVLiveInfoWithCurrentEpgPtr> page;
        std::string id = category && category->categoryID ? *category->categoryID : "";
        for (const auto& item : arrLiveAll) {
            const auto& info = item->liveInfo;
            // Channels without types or a play URL appear on no page. Since items without channel
            // info are dropped as well, the row code can dereference liveInfo.
            if (!info || !info->arrChannelType || info->channelUrl.empty()) continue;
            const auto& types = *info->arrChannelType;
            if (std::find(types.begin(), types.end(), id) != types.end()) page.push_back(item);
        }
        // Added even when empty; skipping it would pair the later lists with the wrong tables.
        arrLiveListEachTable.push_back(std::move(page));
    }
    // Calling the bar's handler directly stores the index and moves the pager in one go. Without a
    // bar only the index is kept. A negative index becomes 0.
    if (viewCategory) ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*viewCategory, std::max(index, 0));
    else categorySelectedIndex = std::max(index, 0);
}

void ZVLiveWithTopSwitchViewController::reloadAllLiveTables() {
    for (const auto& table : arrLiveTables) table->reloadData();
    applyVcsMark();
}

// Selects the last category once when isVCSCatagory is set. With fewer than two categories the
// flag stays set and the call after the next table reload tries again, so it does not matter
// whether the flag or the categories come first. With 4 categories the index is 3.
void ZVLiveWithTopSwitchViewController::applyVcsMark() {
    if (!isVCSCatagory || arrLiveCategorys.size() < 2) return;
    // Cleared before selecting, so later reloads do not pull the user back to this page.
    isVCSCatagory = false;
    int last = static_cast<int>(arrLiveCategorys.size()) - 1;
    if (viewCategory) {
        viewCategory->setNameButtonSelectWithIndex(last);
        ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(*viewCategory, last);
    }
}

// Refills only the rows on screen, which is enough when the programmes change but the row count
// does not. Rows scrolled in later read the new map anyway.
void ZVLiveWithTopSwitchViewController::reloadVisibleCellsInLiveTable(const std::shared_ptr<ui::TableView>& table) {
    if (!table) return;
    auto rows = table->indexPathsForVisibleRows();
    if (!rows.empty()) table->reloadRows(rows, ui::TableView::RowAnimation::None);
}

void ZVLiveWithTopSwitchViewController::reloadVisibleCellsInAllLiveTables() {
    for (const auto& table : arrLiveTables) reloadVisibleCellsInLiveTable(table);
}

// Expects the page index, so callers subtract kTableTagBase from the tag first. An index without a
// list gives a shared empty vector, which covers tables asking before the first channels arrive.
// The reference holds only until refreshLiveListShowAllTableView rebuilds the lists.
const std::vector<ZVLiveInfoWithCurrentEpgPtr>& ZVLiveWithTopSwitchViewController::getLiveListWithTableTag(
    int index) const {
    static const std::vector<ZVLiveInfoWithCurrentEpgPtr> none;
    if (index < 0 || index >= static_cast<int>(arrLiveListEachTable.size())) return none;
    return arrLiveListEachTable[index];
}

std::shared_ptr<ui::TableView> ZVLiveWithTopSwitchViewController::tableAt(int index) const {
    if (index < 0 || index >= static_cast<int>(arrLiveTables.size())) return nullptr;
    return arrLiveTables[index];
}

// Stores the index and jumps to its page: with a page width of 320, index 2 scrolls to x = 640.
// Rebuilding the lists and applying the VCS mark go through here too, so a page change from code
// behaves like a tap.
void ZVLiveWithTopSwitchViewController::ZVTopScrollSwitchView_onHitNameButtonInTopSwitch(ZVTopScrollSwitchView&,
                                                                                         int index) {
    categorySelectedIndex = index;
    if (scrvLiveTables) scrvLiveTables->setContentOffset(ui::Point(pageWidth() * index, 0));
}

// ---- rows ----

int ZVLiveWithTopSwitchViewController::numberOfRows(ui::TableView& table, int) {
    return static_cast<int>(getLiveListWithTableTag(table.tag() - kTableTagBase).size());
}

std::optional<double> ZVLiveWithTopSwitchViewController::heightForRow(ui::TableView&, ui::IndexPath) {
    return liveCellHeight;
}

// Writes all three text lines on every call, since a reused row still holds another channel's
// texts. It is static and uses only its arguments, which lets ZVLiveViewController fill its rows
// with it. A null current gives the fallback text on both programme lines.
void ZVLiveWithTopSwitchViewController::fillTexts(ZVLiveInfoCell& cell, const ZVLiveInfo& channel,
                                                  const ZVCurrentEpg* current) {
    cell.labLiveName->setTextParts(channel.channelName ? std::string_view(*channel.channelName) : std::string_view());
    const auto& texts = programmeLineTexts();
    static const std::optional<std::string> noProgramme;
    // Pointers avoid copying the names; they refer to fields of current or to the static empty
    // value, both of which outlive this call.
    const std::optional<std::string>* playing = current ? &current->currentProgramName : &noProgramme;
    const std::optional<std::string>* next = current ? &current->nextProgramName : &noProgramme;
    // A reply names what was on air when it was made: once its programme has
    // ended and the next has begun by the device clock, the next is on air.
    if (current) {
        auto at = [](const std::optional<std::string>& t) {
            return t ? ZVTimeUtil::fullDateForTimeString(*t) : std::nullopt;
        };
        const double now = core::nowWall();
        const auto end = at(current->currentEndTime), nextStart = at(current->nextStartTime);
        const auto nextEnd = at(current->nextEndTime);
        // Say the current programme ends at 20:00 and the next runs from 20:00 to 21:00. At 20:05
        // the next one moves up and the second line shows the fallback. At 21:05 the reply covers
        // neither, and its names stay as sent. A gap before the next start also changes nothing,
        // and without an end time for the next programme the switch stays in force.
        if (end && *end <= now && nextStart && *nextStart <= now && (!nextEnd || now < *nextEnd)) {
            playing = &current->nextProgramName;
            next = &noProgramme;
        }
    }
    setProgrammeLine(*cell.labPlayingProgram, texts.playing, *playing, texts.none);
    setProgrammeLine(*cell.labNextProgram, texts.next, *next, texts.none);
}

void ZVLiveWithTopSwitchViewController::prefetchRows(ui::TableView& table, const std::vector<ui::IndexPath>& rows) {
    // Only reads: each row's channel, logo address, name and programme entry are
    // brought close before the refills, which look them up again as usual.
    const auto& list = getLiveListWithTableTag(table.tag() - kTableTagBase);
    // Rows outside the list, items without channel info and channels without a programme are
    // skipped, so this can run on indexes the lists no longer cover.
    for (const auto& ip : rows) {
        if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) continue;
        const auto& item = list[static_cast<size_t>(ip.row)];
        if (!item || !item->liveInfo) continue;
        const ZVLiveInfo& channel = *item->liveInfo;
        if (channel.imageUrl) __builtin_prefetch(channel.imageUrl->data());
        if (channel.channelName) __builtin_prefetch(channel.channelName->data());
        if (!channel.channelID) continue;
        auto it = dicmLiveCurEpg.find(*channel.channelID);
        if (it == dicmLiveCurEpg.end() || !it->second) continue;
        // Not read here: waiting for the entry would stall the loop on each row.
        const ZVCurrentEpg* current = it->second.get();
        __builtin_prefetch(&current->currentProgramName);
        __builtin_prefetch(&current->nextProgramName);
    }
}

ui::TableViewCellPtr ZVLiveWithTopSwitchViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // Kept static so that one string serves every dequeue while scrolling.
    static const std::string identifier = kCellIdentifier;
    auto cell = std::dynamic_pointer_cast<ZVLiveInfoCell>(table.dequeueReusableCell(identifier));
    if (!cell) {
        cell = ui::create<ZVLiveInfoCell>(liveCellHeight, kCellIdentifier);
        cell->delegateLiveInfoCell =
            std::shared_ptr<liveInfoCellDelegate>(self(), static_cast<liveInfoCellDelegate*>(this));
    }
    const auto& list = getLiveListWithTableTag(table.tag() - kTableTagBase);
    // The table may ask with an index from before the lists were rebuilt; the row is then returned
    // without being filled.
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) return cell;
    const auto& item = list[ip.row];
    cell->curLiveInfoWithCurEpg = item;
    const ZVLiveInfo& channel = *item->liveInfo;
    static const std::string noLogo;
    // A missing address is passed on as an empty one instead of being skipped, so the logo code
    // runs for each refill and a reused row is not left out.
    cell->setImageWithLiveImageUrl(channel.imageUrl ? *channel.imageUrl : noLogo);
    const ZVCurrentEpg* current = nullptr;
    if (channel.channelID) {
        auto it = dicmLiveCurEpg.find(*channel.channelID);
        if (it != dicmLiveCurEpg.end() && it->second) {
            // The item keeps the programme too, because the EPG button and the player receive the
            // item and not the map. The comparison saves a reference count update when nothing has
            // changed.
            if (item->currentEpg != it->second) item->currentEpg = it->second;
            current = it->second.get();
        }
    }
    fillTexts(*cell, channel, current);
    return cell;
}

// Opens the player with the tapped item, found in the list of the table that reports the tap.
// Nothing happens for an index outside that list or when no player is available.
void ZVLiveWithTopSwitchViewController::didSelectRow(ui::TableView& table, ui::IndexPath ip) {
    const auto& list = getLiveListWithTableTag(table.tag() - kTableTagBase);
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size())) return;
    auto player = ZVScreens::open().player();
    if (!player) return;
    player->setiPhonePlayerWithLiveInfoWithCurEpg(list[ip.row], 0, sharedController());
    presentViewController(player->controller(), false);
}

void ZVLiveWithTopSwitchViewController::onHitCurLiveInfoCellEpgButton(const ZVLiveInfoWithCurrentEpgPtr& item) {
    if (!item) return;
    if (auto nav = navigationController()) nav->pushViewController(ui::create<ZVLiveEpgViewController>(item), true);
}

// ---- scrolling ----

void ZVLiveWithTopSwitchViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (dynamic_cast<ui::TableView*>(&scrollView)) ZVUIViewController::scrollViewDidScroll(scrollView);
}

// Passed on only for the first table, the one tagged kTableTagBase, so letting go of another
// category's table does not reach the base class.
void ZVLiveWithTopSwitchViewController::scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) {
    if (dynamic_cast<ui::TableView*>(&scrollView) && scrollView.tag() == kTableTagBase)
        ZVUIViewController::scrollViewDidEndDragging(scrollView, willDecelerate);
}

// Finishes a swipe between pages, so the tables, which report here as well, are turned away first.
// The page is the offset divided by the width, rounded down: 640 / 320 = 2.
void ZVLiveWithTopSwitchViewController::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != scrvLiveTables.get()) return;
    double w = pageWidth();
    if (w <= 0) return;
    int page = static_cast<int>(scrollView.contentOffset().x / w);
    // An offset that matches no table changes nothing. Otherwise the bar, the stored index and the
    // base class's table all move to the new page together, and its visible rows are refilled with
    // the latest programmes.
    if (auto table = tableAt(page)) {
        if (viewCategory) viewCategory->setNameButtonSelectWithIndex(page);
        categorySelectedIndex = page;
        setVTableView(table);
        reloadVisibleCellsInLiveTable(table);
    }
}
