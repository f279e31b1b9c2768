#pragma once
// The VOD play history as a grid of poster tiles, newest watched first; a tap
// resumes the programme in the player, edit mode deletes entries here and in
// the cloud.
#include <memory>
#include <string>
#include <vector>

#include "store/ZVVodHistoryInfo.h"
#include "storeui/ZVVodTileGridViewController.h"

class ZVHistoryVodInfoView : public ZVVodInfoView {
public:
    using ZVVodInfoView::ZVVodInfoView;
    void init() override;
    std::string className() const override { return "ZVHistoryVodInfoView"; }
    ZVVodHistoryInfoPtr curHistoryVodInfo;
};

class ZVHistoryViewController : public ZVVodTileGridViewController {
public:
    using ZVVodTileGridViewController::ZVVodTileGridViewController;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void reloadHistoryVodInfoList();
    void addHistoryVodViewInScrollPannel(const std::vector<ZVVodHistoryInfoPtr>& list);
    void onHitHistoryVodView(ZVHistoryVodInfoView& tile);
    void onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) override;
    static ZVVodHistoryInfoPtr setVodHistoryInfoDelate(const ZVVodHistoryInfoPtr& info);
    void didVodHistoryUpdated() { reloadHistoryVodInfoList(); }
    // "观看到:01:02:05" and "第12集" (nothing for an episode that is not above 0).
    static std::string positionCaption(long long seconds);
    static std::string episodeCaption(const std::optional<std::string>& episodeId);

    std::shared_ptr<ui::ScrollView>& scrvHistory = grid_;
    std::vector<ZVVodHistoryInfoPtr> arrHistoryVodShow;

protected:
    bool isGridTile(const ui::View& v) const override { return dynamic_cast<const ZVHistoryVodInfoView*>(&v); }
    void onTileTapped(ZVVodInfoView& tile) override { onHitHistoryVodView(static_cast<ZVHistoryVodInfoView&>(tile)); }
};
