/*
 * Loads categories and channel pages on a background queue and applies the results on the main
 * queue, where the rest of the state lives. Channels collect in arrLiveAll;
 * onHitCategoryListViewButton filters them into arrLiveShow, which is what the table reads. The
 * same filter runs after a category tap and after each page that brings channels, so the selection
 * survives loading. The category bar is the table's header and is replaced when the categories
 * arrive.
 */
#include "liveui/ZVLiveViewController.h"

#include <algorithm>

#include "foundation/ZVErrorUtil.h"
#include "live/ZVLiveUtil.h"
#include "liveui/ZVLiveEpgViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "platform/core/Dispatch.h"

// The cast is unchecked. Background blocks take a weak pointer from it, so a pending request does
// not keep the screen alive.
std::shared_ptr<ZVLiveViewController> ZVLiveViewController::self() {
    return std::static_pointer_cast<ZVLiveViewController>(sharedController());
}

// The table is made only in viewDidLoad, so later code tests vTableView() before reloading.
void ZVLiveViewController::init() {
    ZVUIViewController::init();
    setVTableView(nullptr);
}

void ZVLiveViewController::viewDidLoad() {
    auto root = view();
    double w = viewWidth();
    auto table = ui::create<ui::TableView>(ui::Rect(0, 0, w, root->bounds().size.height - 88));
    table->separatorStyle = 0;
    setVTableView(table);
    root->addSubview(table);
    ZVUIViewController::viewDidLoad();
    root->setBackgroundColor(ui::Color::black());
    getLiveCategoryList();
}

void ZVLiveViewController::getLiveCategoryList() {
    std::weak_ptr<ZVLiveViewController> weak = self();
    core::dispatch::global().async([weak] {
        auto list = ZVLiveUtil::sharedSingleton().getLiveCategoryList();
        core::dispatch::main().async([weak, list = std::move(list)] {
            auto s = weak.lock();
            // An empty list leaves the current bar in place, and it must be ruled out before
            // begin() + 1 is formed below.
            if (!s || list.empty()) return;
            s->arrLiveCategorys = list;
            // The bar puts "全部" first itself.
            std::vector<ZVLiveCategoryPtr> portal(list.begin() + 1, list.end());
            s->viewCategory =
                ZVLiveCategoryListView::initWithLiveCategoryList(portal, s->viewWidth(), s->viewCategoryHeight);
            s->viewCategory->delegateCategoryView = std::shared_ptr<ZVLiveCategoryListViewDelegate>(
                s, static_cast<ZVLiveCategoryListViewDelegate*>(s.get()));
            // The reload makes the table ask for its header again, which is how the new bar
            // replaces the one shown so far.
            if (s->vTableView()) s->vTableView()->reloadData();
        });
    });
}

// Loads one page of up to 1000 channels. A call during a running load changes nothing and still
// returns true. The flag also keeps liveOffset steady between the request and its completion, so
// the test for 0 there refers to the page that was asked for.
bool ZVLiveViewController::tryToGetLiveAndEpgList(bool refresh) {
    if (isLoadingLives) return true;
    isLoadingLives = true;
    if (refresh) liveOffset = 0;
    long long start = liveOffset;
    std::weak_ptr<ZVLiveViewController> weak = self();
    core::dispatch::global().async([weak, start, refresh] {
        core::ErrorPtr error;
        auto page =
            ZVLiveUtil::sharedSingleton().getLiveInfoWithCurrentEpg("0", start, start + 1000, "", "", 2, &error);
        core::dispatch::main().async([weak, page = std::move(page), error, refresh] {
            auto s = weak.lock();
            if (!s) return;
            int kind = ZVErrorUtil::handleNSError(error);
            if (kind == 0 && page && !page->empty()) {
                // The old list is dropped only once a first page has really arrived, so a failed
                // or empty refresh keeps the rows on screen. After a failed refresh the offset
                // stays 0, and the next load starts over and replaces the list.
                if (s->liveOffset == 0) s->arrLiveAll.clear();
                // Only a full page suggests more: 1000 entries set the flag, 999 clear it.
                s->isMoreLivesOnServer = page->size() > 999;
                for (const auto& item : *page)
                    if (item) s->arrLiveAll.push_back(item);
                // The offset counts what the server sent, including null entries skipped above;
                // counting only the stored items would request some channels twice.
                s->liveOffset += static_cast<long long>(page->size());
                s->onHitCategoryListViewButton(s->categorySelected);
            } else if (kind == 0) {
                s->isMoreLivesOnServer = false;
            }
            s->isLoadingLives = false;
            s->handleNetworkErrorAfterGetData(kind, refresh);
        });
    });
    return true;
}

// A null category means all channels, as before the first tap. In the loop `all` is tested first,
// which keeps a null category from being dereferenced. A channel without types appears only under
// all channels.
void ZVLiveViewController::onHitCategoryListViewButton(const ZVLiveCategoryPtr& category) {
    categorySelected = category;
    arrLiveShow.clear();
    bool all = !category || category->categoryID.value_or("") == ZVLiveUtil::kAllChannelsCategoryId;
    for (const auto& item : arrLiveAll) {
        const auto& types = item->liveInfo->arrChannelType;
        if (all ||
            (types && std::find(types->begin(), types->end(), category->categoryID.value_or("")) != types->end()))
            arrLiveShow.push_back(item);
    }
    if (vTableView()) vTableView()->reloadData();
}

// The table can ask for its header before the categories are here, so an empty bar is built and
// kept until getLiveCategoryList replaces it.
std::shared_ptr<ui::View> ZVLiveViewController::viewForHeader(ui::TableView&, int) {
    if (!viewCategory)
        viewCategory = ZVLiveCategoryListView::initWithLiveCategoryList({}, viewWidth(), viewCategoryHeight);
    return viewCategory;
}

int ZVLiveViewController::numberOfRows(ui::TableView&, int) { return static_cast<int>(arrLiveShow.size()); }

ui::TableViewCellPtr ZVLiveViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ZVLiveInfoCell>(
        table.dequeueReusableCell(ZVLiveWithTopSwitchViewController::kCellIdentifier));
    if (!cell) {
        cell = ui::create<ZVLiveInfoCell>(liveCellHeight, ZVLiveWithTopSwitchViewController::kCellIdentifier);
        cell->delegateLiveInfoCell =
            std::shared_ptr<liveInfoCellDelegate>(self(), static_cast<liveInfoCellDelegate*>(this));
    }
    // An index outside the list returns the row without filling it, so a reused one keeps its
    // former content.
    if (ip.row < 0 || ip.row >= static_cast<int>(arrLiveShow.size())) return cell;
    const auto& item = arrLiveShow[ip.row];
    cell->curLiveInfoWithCurEpg = item;
    cell->setImageWithLiveImageUrl(item->liveInfo->imageUrl.value_or(""));
    // The programme comes paired with the channel in the item, so no separate lookup is needed; a
    // missing one is passed as null.
    ZVLiveWithTopSwitchViewController::fillTexts(*cell, *item->liveInfo, item->currentEpg.get());
    return cell;
}

void ZVLiveViewController::onHitCurLiveInfoCellEpgButton(const ZVLiveInfoWithCurrentEpgPtr& item) {
    if (!item) return;
    if (auto nav = navigationController()) nav->pushViewController(ui::create<ZVLiveEpgViewController>(item), true);
}
