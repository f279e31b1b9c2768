#include "app/ZVAppComposition.h"

#include "app/ZVAssetMoviePlayerViewController.h"
#include "app/ZVNeighbourAdapters.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountCenterViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "boxlink/ZVUdpUtil.h"
#include "home/ZVAdvertiseUtil.h"
#include "home/ZVApnsUtil.h"
#include "homeui/ZVHomeNeighbours.h"
#include "homeui/ZVRecommandViewController.h"
#include "homeui/ZVSearchViewController.h"
#include "homeui/ZVStartupAdvertView.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "liveui/ZVNeighbourScreens.h"
#include "medialib/ZVMediaHomeViewController.h"
#include "medialib/ZVMediaNeighbours.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "payui/ZVBusinessViewController.h"
#include "payui/ZVCertainBusinessViewController.h"
#include "payui/ZVMyOrderViewController.h"
#include "payui/ZVNonPayOrderViewController.h"
#include "payui/ZVPayServices.h"
#include "payui/ZVPurchasePages.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "payui/ZVRechargeRecordViewController.h"
#include "pay/ZVPaymentReturnCheck.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "playerui/ZVPlayerAdSource.h"
#include "playerui/ZVPlayerNeighbours.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/sdk/LocalNotifications.h"
#include "platform/sdk/PaymentSdk.h"
#include "playerui/ZVSingletonMessageHandlerUtil.h"
#include "platform/sdk/ShareSdk.h"
#include "platform/ui/WebPageSource.h"
#include "portal/ZVNetworkHostUtil.h"
#include "remoteui/ZVRemoteNeighbours.h"
#include "remoteui/ZVRemoteViewController.h"
#include "remote/ZVRemoteDuties.h"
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
    // Web views fetch their pages over HTTP (tests leave them on the empty source).
    ui::web::setDefaultPageSource(ui::web::httpPageSource());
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
    switchScreen.remoteScreen = []() -> std::shared_ptr<ui::ViewController> {
        return ZVRemoteViewController::sharedSingleton();
    };
    ZVSwitchScreenNeighbours::install(std::move(switchScreen));
    installVodScreens();
    installPlayerScreen();
    installPayScreens();
    installRemoteNeighbours();
    installMediaLibraryNeighbours();
    installHomeNeighbours();
    installPlayerAdverts();
    installReminderDelivery();
}

void ZVAppComposition::installPlayerAdverts() {
    // The portal's lists are kept for the process; the advert server is asked
    // per play. The player calls these on a global queue.
    using List = ZVPlayerAdSource::List;
    auto& adverts = ZVAdvertiseUtil::sharedSingleton();
    // A kept list the portal did not give is an empty one.
    auto kept = [&adverts](std::optional<List> (ZVAdvertiseUtil::*read)()) {
        return [&adverts, read] { return (adverts.*read)().value_or(List{}); };
    };
    // The advert server's error is its empty answer; nothing more is handed back.
    auto byOne = [&adverts](List (ZVAdvertiseUtil::*ask)(const std::string&, const std::string&)) {
        return [&adverts, ask](const std::string& id, const std::string& type, int* errCode) {
            if (errCode) *errCode = 0;
            return (adverts.*ask)(id, type);
        };
    };
    ZVPlayerAdSource source;
    source.isGotVideoAd = [&adverts] { return adverts.isGotVideoAd(); };
    source.getAdPlayerBeginList = kept(&ZVAdvertiseUtil::getAdPlayerBeginList);
    source.getAdPlayerPauseList = kept(&ZVAdvertiseUtil::getAdPlayerPauseList);
    source.getVideoAdPlayerBeginList = kept(&ZVAdvertiseUtil::getVideoAdPlayerBeginList);
    source.getAdvertisementListWithChannelId = byOne(&ZVAdvertiseUtil::getAdvertisementListWithChannelId);
    source.getAdvertisementListWithColumnId = byOne(&ZVAdvertiseUtil::getAdvertisementListWithColumnId);
    source.getAdvertisementListWithAbsTime = [&adverts](const std::string& absTime, const std::string& channelId,
                                                        const std::string& type, int* errCode) {
        if (errCode) *errCode = 0;
        return adverts.getAdvertisementListWithAbsTime(absTime, channelId, type);
    };
    ZVPlayerAdSource::install(std::move(source));
}

std::vector<std::string> ZVAppComposition::missingWires() {
    std::vector<std::string> missing;
    auto need = [&missing](bool laid, const char* name) {
        if (!laid) missing.emplace_back(name);
    };
    const auto screens = ZVNeighbourScreens::current();
    need(bool(screens.playerScreen), "ZVNeighbourScreens.playerScreen");
    need(bool(screens.vodDetail), "ZVNeighbourScreens.vodDetail");
    need(bool(screens.videoShareSettings.make), "ZVNeighbourScreens.videoShareSettings");
    need(bool(screens.mediaLibrary), "ZVNeighbourScreens.mediaLibrary");
    need(bool(screens.purchaseWithProgramID), "ZVNeighbourScreens.purchaseWithProgramID");
    need(bool(screens.purchaseWithAccountCenter), "ZVNeighbourScreens.purchaseWithAccountCenter");
    need(bool(screens.purchaseWithAccountBalance), "ZVNeighbourScreens.purchaseWithAccountBalance");
    need(bool(screens.unpaidOrders), "ZVNeighbourScreens.unpaidOrders");
    need(bool(screens.orders), "ZVNeighbourScreens.orders");
    need(bool(screens.rechargeRecords), "ZVNeighbourScreens.rechargeRecords");
    const auto home = ZVHomeNeighbours::installed();
    need(bool(home.playerForLive), "ZVHomeNeighbours.playerForLive");
    need(bool(home.playerForPlayback), "ZVHomeNeighbours.playerForPlayback");
    need(bool(home.vodDetailWithProgramId), "ZVHomeNeighbours.vodDetailWithProgramId");
    need(bool(home.vodDetailWithProgram), "ZVHomeNeighbours.vodDetailWithProgram");
    need(bool(home.partnerSiteBrowser), "ZVHomeNeighbours.partnerSiteBrowser");
    need(bool(home.vodColumn), "ZVHomeNeighbours.vodColumn");
    need(bool(home.liveVcs), "ZVHomeNeighbours.liveVcs");
    need(bool(home.businessBrowser), "ZVHomeNeighbours.businessBrowser");
    need(bool(home.voicePanel), "ZVHomeNeighbours.voicePanel");
    const auto player = ZVPlayerNeighbours::installed();
    need(bool(player.setPlayer), "ZVPlayerNeighbours.setPlayer");
    need(bool(player.player), "ZVPlayerNeighbours.player");
    need(bool(player.showLoginNotifyView), "ZVPlayerNeighbours.showLoginNotifyView");
    need(bool(player.purchaseWithProgramID), "ZVPlayerNeighbours.purchaseWithProgramID");
    need(bool(player.remoteController), "ZVPlayerNeighbours.remoteController");
    const auto remote = ZVRemoteNeighbours::installed();
    need(bool(remote.createSwitchScreenCoordinator), "ZVRemoteNeighbours.createSwitchScreenCoordinator");
    need(bool(remote.makePurchaseScreen), "ZVRemoteNeighbours.makePurchaseScreen");
    const auto library = ZVMediaNeighbours::current();
    need(bool(library.makePlayer), "ZVMediaNeighbours.makePlayer");
    need(bool(library.playAssetFullScreen), "ZVMediaNeighbours.playAssetFullScreen");
    need(bool(library.makeDownloadTile), "ZVMediaNeighbours.makeDownloadTile");
    need(bool(library.makeColumnTitleView), "ZVMediaNeighbours.makeColumnTitleView");
    const auto switchScreen = ZVSwitchScreenNeighbours::current();
    need(bool(switchScreen.picker), "ZVSwitchScreenNeighbours.picker");
    need(bool(switchScreen.remoteScreen), "ZVSwitchScreenNeighbours.remoteScreen");
    need(ZVPlayerAdSource::isInstalled(), "ZVPlayerAdSource");
    return missing;
}

bool ZVAppComposition::checkWired() {
    const auto missing = missingWires();
    for (const auto& name : missing) core::log::errorf("start-up: refused, %s is not wired", name.c_str());
    return missing.empty();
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
    auto screens = ZVNeighbourScreens::current();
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
    player.remoteController = []() -> std::shared_ptr<ui::ViewController> {
        return ZVRemoteViewController::sharedSingleton();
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

void ZVAppComposition::startRemoteDuties() {
    // In the order the remote screen starts them: the network status is read
    // at once; the location service then leads to the box's card number.
    ZVNetworkAlerts::shared()->start();
    ZVBoxLocationReport::shared()->start();
    ZVPlayRightPrompts::shared()->start(ZVRemoteViewController::purchaseScreen());
}
