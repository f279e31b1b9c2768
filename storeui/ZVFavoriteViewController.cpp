/*
 * Shows the favourites held in the local database and passes deletions on to the cloud. Each time
 * the screen appears it reads the records, sorts them, builds one tile per record, writes the
 * count line and then asks for a synchronisation. A tile and arrFavoriteVodShow share the same
 * record object, so marking a record as deleted is visible through both. Deleting changes neither
 * the list's length nor the count line here; both are renewed on a later load.
 */
#include "storeui/ZVFavoriteViewController.h"

#include <algorithm>

#include "foundation/ZVCountLineHtml.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "screens/ZVScreens.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil.h"

namespace {

// A null record, an absent stamp or text that is not a number counts as 0 and so sorts behind
// every positive stamp.
long long stampOf(const ZVVodFavoriteInfoPtr& f) {
    return f && f->localModifyTime ? core::text::parseInteger(*f->localModifyTime).value_or(0) : 0;
}

}  // namespace

std::string ZVFavoriteViewController::getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count) {
    return liveui::countLineHtml("您共有", name, "fdc43d", count, "fdc43d", "ffffff");
}

void ZVFavoriteViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    arrFavoriteVodShow.clear();
    auto root = view();
    ui::Size size = root->bounds().size;
    webHistory = ui::create<ui::WebView>(ui::Rect(10, 0, size.width - 20, kCountLineHeight));
    webHistory->setBackgroundColor(ui::Color::clear());
    webHistory->setOpaque(false);
    if (webHistory->scrollView()) webHistory->scrollView()->setScrollEnabled(false);
    root->addSubview(webHistory);
    // The grid takes the height left under the count line, so it starts at y = 44.
    buildGrid(ui::Rect(0, kCountLineHeight, size.width, size.height - kCountLineHeight));
}

void ZVFavoriteViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    navigationItem().setRightBarButtonItem(editButton);
    // Has to come before the count line, which takes its number from the list loaded here.
    reloadFavoriteVodInfoList();
    countHtml = getStrHtmlForResultLabWithCategoryName(ui::localized("收藏记录"),
                                                       static_cast<long long>(arrFavoriteVodShow.size()));
    webHistory->loadHTMLString(countHtml);
    // Asked for last, when the local records are already laid out.
    ZVCloudUtil::sharedSingleton().syncCloudData();
}

void ZVFavoriteViewController::reloadFavoriteVodInfoList() {
    arrFavoriteVodShow.clear();
    // Without a database the list stays empty and the grid is still laid out, with no tiles.
    if (auto db = ZVDBUtil::sharedSingleton()) {
        auto list = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*db);
        // Newest change first; among equal stamps the later-stored first.
        std::reverse(list.begin(), list.end());
        // Must be a stable sort, or the reversal above would be lost among equal stamps. With p0
        // and p1 equal and p2 newer, the reversed p2, p1, p0 stays in that order.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return stampOf(a) > stampOf(b); });
        arrFavoriteVodShow = std::move(list);
    }
    addFavoriteVodViewInScrollPannel(arrFavoriteVodShow);
}

void ZVFavoriteViewController::addFavoriteVodViewInScrollPannel(const std::vector<ZVVodFavoriteInfoPtr>& list) {
    std::vector<std::shared_ptr<ZVVodInfoView>> tiles;
    for (const auto& f : list) {
        auto tile = ui::create<ZVFavoriteVodInfoView>();
        tile->labProgramName->setText(f->programName.value_or(""));
        tile->labPlayer->setText(f->programName.value_or(""));
        tile->setImageWithProgramImageUrl(f->imageUrl.value_or(""));
        // Taps and deletions find their record through this pointer, not through a position in the
        // list.
        tile->curFavoriteVodInfo = f;
        tiles.push_back(tile);
    }
    layoutTiles(tiles);
}

void ZVFavoriteViewController::onHitFavoriteVodView(ZVFavoriteVodInfoView& tile) {
    if (!tile.curFavoriteVodInfo) return;
    if (auto nav = navigationController())
        nav->pushViewController(
            ZVScreens::open().vodDetail(tile.curFavoriteVodInfo->programID.value_or(""), nullptr, false), true);
}

void ZVFavoriteViewController::onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) {
    // The view arrives as the general type; one that is not a favourite tile, or a tile without a
    // record, is ignored.
    auto tile = std::dynamic_pointer_cast<ZVFavoriteVodInfoView>(atomView);
    if (!tile || !tile->curFavoriteVodInfo) return;
    // The record is marked before it is handed over, so the cloud code receives it with status -1
    // and fresh stamps.
    ZVCloudUtil::sharedSingleton().deleteVodFavoriteInfo(setVodFavoriteInfoDelate(tile->curFavoriteVodInfo));
}

// Changes the given record in place and returns the same pointer, so everyone holding it sees the
// deletion. The server stamp "0" marks the change as unconfirmed, and status -1 keeps it as a
// deletion still to be synchronised.
ZVVodFavoriteInfoPtr ZVFavoriteViewController::setVodFavoriteInfoDelate(const ZVVodFavoriteInfoPtr& info) {
    if (!info) return info;
    info->serverModifyTime = std::string("0");
    // The current time in seconds gets three zeros to match the millisecond stamps that stampOf()
    // compares.
    info->localModifyTime = std::to_string(ZVTimeUtil::getTimeStampNow()) + "000";
    info->status = -1;
    return info;
}

ZVVodInfoPtr ZVFavoriteViewController::toVodInfo(const ZVVodFavoriteInfo& f) {
    auto v = std::make_shared<ZVVodInfo>();
    v->programID = f.programID;
    v->programName = f.programName;
    v->imageUrl = f.imageUrl;
    v->rank = f.rank;
    v->actors = f.actors;
    v->director = f.director;
    v->time = f.year;
    // A favourite has no source for these fields, so they become empty strings rather than absent
    // ones. The fields copied above keep their state: an absent programID stays absent.
    for (auto* field : {&v->assetID, &v->providerID, &v->programDes, &v->columnID, &v->columnName, &v->categoryID,
                        &v->categoryName, &v->updateTime, &v->otherInfo})
        *field = std::string();
    v->hdFlag = 0;
    v->location = std::string("0");
    v->watchTimes = 0;
    return v;
}
