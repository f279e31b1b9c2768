/*
 * Declares a tile that carries its favourite record and a controller that fills the inherited grid
 * with such tiles. Taps and deletions come in through overridden hooks and reach the record
 * through the tile. The list is reloaded on each appearance and by didVodFavoriteUpdated(), which
 * leaves the count line as it was.
 */
#pragma once
// The favourite VOD programmes as a grid of poster tiles under a count line;
// a tap opens the programme's detail page, edit mode deletes favourites here
// and in the cloud.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVVodFavoriteInfo.h"
#include "storeui/ZVVodTileGridViewController.h"
#include "vod/ZVVodInfoView.h"

class ZVFavoriteVodInfoView : public ZVVodInfoView {
public:
    using ZVVodInfoView::ZVVodInfoView;
    std::string className() const override { return "ZVFavoriteVodInfoView"; }
    // The same object as in the controller's list, not a copy; without it, taps and deletions do
    // nothing.
    ZVVodFavoriteInfoPtr curFavoriteVodInfo;
};

class ZVFavoriteViewController : public ZVVodTileGridViewController {
public:
    static constexpr double kCountLineHeight = 44;

    using ZVVodTileGridViewController::ZVVodTileGridViewController;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void reloadFavoriteVodInfoList();
    void addFavoriteVodViewInScrollPannel(const std::vector<ZVVodFavoriteInfoPtr>& list);
    void onHitFavoriteVodView(ZVFavoriteVodInfoView& tile);
    void addTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile) { attachTap(tile); }
    void removeTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile) { detachTap(tile); }
    void onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) override;
    static ZVVodFavoriteInfoPtr setVodFavoriteInfoDelate(const ZVVodFavoriteInfoPtr& info);
    void didVodFavoriteUpdated() { reloadFavoriteVodInfoList(); }
    static ZVVodInfoPtr toVodInfo(const ZVVodFavoriteInfo& info);
    static std::string getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count);

    // Another name for the inherited grid_, not a second view: it refers to the pointer itself, so
    // it stays right when grid_ is assigned later.
    std::shared_ptr<ui::ScrollView>& scrvFavorite = grid_;
    // The records in display order, newest first. A deleted one stays here until the next reload.
    std::vector<ZVVodFavoriteInfoPtr> arrFavoriteVodShow;
    std::shared_ptr<ui::WebView> webHistory;
    std::string countHtml;

protected:
    bool isGridTile(const ui::View& v) const override { return dynamic_cast<const ZVFavoriteVodInfoView*>(&v); }
    // The cast is unchecked, so taps may be attached only to ZVFavoriteVodInfoView tiles.
    void onTileTapped(ZVVodInfoView& tile) override { onHitFavoriteVodView(static_cast<ZVFavoriteVodInfoView&>(tile)); }
};
