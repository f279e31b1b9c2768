#pragma once
// The favourite VOD programmes as a grid of poster tiles under a count line;
// a tap opens the programme's detail page, edit mode deletes favourites here
// and in the cloud.
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVVodFavoriteInfo.h"
#include "vod/ZVVodInfoView.h"

class ZVFavoriteVodInfoView : public ZVVodInfoView {
public:
    using ZVVodInfoView::ZVVodInfoView;
    std::string className() const override { return "ZVFavoriteVodInfoView"; }
    ZVVodFavoriteInfoPtr curFavoriteVodInfo;
};

class ZVFavoriteViewController : public ZVLogoAndRemoteViewController, public ZVShakeAndDelateAnimaDelegate {
public:
    static constexpr double kTileGap = 11;
    static constexpr double kCountLineHeight = 44;

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void backAction();
    void onHitEditButton();
    void onHitEditStopButton();
    void reloadFavoriteVodInfoList();
    void addFavoriteVodViewInScrollPannel(const std::vector<ZVVodFavoriteInfoPtr>& list);
    void onHitFavoriteVodView(ZVFavoriteVodInfoView& tile);
    void addTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile);
    void removeTouchEventInFavoriteVodView(ZVFavoriteVodInfoView& tile);
    void atomViewShakingStart() override;
    void atomViewShakingStop() override;
    void onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& atomView) override;
    static ZVVodFavoriteInfoPtr setVodFavoriteInfoDelate(const ZVVodFavoriteInfoPtr& info);
    void didVodFavoriteUpdated() { reloadFavoriteVodInfoList(); }
    static ZVVodInfoPtr toVodInfo(const ZVVodFavoriteInfo& info);
    static std::string getStrHtmlForResultLabWithCategoryName(const std::string& name, long long count);

    std::shared_ptr<ui::ScrollView> scrvFavorite;
    ui::BarButtonItemPtr editButton, editStopButton;
    std::vector<ZVVodFavoriteInfoPtr> arrFavoriteVodShow;
    std::shared_ptr<ui::WebView> webHistory;
    std::string countHtml;

private:
    std::shared_ptr<ZVFavoriteViewController> self();
    std::vector<std::shared_ptr<ZVFavoriteVodInfoView>> tiles() const;
};
