#include "app/ZVAppComposition.h"

#include "app/ZVAssetMoviePlayerViewController.h"
#include "app/ZVNeighbourAdapters.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountCenterViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "boxlink/ZVUdpUtil.h"
#include "home/ZVApnsUtil.h"
#include "home/ZVHomeNeighbours.h"
#include "home/ZVRecommandViewController.h"
#include "home/ZVSearchViewController.h"
#include "home/ZVStartupAdvertView.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "liveui/ZVNeighbourScreens.h"
#include "medialib/ZVMediaHomeViewController.h"
#include "medialib/ZVMediaNeighbours.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "pay/ZVBusinessViewController.h"
#include "pay/ZVCertainBusinessViewController.h"
#include "pay/ZVMyOrderViewController.h"
#include "pay/ZVNonPayOrderViewController.h"
#include "pay/ZVPayServices.h"
#include "pay/ZVPurchasePages.h"
#include "pay/ZVPurchaseProductsViewController.h"
#include "pay/ZVRechargeRecordViewController.h"
#include "pay/ZVPaymentReturnCheck.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "playerui/ZVPlayerNeighbours.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/sdk/LocalNotifications.h"
#include "platform/sdk/PaymentSdk.h"
#include "playerui/ZVSingletonMessageHandlerUtil.h"
#include "platform/sdk/ShareSdk.h"
#include "portal/ZVNetworkHostUtil.h"
#include "remote/ZVRemoteNeighbours.h"
#include "remote/ZVRemoteViewController.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "store/ZVCloudUtil.h"
#include "xmppui/ZVSwitchScreenNeighbours.h"
#include "xmppui/ZVXMPPGroupAndFriendsView.h"
#include "xmppui/ZVXmppEnginePushes.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"
#include "xmppui/ZVXmppSettingsView.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodServiceViewController.h"

namespace {

std::optional<std::string> given(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// Selects a tab of the running tab bar and gives the first screen of its stack.
std::shared_ptr<ui::ViewController> selectTabRoot(int index) {
    auto tabs = ZVAppDelegate::sharedSingleton()->tabBarController();
    if (!tabs) return nullptr;
    tabs->setSelectedIndex(index);
    const auto& children = tabs->viewControllers();
    std::shared_ptr<ui::ViewController> root =
        children.size() > static_cast<size_t>(index) ? children[static_cast<size_t>(index)] : nullptr;
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root))
        root = nav->viewControllers().empty() ? nullptr : nav->viewControllers().front();
    return root;
}

}  // namespace

void ZVAppComposition::installPlatformSeams() {
    ZVNetworkHostUtil::installErrorSeams();
    ZVSystemUtil::installConfigurationLookup();
    ZVThemeManager::installUiThemeProvider();
    ZVProgramBookingUtil::installIntoCloudUtil();
    // The box link and the media servers know each other only through these
    // two seams: a lost box restarts the media server, and the media screens
    // push through the link to the paired box.
    ZVUdpUtil::sharedSingleton().setMediaServerRestart(
        [] { ZVLocalMediaUtil::sharedSingleton()->restartHttpServer(); });
    ZVMediaBoxLink::install(ZVMediaBoxLink{
        [] { return ZVUdpUtil::deviceIPAddress(); },
        [](const std::string& url, const std::string& appUrl, const std::string& hostIp) {
            ZVUdpUtil::sharedSingleton().pushPicture(url, appUrl, hostIp);
        },
        [](const std::string& url, const std::string& appUrl, const std::string& hostIp) {
            ZVUdpUtil::sharedSingleton().pushVideo(url, appUrl, hostIp);
        }});
    // The order lists and the business screens reach the pay service here.
    ZVPayServices::install(std::make_shared<ZVPortalPayServices>());
    // The purchase sheet stacks the pages built beside it.
    ZVPurchasePageFactory::installBuiltPages();
    // Until the accounts dialogs and the account centre exist, the sheet
    // reaches the delegate's login dialog and personal centre.
    ZVPurchaseProductsViewController::setShowLoginAfterPurchase(
        [] {
            const auto& services = ZVAppDelegate::sharedSingleton()->services();
            if (services.showLoginDialog) services.showLoginDialog(false);
        });
    ZVPurchaseProductsViewController::setMakeAccountCenter([]() -> std::shared_ptr<ui::ViewController> {
        const auto& services = ZVAppDelegate::sharedSingleton()->services();
        return services.makePersonalCenter ? services.makePersonalCenter() : nullptr;
    });
    installPaymentSdk();
    // The personal centre opens the one media library; the other neighbour
    // screens keep their placeholders until their subsystems install them.
    auto mediaScreens = ZVNeighbourScreens::current();
    mediaScreens.mediaLibrary = []() -> std::shared_ptr<ui::ViewController> {
        return ZVMediaHomeViewController::sharedSingleton();
    };
    ZVNeighbourScreens::install(mediaScreens);
    // The media library pushes to the box the remote screen is paired with.
    auto library = ZVMediaNeighbours::current();
    library.remoteBoxAddress = [] { return ZVRemoteViewController::sharedSingleton()->deviecConnectIP().value_or(""); };
    library.discoverBox = [] { ZVRemoteViewController::sharedSingleton()->startDiscovery(); };
    ZVMediaNeighbours::install(std::move(library));
    // The remote button of the base screens opens the one remote screen.
    ZVLogoAndRemoteViewController::setRemoteControllerProvider(
        []() -> std::shared_ptr<ui::ViewController> { return ZVRemoteViewController::sharedSingleton(); });
    // Screen switching: the engine reaches family devices through the XMPP
    // client, and the coordinator opens the real switch-target picker.
    ZVXmppEnginePushes::installForEngine();
    ZVSwitchScreenNeighbours switchScreen;
    switchScreen.picker = []() -> ZVSwitchScreenPickerPtr {
        return ui::create<ZVXMPPGroupAndFriendsView>(ui::Rect(0, 0, ZVXMPPGroupAndFriendsView::kWidth,
                                                              ZVXMPPGroupAndFriendsView::kHeight));
    };
    // The box the remote screen keeps is the coordinator's last choice of box.
    switchScreen.remoteScreen = []() -> std::shared_ptr<ui::ViewController> {
        return ZVRemoteViewController::sharedSingleton();
    };
    switchScreen.deviecConnectIP = [] { return ZVRemoteViewController::sharedSingleton()->deviecConnectIP(); };
    switchScreen.setDeviecConnectIP = [](const std::string& ip) {
        ZVRemoteViewController::sharedSingleton()->setDeviecConnectIP(ip);
    };
    ZVSwitchScreenNeighbours::install(std::move(switchScreen));
    installVodScreens();
    installPlayerScreen();
    installPayScreens();
    installRemoteNeighbours();
    installMediaLibraryNeighbours();
    installHomeNeighbours();
    installReminderDelivery();
}

void ZVAppComposition::installReminderDelivery() {
    // Installed before the run loop's first pass: a reminder that fell due
    // while the client was down is delivered on that pass, as a launch from it.
    sdk::LocalNotifications::shared().setDeliveryHandler([](const sdk::LocalNotification& reminder) {
        sdk::LocalNotifications::shared().presentAlert(reminder);
        ZVAppDelegate::sharedSingleton()->didReceiveLocalNotification(reminder.userInfo);
    });
}

void ZVAppComposition::installHomeNeighbours() {
    // What the home and search tabs open: the player, the programme page, the
    // partner-site and business browsers, a column of the VOD tab, the live
    // tab's VCS category and the voice panel.
    auto home = ZVHomeNeighbours::installed();
    home.playerForLive = [](const ZVLiveInfoWithCurrentEpgPtr& channel, double playInitTimeBetNow,
                            const ZVHomeNeighbours::Screen& presenting) -> ZVHomeNeighbours::Screen {
        auto player = ZVNeighbourScreens::makePlayerScreen();
        player->setiPhonePlayerWithLiveInfoWithCurEpg(channel, playInitTimeBetNow, presenting);
        return player->controller();
    };
    home.playerForPlayback = [](const ZVLiveInfoPtr& channel, const ZVEpgPtr& epg, double dateStartPlay,
                                const ZVHomeNeighbours::Screen& presenting) -> ZVHomeNeighbours::Screen {
        auto player = ZVNeighbourScreens::makePlayerScreen();
        player->setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(channel, epg, dateStartPlay, presenting);
        return player->controller();
    };
    home.vodDetailWithProgramId = [](const std::string& programId) -> ZVHomeNeighbours::Screen {
        return ZVVodDetailViewController::initWithProgrameId(programId);
    };
    home.vodDetailWithProgram = [](const ZVVodInfoPtr& program) -> ZVHomeNeighbours::Screen {
        return ZVVodDetailViewController::initWithProgram(program);
    };
    home.partnerSiteBrowser = [](const std::string& url) -> ZVHomeNeighbours::Screen {
        return ui::create<ZVVodServiceViewController>(url);
    };
    home.businessBrowser = [](const std::string& url) -> ZVHomeNeighbours::Screen {
        return ZVCertainBusinessViewController::initWithPorgramUrl(url);
    };
    home.vodColumn = [](const std::string& columnId, const ZVHomeNeighbours::Screen&) {
        if (auto vod = std::dynamic_pointer_cast<ZVVodCategoryViewController>(selectTabRoot(ZVUITabBarController::kTabVod)))
            vod->pushZVVodViewControllerWithColumnIdFromCommandController(columnId);
    };
    // The live tab opens on its VCS category, the last of its strip.
    home.liveVcs = [](const std::string&) {
        if (auto live = std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(selectTabRoot(ZVUITabBarController::kTabLive)))
            live->initWithVCS();
    };
    home.voicePanel = [] { ZVVoiceXunFeiUtil::sharedSingleton()->showXunFeiVoicePannelForGetWords(); };
    ZVHomeNeighbours::install(std::move(home));
}

void ZVAppComposition::installRemoteNeighbours() {
    // The remote screen brings the switch-screen coordinator with it, and a
    // refused channel opens the real purchase sheet.
    auto remote = ZVRemoteNeighbours{};
    remote.createSwitchScreenCoordinator = [] { ZVXmppSingletonMessageHandler::sharedSingleton(); };
    remote.makePurchaseScreen = [](const std::string& programId) -> std::shared_ptr<ui::ViewController> {
        return ZVPurchaseProductsViewController::initWithProgramID(programId);
    };
    ZVRemoteNeighbours::install(std::move(remote));
    // The VOD screens push to the box the one remote screen drives.
    auto screens = ZVNeighbourScreens::current();
    screens.remoteScreen = []() -> ZVRemoteScreenPtr {
        static const auto adapter = std::make_shared<ZVRemoteScreenAdapter>();
        return adapter;
    };
    // The login dialogs' video-share settings are the invitation-policy dialog;
    // its owner there keeps nothing of the choice.
    screens.videoShareSettings.make = [](std::function<void()> onConfirm,
                                         std::function<void()> onCancel) -> std::shared_ptr<ZVDialogBaseImageView> {
        return ZVXmppSettingsView::makeDialog(
            [onConfirm = std::move(onConfirm)](const std::string&) {
                if (onConfirm) onConfirm();
            },
            std::move(onCancel));
    };
    ZVNeighbourScreens::install(std::move(screens));
}

void ZVAppComposition::installMediaLibraryNeighbours() {
    // The media library plays downloads through the player screen and library
    // videos full screen, and shows the download screens' tiles and the home
    // tab's section titles.
    auto library = ZVMediaNeighbours::current();
    library.makePlayer = [] { return ZViPhonePlayerViewController::makePlayerScreen(); };
    library.makeDownloadTile = [](const ZVVodDownloadItemPtr& item) -> ZVDownloadTilePtr {
        return ui::create<ZVDownloadTileAdapter>(item);
    };
    library.makeColumnTitleView = [](ui::Rect frame) -> std::shared_ptr<ZVColumnTitleView> {
        return ui::create<ZVColumnTitleViewAdapter>(frame);
    };
    library.playAssetFullScreen = [](const std::string& assetUrl, const ZVMediaNeighbours::Controller& presenter) {
        if (presenter) presenter->presentViewController(ui::create<ZVAssetMoviePlayerViewController>(assetUrl), false);
    };
    ZVMediaNeighbours::install(std::move(library));
}

void ZVAppComposition::installPayScreens() {
    // The account centre, the login dialog and the user page open the purchase
    // sheet and the order screens here.
    auto screens = ZVNeighbourScreens::current();
    screens.purchaseWithProgramID = [](const std::string& programId) -> ZVNeighbourScreens::Controller {
        return ZVPurchaseProductsViewController::initWithProgramID(programId);
    };
    screens.purchaseWithAccountCenter = [](const std::string& programId,
                                           bool fromAccountCenter) -> ZVNeighbourScreens::Controller {
        return ZVPurchaseProductsViewController::initWithProgramIDWithAccountCenter(programId, fromAccountCenter);
    };
    screens.purchaseWithAccountBalance =
        [](const std::optional<std::string>& balance) -> ZVNeighbourScreens::Controller {
        return ZVPurchaseProductsViewController::initWithAccountBalance(balance ? core::Json(*balance) : core::Json());
    };
    screens.unpaidOrders = [](const std::string& title, const std::string& image) -> ZVNeighbourScreens::Controller {
        return ui::create<ZVNonPayOrderViewController>(title, image);
    };
    screens.orders = [](const std::string& title, const std::string& image) -> ZVNeighbourScreens::Controller {
        return ui::create<ZVMyOrderViewController>(title, image);
    };
    screens.rechargeRecords = [](const std::string& title, const std::string& image) -> ZVNeighbourScreens::Controller {
        return ui::create<ZVRechargeRecordViewController>(title, image);
    };
    ZVNeighbourScreens::install(std::move(screens));
}

void ZVAppComposition::installVodScreens() {
    // The favourites and other screens that open a programme by id reach the
    // VOD detail page here.
    auto screens = ZVNeighbourScreens::current();
    screens.vodDetail = [](const std::string& programId) -> ZVNeighbourScreens::Controller {
        return ZVVodDetailViewController::initWithProgrameIdWithBottomTabbarNotShow(programId);
    };
    ZVNeighbourScreens::install(std::move(screens));
}

void ZVAppComposition::installPlayerScreen() {
    auto player = ZVPlayerNeighbours::installed();
    // The coordinator holds the engine of the screen on display; it is made at its first use.
    player.setPlayer = [](const std::shared_ptr<ZVVideoPlayer>& engine) {
        ZVXmppSingletonMessageHandler::sharedSingleton().setPlayer(engine);
    };
    player.player = [] { return ZVXmppSingletonMessageHandler::sharedSingleton().player(); };
    player.showLoginNotifyView = [] { ZVRNBlurNotify::sharedSingleton()->showLoginNotifyView(); };
    player.purchaseWithProgramID = [](const std::string& programId) -> std::shared_ptr<ui::ViewController> {
        return ZVPurchaseProductsViewController::initWithProgramID(programId);
    };
    // The player pushes to and pulls from the box the one remote screen drives.
    player.remoteController = []() -> std::shared_ptr<ui::ViewController> {
        return ZVRemoteViewController::sharedSingleton();
    };
    player.deviecConnectIP = [] { return ZVRemoteViewController::sharedSingleton()->deviecConnectIP().value_or(""); };
    player.setDeviecConnectIP = [](const std::string& ip) {
        ZVRemoteViewController::sharedSingleton()->setDeviecConnectIP(ip);
    };
    ZVPlayerNeighbours::install(std::move(player));
    auto screens = ZVNeighbourScreens::current();
    screens.playerScreen = [] { return ZViPhonePlayerViewController::makePlayerScreen(); };
    ZVNeighbourScreens::install(std::move(screens));
}

void ZVAppComposition::installPaymentSdk() {
    // The stand-in's wallet signs its URL returns with a key of its own,
    // made once per process; the client checks them with its public half
    // unless the deployment names the platform's key.
    static const sdk::PaymentSdk::KeyPair key = sdk::PaymentSdk::makeKeyPair();
    sdk::PaymentSdk& payment = sdk::PaymentSdk::shared();
    payment.setWalletKey(key);
    if (core::settings::text(ZVPaymentReturnCheck::kPublicKeySetting).empty())
        core::settings::set(ZVPaymentReturnCheck::kPublicKeySetting, key.publicKeyBase64);
    payment.setUrlOpener([](const std::string& url) { return ZVAppDelegate::sharedSingleton()->openURL(url); });
}

ZVAppServices ZVAppComposition::makeServices() {
    ZVAppServices s;
    s.requestNotificationPermission = [] {
        bool allowed = sdk::LocalNotifications::shared().alertsAllowed();
        core::log::infof("start-up: notifications %s", allowed ? "allowed" : "not allowed");
    };
    s.registerShareSdk = [](const std::string& appKey) { sdk::ShareSdk::shared().registerApp(appKey); };
    s.cleanApplicationIconBadgeNumber = [] { ZVProgramBookingUtil::sharedSingleton().cleanApplicationIconBadgeNumber(); };
    s.getOnLineInfo = [](std::string* message) {
        ZVError error;
        int result = ZVAccountUtil::sharedSingleton()->getOnLineInfo(&error);
        if (message) *message = error.errorMessage().value_or("");
        return result;
    };
    s.login = [](const std::string& user, const std::string& password, std::string* token, const std::string& apIp,
                 const std::string& apMac, std::string* message) {
        ZVError error;
        ZVAccountUtil::Text got;
        int result = ZVAccountUtil::sharedSingleton()->login4Kostrel(user, password, &got, given(apIp), given(apMac), &error);
        if (token) *token = got.value_or("");
        if (message) *message = error.errorMessage().value_or("");
        return result;
    };
    s.syncCloudData = [] { ZVCloudUtil::sharedSingleton().syncCloudData(); };
    s.fetchStartupAdvert = [] { ZVStartupAdvert::shared()->fetch(); };
    // From launch on, play-right refusals become the login, purchase and error prompts.
    s.createPlayRightPromptHandler = [] { ZVSingletonMessageHandlerUtil::sharedSingleton(); };
    // The tabs whose screens exist; the others stay the shell's placeholders.
    s.makeTabRoot = [](int tab) -> std::shared_ptr<ui::ViewController> {
        if (tab == ZVUITabBarController::kTabHome) return ui::create<ZVRecommandViewController>();
        if (tab == 1) return ui::create<ZVLiveWithTopSwitchViewController>();
        if (tab == 2) return ui::create<ZVVodCategoryViewController>();
        if (tab == ZVUITabBarController::kTabSearch) return ui::create<ZVSearchViewController>();
        if (tab == ZVUITabBarController::kTabBusiness) return ui::create<ZVBusinessViewController>();
        return nullptr;
    };
    s.registerDeviceToken = [](const std::string& user, const std::string& deviceToken, const std::string& caCard,
                               std::function<void(bool success)> done) {
        ZVApnsUtil::sharedSingleton().deviceTokenRegister(
            user, deviceToken, caCard, [done](bool success, const std::optional<std::string>&) {
                if (done) done(success);
            });
    };
    s.getPushResource = [](const std::string& resourceId,
                           std::function<void(int type, const core::Json& noticeInfo)> done) {
        ZVApnsUtil::sharedSingleton().getPushResource(
            resourceId, [done](ZVResourceUtilPtr resource, const std::optional<std::string>&) {
                if (!done) return;
                if (!resource) return done(-1, core::Json());
                core::Json notice;
                if (resource->noticeInfo)
                    notice = core::Json{{"noticeId", resource->noticeInfo->noticeId}, {"ip", resource->noticeInfo->ip}};
                done(static_cast<int>(resource->resourceType), notice);
            });
    };
    s.processPaymentResult = [](const std::string& url) { return sdk::PaymentSdk::processOrderWithPaymentResult(url); };
    s.showLoginDialog = [](bool withRegister) {
        auto presenter = ZVRNBlurNotify::sharedSingleton();
        if (withRegister) presenter->showLoginNotifyView();
        else presenter->showLoginNotifyViewWithOutRegister();
    };
    s.makePersonalCenter = []() -> std::shared_ptr<ui::ViewController> {
        return ui::create<ZVAccountCenterViewController>();
    };
    // Made with the main screens, so it follows new downloads before it is first shown.
    s.createMediaLibrary = [] { ZVMediaHomeViewController::sharedSingleton(); };
    s.makeInvitationPolicyDialog = [](std::function<void(const std::string&)> onConfirm,
                                      std::function<void()> onCancel) -> std::shared_ptr<ui::View> {
        return ZVXmppSettingsView::makeDialog(std::move(onConfirm), std::move(onCancel));
    };
    return s;
}
