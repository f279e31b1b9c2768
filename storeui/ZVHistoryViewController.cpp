/*
 * Shows the stored play history as tiles and acts on taps and deletions. Loading and refreshing
 * both go through reloadHistoryVodInfoList, which reads the local store, builds one tile per entry
 * and hands the tiles to the base class for layout. A tile holds a shared pointer to its entry, so
 * the tap and delete paths need nothing but the tile. A tap fetches episodes and programme details
 * on the global queue, then returns to the main queue to open the player. A deletion marks the
 * entry before it goes to the cloud utility.
 */
#include "storeui/ZVHistoryViewController.h"

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/ui/Theme.h"
#include "screens/ZVScreens.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "vod/ZVVodUtil.h"

void ZVHistoryVodInfoView::init() {
    ZVVodInfoView::init();
    labProgramName->setHidden(false);
    labProgramName->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("color_bg_txt_3"));
    // Halves the label to fit the single line set below. The change builds on the current frame,
    // so running init twice on one tile would halve it twice.
    ui::Rect f = labPlayer->frame();
    labPlayer->setFrame(ui::Rect(f.origin.x, f.origin.y, f.size.width, f.size.height / 2));
    labPlayer->setNumberOfLines(1);
    labPlayer->setFont(ui::Font::systemFont(11));
    labDescription->setHidden(false);
    labDescription->setFont(ui::Font::systemFont(13));
    labDescription->setMinimumFontSize(11);
    labDescription->setAdjustsFontSizeToFitWidth(true);
}

std::string ZVHistoryViewController::positionCaption(long long seconds) {
    return ui::localized("观看到") + ":" + ZVTimeUtil::timeStringFor(static_cast<double>(seconds));
}

std::string ZVHistoryViewController::episodeCaption(const std::optional<std::string>& episodeId) {
    if (!episodeId) return {};
    // The number is just a test; the caption uses the id's own text. "x" does not parse and "0" is
    // not above 0, so both give an empty caption.
    auto n = core::text::parseInteger(*episodeId);
    if (!n || *n <= 0) return {};
    return ui::localized("第") + *episodeId + ui::localized("集");
}

void ZVHistoryViewController::viewDidLoad() {
    ZVLogoAndRemoteViewController::viewDidLoad();
    arrHistoryVodShow.clear();
    ui::Size size = view()->bounds().size;
    // The grid has to exist before the reload, because layoutTiles uses grid_ without checking it.
    buildGrid(ui::Rect(0, 0, size.width, size.height - 44));
    reloadHistoryVodInfoList();
    ZVCloudUtil::sharedSingleton().syncCloudData();
}

void ZVHistoryViewController::viewWillAppear(bool animated) {
    ZVLogoAndRemoteViewController::viewWillAppear(animated);
    navigationItem().setRightBarButtonItem(editButton);
}

void ZVHistoryViewController::reloadHistoryVodInfoList() {
    // Cleared first, so without a database the grid ends up empty instead of keeping old rows.
    arrHistoryVodShow.clear();
    // Newest watched first, as the store gives them.
    if (auto db = ZVDBUtil::sharedSingleton()) arrHistoryVodShow = ZVDBUtil_VodHistory::queryVodHistoryInfoList(*db);
    addHistoryVodViewInScrollPannel(arrHistoryVodShow);
}

void ZVHistoryViewController::addHistoryVodViewInScrollPannel(const std::vector<ZVVodHistoryInfoPtr>& list) {
    std::vector<std::shared_ptr<ZVVodInfoView>> tiles;
    for (const auto& h : list) {
        auto tile = ui::create<ZVHistoryVodInfoView>();
        tile->labProgramName->setText(h->programName.value_or(""));
        tile->labPlayer->setText(ZVTimeUtil::getLocalModifyTimeForShow(h->localModifyTime.value_or("")));
        tile->labDescription->setText(positionCaption(h->lastPosition));
        tile->setImageWithProgramImageUrl(h->imageUrl.value_or(""));
        if (auto caption = episodeCaption(h->episodeID); !caption.empty()) tile->setEpisodeNameShow(caption);
        // The entry is shared, not copied, so a later deletion mark can be seen through the tile.
        tile->curHistoryVodInfo = h;
        tiles.push_back(tile);
    }
    layoutTiles(tiles);
}

void ZVHistoryViewController::onHitHistoryVodView(ZVHistoryVodInfoView& tile) {
    auto entry = tile.curHistoryVodInfo;
    if (!entry) return;
    // A weak pointer lets the screen go away while the requests run; the entry is held strongly
    // because the worker still reads it.
    std::weak_ptr<ZVHistoryViewController> weak = std::static_pointer_cast<ZVHistoryViewController>(sharedController());
    core::dispatch::global().async([weak, entry] {
        std::string id = entry->programID.value_or("");
        auto items = ZVVodUtil::sharedSingleton().getProgramInfoItem(id, "", "", entry->episodeID.value_or(""));
        auto info = ZVVodUtil::sharedSingleton().getProgramInfo(id, "", "");
        core::dispatch::main().async([weak, items = items.value_or(std::vector<ZVVodItemPtr>{}), info] {
            auto s = weak.lock();
            // Empty stands for a failed fetch as well as for a programme without episodes, since a
            // missing result became an empty list above.
            if (!s || items.empty()) return;
            auto player = ZVScreens::open().player();
            if (!player) return;
            std::vector<std::shared_ptr<ZVVodItem>> list(items.begin(), items.end());
            player->setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(list, 0, 0, info, s);
            s->presentViewController(player->controller(), false);
        });
    });
}

void ZVHistoryViewController::onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) {
    auto tile = std::dynamic_pointer_cast<ZVHistoryVodInfoView>(atomView);
    if (!tile || !tile->curHistoryVodInfo) return;
    ZVCloudUtil::sharedSingleton().deleteVodHistoryInfo(setVodHistoryInfoDelate(tile->curHistoryVodInfo));
}

// Marks the caller's entry in place and returns the same pointer; null passes through. Appending
// "000" turns the seconds into milliseconds text, so 1767000000 becomes "1767000000000".
ZVVodHistoryInfoPtr ZVHistoryViewController::setVodHistoryInfoDelate(const ZVVodHistoryInfoPtr& info) {
    if (!info) return info;
    info->serverModifyTime = "0";
    info->localModifyTime = std::to_string(ZVTimeUtil::getTimeStampNow()) + "000";
    info->status = -1;
    return info;
}
