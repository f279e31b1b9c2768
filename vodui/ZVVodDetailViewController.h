#pragma once
// The page of one VOD programme: the record and its episodes from the
// portal, shown in the top and bottom panels; play with resume, favourite,
// episode downloads, the comments page, share, and the push to the TV over
// the box link or XMPP.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "store/ZVVodFavoriteInfo.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"
#include "vodui/ZVVodDetailBottomView.h"
#include "vodui/ZVVodDetailTopView.h"

class ZVVodDetailViewController : public ZVLogoAndRemoteViewController, public ZVVodDetailBottomViewDelegate {
public:
    static constexpr const char* kShareText = "您的朋友给您分享一条视频，精彩视频请关注Kostrel广电多媒体互动业务。";
    static constexpr const char* kShareImage = "icon.png";

    // initWithProgram:, initWithProgrameId:, initWithProgrameIdWithBottomTabbarNotShow:
    static std::shared_ptr<ZVVodDetailViewController> initWithProgram(const ZVVodInfoPtr& program);
    static std::shared_ptr<ZVVodDetailViewController> initWithProgrameId(const std::string& programId);
    static std::shared_ptr<ZVVodDetailViewController> initWithProgrameIdWithBottomTabbarNotShow(
        const std::string& programId);

    ZVVodDetailViewController(ZVVodInfoPtr program, std::string programId, bool tabbarHidden);
    ~ZVVodDetailViewController() override;
    void initWithNibName() override;
    void viewDidLoad() override;

    void backAction();
    void setupVodDetailTopPannel();
    void setupVodDetailBottomPanel();
    void getTheVodInfo();
    void getTheVodProgramItemsList();
    void refreshBottomEpisodeViewWithItmeList(const std::vector<ZVVodItemPtr>& items, const ZVVodInfoPtr& info);
    void onHitPlayButton();
    void onHItFavoriteButton(ui::Button& button);
    void onHitPushScreenButton();
    void sendPushScreenCommand();
    void onHitDiscussButton();
    void onHitShareButton();
    void sendXmppSwitchScreen(const core::Notification& note);
    void sendUdpSwitchScreen(const core::Notification& note);
    void playVodWithItemOffset(long long index);
    void onHitVodEpisodeInDetailBottomView(long long index) override;
    void onHitVodStartDownloadInDetailBottomView(long long index) override;
    void onHitVodPauseDownloadInDetailBottomView(long long index) override;
    static ZVVodFavoriteInfoPtr toVodFavoriteInfo(const ZVVodInfo& info);

    ZVVodInfoPtr theVodInfo;
    std::string theVodProgramId;
    bool isTabbarBottomIsHidden = false;
    std::shared_ptr<ZVVodDetailTopView> detailTopView;
    std::shared_ptr<ZVVodDetailBottomView> detailBottomView;
    std::vector<ZVVodItemPtr> arrCurVodItems;
    std::vector<ZVVodFavoriteInfoPtr> arrFavoriteList;
    ZVVodFavoriteInfoPtr curVodFavoriteInfo;
    bool epsoiedPannelIsRefreshing = false;

private:
    std::shared_ptr<ZVVodDetailViewController> self();
    // Connects `action` to `button` once, replacing what this screen connected before.
    void connect(const std::shared_ptr<ui::Button>& button, void (ZVVodDetailViewController::*action)());
    static std::string stampNow();
};
