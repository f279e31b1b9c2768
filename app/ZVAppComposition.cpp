/*
 * Joins the app's modules at start-up by filling the function tables and handlers through which
 * they reach one another, so that a module can open a screen or ask a service without including
 * its class. installPlatformSeams is the entry point: it sets the network, theme, media and
 * purchase seams, then runs the installers for payment, screens and reminders. checkWired is
 * meaningful after that, since it reports screen entries still unset. makeServices returns a
 * separate table of start-up calls, and startRemoteDuties starts background work; neither is run
 * by the installers. Most entries are closures that look up a shared object or build a screen when
 * they are called, not when they are installed.
 */
#include "app/ZVAppComposition.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountCenterViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "boxlink/ZVUdpUtil.h"
#include "home/ZVAdvertiseUtil.h"
#include "home/ZVApnsUtil.h"
#include "homeui/ZVRecommandViewController.h"
#include "homeui/ZVSearchViewController.h"
#include "homeui/ZVStartupAdvertView.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/ZVBookingViewController.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "medialib/ZVMediaHomeViewController.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "pay/ZVPaymentReturnCheck.h"
#include "payui/ZVBusinessViewController.h"
#include "payui/ZVCertainBusinessViewController.h"
#include "payui/ZVMyOrderViewController.h"
#include "payui/ZVNonPayOrderViewController.h"
#include "payui/ZVPurchasePages.h"
#include "payui/ZVPurchaseProductsViewController.h"
#include "payui/ZVRechargeRecordViewController.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/sdk/LocalNotifications.h"
#include "platform/sdk/PaymentSdk.h"
#include "platform/sdk/ShareSdk.h"
#include "platform/ui/WebPageSource.h"
#include "playerui/ZVAssetMoviePlayerViewController.h"
#include "playerui/ZVSingletonMessageHandlerUtil.h"
#include "playerui/ZViPhonePlayerViewController.h"
#include "portal/ZVNetworkHostUtil.h"
#include "remote/ZVRemoteDuties.h"
#include "remote/ZVVoiceXunFeiUtil.h"
#include "remoteui/ZVRemoteViewController.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "store/ZVCloudUtil.h"
#include "storeui/ZVFavoriteViewController.h"
#include "storeui/ZVHistoryViewController.h"
#include "vodui/ZVVodCategoryViewController.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodServiceViewController.h"
#include "xmppui/ZVXMPPGroupAndFriendsView.h"
#include "xmppui/ZVXmppSettingsView.h"
#include "xmppui/ZVXmppSingletonMessageHandler.h"

namespace {

std::optional<std::string> given(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

// Selects a tab of the running tab bar and gives the first screen of its stack.
std::shared_ptr<ui::ViewController> selectTabRoot(int index) {
    auto tabs = ZVAppDelegate::sharedSingleton()->tabBarController();
    // Before the tab bar exists there is nothing to select, and the callers treat null as nothing
    // to do.
    if (!tabs) return nullptr;
    // The tab is switched before its screen is looked up, so the selection stays changed even when
    // the lookup below ends in null.
    tabs->setSelectedIndex(index);
    const auto& children = tabs->viewControllers();
    // The size test guards the index: with 3 children, index 3 gives null. A negative index turns
    // into a huge unsigned number and fails the same test.
    std::shared_ptr<ui::ViewController> root =
        children.size() > static_cast<size_t>(index) ? children[static_cast<size_t>(index)] : nullptr;
    // For a navigation controller the result is the bottom of its stack, not the screen on
    // display, and nothing is popped. An empty stack gives null. A child of another kind is
    // returned as it is.
    if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(root))
        root = nav->viewControllers().empty() ? nullptr : nav->viewControllers().front();
    return root;
}

}  // namespace

// Run this before checkWired and before any screen is opened through ZVScreens, because
// installScreens fills that table from here.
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
    // The address is asked for at each call and not stored here. Both push closures likewise go
    // through the shared UDP link when called.
    ZVMediaBoxLink::install(
        ZVMediaBoxLink{[] { return ZVUdpUtil::deviceIPAddress(); },
                       [](const std::string& url, const std::string& appUrl, const std::string& hostIp) {
                           ZVUdpUtil::sharedSingleton().pushPicture(url, appUrl, hostIp);
                       },
                       [](const std::string& url, const std::string& appUrl, const std::string& hostIp) {
                           ZVUdpUtil::sharedSingleton().pushVideo(url, appUrl, hostIp);
                       }});
    // The purchase sheet stacks the pages built beside it.
    ZVPurchasePageFactory::installBuiltPages();
    installPaymentSdk();
    installScreens();
    installReminderDelivery();
}

ZVPlayerAdverts ZVAppComposition::playerAdverts() {
    // The portal's lists are kept for the process; the advert server is asked
    // per play. The player calls these on a global queue.
    using List = ZVPlayerAdverts::List;
    // The closures below outlive this function. They refer to the shared object itself and not to
    // a local, so the reference stays good after the return.
    auto& adverts = ZVAdvertiseUtil::sharedSingleton();
    // A kept list the portal did not give is an empty one.
    auto kept = [&adverts](std::optional<List> (ZVAdvertiseUtil::*read)()) {
        // The member pointer is captured by copy because it is a parameter of the enclosing lambda
        // and is gone once that lambda returns. Capturing it by reference would leave it dangling.
        return [&adverts, read] { return (adverts.*read)().value_or(List{}); };
    };
    // The advert server's error is its empty answer.
    auto byOne = [&adverts](List (ZVAdvertiseUtil::*ask)(const std::string&, const std::string&)) {
        // Serves the channel and the column query, which share one signature. The query by time
        // takes a third string and is therefore written out below.
        return [&adverts, ask](const std::string& id, const std::string& type) { return (adverts.*ask)(id, type); };
    };
    // Designated initializers have to follow the order in which the struct declares its members,
    // so a new entry goes at the matching place and not simply at the end.
    return ZVPlayerAdverts{
        .isGotVideoAd = [&adverts] { return adverts.isGotVideoAd(); },
        .beginList = kept(&ZVAdvertiseUtil::getAdPlayerBeginList),
        .pauseList = kept(&ZVAdvertiseUtil::getAdPlayerPauseList),
        .videoBeginList = kept(&ZVAdvertiseUtil::getVideoAdPlayerBeginList),
        .withChannelId = byOne(&ZVAdvertiseUtil::getAdvertisementListWithChannelId),
        .withColumnId = byOne(&ZVAdvertiseUtil::getAdvertisementListWithColumnId),
        .withAbsTime =
            [&adverts](const std::string& absTime, const std::string& channelId, const std::string& type) {
                return adverts.getAdvertisementListWithAbsTime(absTime, channelId, type);
            },
    };
}

void ZVAppComposition::installScreens() {
    using Controller = ZVScreens::Controller;
    // Screens are built inside the closures, so installing the table creates none of them. The
    // exception to this late work is playerAdverts, which is called here and fetches the shared
    // advert object at once. The entries must keep the declaration order of ZVScreens.
    ZVScreens::install(ZVScreens{
        .player = [] { return ZViPhonePlayerViewController::makePlayerScreen(); },
        .vodDetail = [](const std::string& programId, const ZVVodInfoPtr& program,
                        bool bottomTabbarShown) -> Controller {
            // A program already at hand wins over the id, and the tab bar flag is then ignored.
            // With a null program, the id "42" and the flag false, the last return is taken.
            if (program) return ZVVodDetailViewController::initWithProgram(program);
            if (bottomTabbarShown) return ZVVodDetailViewController::initWithProgrameId(programId);
            return ZVVodDetailViewController::initWithProgrameIdWithBottomTabbarNotShow(programId);
        },
        .partnerSite = [](const std::string& url) -> Controller { return ui::create<ZVVodServiceViewController>(url); },
        .businessBrowser = [](const std::string& url) -> Controller {
            return ZVCertainBusinessViewController::initWithPorgramUrl(url);
        },
        .vodColumn =
            [](const std::string& columnId, ZVVodColumnFrom from) {
                auto vod = std::dynamic_pointer_cast<ZVVodCategoryViewController>(
                    selectTabRoot(ZVUITabBarController::kTabVod));
                // The column is opened on the screen already living in the tab. If the tab's root
                // is of another type the cast gives null and no column opens, though the tab has
                // been selected.
                if (!vod) return;
                // Business is the one origin with its own entry; any other value of
                // ZVVodColumnFrom takes the command route.
                if (from == ZVVodColumnFrom::Business)
                    vod->pushZVVodViewControllerWithColumnIdFromBusinessController(columnId);
                else vod->pushZVVodViewControllerWithColumnIdFromCommandController(columnId);
            },
        // The live tab opens on its VCS category, the last of its strip.
        .liveVcs =
            [](const std::string&) {
                // The string argument is ignored. The call goes to the live screen already in the
                // tab, not to a new one.
                if (auto live = std::dynamic_pointer_cast<ZVLiveWithTopSwitchViewController>(
                        selectTabRoot(ZVUITabBarController::kTabLive)))
                    live->initWithVCS();
            },
        .purchase = [](const std::string& programId, bool fromAccountCenter) -> Controller {
            if (fromAccountCenter)
                return ZVPurchaseProductsViewController::initWithProgramIDWithAccountCenter(programId, true);
            return ZVPurchaseProductsViewController::initWithProgramID(programId);
        },
        .recharge = [](const std::optional<std::string>& balance) -> Controller {
            // An absent balance is passed as a default Json, while a present one, even an empty
            // string, is passed as a Json made from its text. The receiver can so tell unknown
            // from empty.
            return ZVPurchaseProductsViewController::initWithAccountBalance(balance ? core::Json(*balance)
                                                                                    : core::Json());
        },
        .listPage = [](ZVListPage page, const std::string& title, const std::string& image) -> Controller {
            // There is no default case, which lets a compiler warn when a page is added to the
            // enum without a case here.
            switch (page) {
            case ZVListPage::UnpaidOrders: return ui::create<ZVNonPayOrderViewController>(title, image);
            case ZVListPage::Orders: return ui::create<ZVMyOrderViewController>(title, image);
            case ZVListPage::RechargeRecords: return ui::create<ZVRechargeRecordViewController>(title, image);
            case ZVListPage::Favorites: return ui::create<ZVFavoriteViewController>(title, image);
            case ZVListPage::History: return ui::create<ZVHistoryViewController>(title, image);
            case ZVListPage::Bookings: return ui::create<ZVBookingViewController>(title, image);
            }
            return nullptr;
        },
        .mediaLibrary = []() -> Controller { return ZVMediaHomeViewController::sharedSingleton(); },
        .login =
            [](bool withRegister) {
                auto presenter = ZVRNBlurNotify::sharedSingleton();
                if (withRegister) presenter->showLoginNotifyView();
                else presenter->showLoginNotifyViewWithOutRegister();
            },
        .personalCenter = []() -> Controller { return ui::create<ZVAccountCenterViewController>(); },
        .tabRoot = [](int tab) -> Controller {
            // Builds a fresh root screen, unlike selectTabRoot, which finds the existing one. The
            // types must stay in step with the casts above: if the VOD or live tab got another
            // class here, vodColumn or liveVcs would select the tab and then do nothing.
            switch (tab) {
            case ZVUITabBarController::kTabHome: return ui::create<ZVRecommandViewController>();
            case ZVUITabBarController::kTabLive: return ui::create<ZVLiveWithTopSwitchViewController>();
            case ZVUITabBarController::kTabVod: return ui::create<ZVVodCategoryViewController>();
            case ZVUITabBarController::kTabBusiness: return ui::create<ZVBusinessViewController>();
            case ZVUITabBarController::kTabSearch: return ui::create<ZVSearchViewController>();
            }
            // A tab number without a case gives a null controller, which the caller has to expect.
            return nullptr;
        },
        // The login dialogs' and the settings page's video-share settings are the invitation-policy dialog.
        .videoShareSettings = [](std::function<void(const std::string&)> onConfirm,
                                 std::function<void()> onCancel) -> std::shared_ptr<ZVDialogBaseImageView> {
            return ZVXmppSettingsView::makeDialog(std::move(onConfirm), std::move(onCancel));
        },
        // The coordinator holds the engine of the screen on display; it is made at its first use.
        .coordinator = []() -> ZVSwitchScreenSeat* { return &ZVXmppSingletonMessageHandler::sharedSingleton(); },
        .switchScreenPicker = []() -> ZVSwitchScreenPickerPtr {
            return ui::create<ZVXMPPGroupAndFriendsView>(
                ui::Rect(0, 0, ZVXMPPGroupAndFriendsView::kWidth, ZVXMPPGroupAndFriendsView::kHeight));
        },
        .remote = []() -> Controller { return ZVRemoteViewController::sharedSingleton(); },
        .voicePanel = [] { ZVVoiceXunFeiUtil::sharedSingleton()->showXunFeiVoicePannelForGetWords(); },
        .playAsset =
            [](const std::string& assetUrl, const Controller& presenter) {
                // The player screen is created inside the test, so without a presenter none is
                // built.
                if (presenter)
                    presenter->presentViewController(ui::create<ZVAssetMoviePlayerViewController>(assetUrl), false);
            },
        .playerAdverts = playerAdverts(),
    });
}

// An empty result means that the table is complete. An unset member "remote" is listed as
// "ZVScreens.remote". Just the screen table is examined, not the other seams set by
// installPlatformSeams.
std::vector<std::string> ZVAppComposition::missingWires() {
    std::vector<std::string> missing;
    for (const auto& member : ZVScreens::unsetMembers()) missing.push_back("ZVScreens." + member);
    return missing;
}

bool ZVAppComposition::checkWired() {
    const auto missing = missingWires();
    // Logs each missing name instead of stopping at the first, so one failed start shows the whole
    // list. Refusing to start is left to the caller, who acts on the returned false.
    for (const auto& name : missing) core::log::errorf("start-up: refused, %s is not wired", name.c_str());
    return missing.empty();
}

void ZVAppComposition::installReminderDelivery() {
    // Installed before the run loop's first pass: a reminder that fell due
    // while the client was down is delivered on that pass, as a launch from it.
    sdk::LocalNotifications::shared().setDeliveryHandler([](const sdk::LocalNotification& reminder) {
        // The alert is presented before the app delegate is told, and the delegate receives the
        // reminder's user info rather than the reminder itself.
        sdk::LocalNotifications::shared().presentAlert(reminder);
        ZVAppDelegate::sharedSingleton()->didReceiveLocalNotification(reminder.userInfo);
    });
}

void ZVAppComposition::installPaymentSdk() {
    // The stand-in's wallet signs its URL returns with a key of its own,
    // made once per process; the client checks them with its public half
    // unless the deployment names the platform's key.
    static const sdk::PaymentSdk::KeyPair key = sdk::PaymentSdk::makeKeyPair();
    sdk::PaymentSdk& payment = sdk::PaymentSdk::shared();
    payment.setWalletKey(key);
    // A key already configured is left untouched; the generated public half is stored just when
    // the setting is empty.
    if (core::settings::text(ZVPaymentReturnCheck::kPublicKeySetting).empty())
        core::settings::set(ZVPaymentReturnCheck::kPublicKeySetting, key.publicKeyBase64);
    payment.setUrlOpener([](const std::string& url) { return ZVAppDelegate::sharedSingleton()->openURL(url); });
}

// Nothing runs while this table is built. The closures also adapt the utilities' optional and
// error types to the plain strings and callbacks of ZVAppServices.
ZVAppServices ZVAppComposition::makeServices() {
    ZVAppServices s;
    s.requestNotificationPermission = [] {
        // Reads whether alerts are allowed and logs the answer; the result is not handed back to
        // the caller.
        bool allowed = sdk::LocalNotifications::shared().alertsAllowed();
        core::log::infof("start-up: notifications %s", allowed ? "allowed" : "not allowed");
    };
    s.registerShareSdk = [](const std::string& appKey) { sdk::ShareSdk::shared().registerApp(appKey); };
    s.cleanApplicationIconBadgeNumber = [] {
        ZVProgramBookingUtil::sharedSingleton().cleanApplicationIconBadgeNumber();
    };
    s.getOnLineInfo = [](std::string* message) {
        ZVError error;
        int result = ZVAccountUtil::sharedSingleton()->getOnLineInfo(&error);
        // The out parameter may be null. When it is given it is always written, so a call without
        // an error text replaces an old message with "". The result code is returned unchanged.
        if (message) *message = error.errorMessage().value_or("");
        return result;
    };
    s.login = [](const std::string& user, const std::string& password, std::string* token, const std::string& apIp,
                 const std::string& apMac, std::string* message) {
        ZVError error;
        ZVAccountUtil::Text got;
        int result =
            ZVAccountUtil::sharedSingleton()->login4Kostrel(user, password, &got, given(apIp), given(apMac), &error);
        // If login4Kostrel leaves no token, the caller's string is emptied, so a token from an
        // earlier login cannot linger there.
        if (token) *token = got.value_or("");
        if (message) *message = error.errorMessage().value_or("");
        return result;
    };
    s.syncCloudData = [] { ZVCloudUtil::sharedSingleton().syncCloudData(); };
    s.fetchStartupAdvert = [] { ZVStartupAdvert::shared()->fetch(); };
    // From launch on, play-right refusals become the login, purchase and error prompts.
    s.createPlayRightPromptHandler = [] { ZVSingletonMessageHandlerUtil::sharedSingleton(); };
    s.registerDeviceToken = [](const std::string& user, const std::string& deviceToken, const std::string& caCard,
                               std::function<void(bool success)> done) {
        // The callback is captured by copy because the reply may come after this closure has
        // returned. The reply's text is dropped, and an empty callback is skipped, since calling
        // one would throw.
        ZVApnsUtil::sharedSingleton().deviceTokenRegister(user, deviceToken, caCard,
                                                          [done](bool success, const std::optional<std::string>&) {
                                                              if (done) done(success);
                                                          });
    };
    s.getPushResource = [](const std::string& resourceId,
                           std::function<void(int type, const core::Json& noticeInfo)> done) {
        ZVApnsUtil::sharedSingleton().getPushResource(
            resourceId, [done](ZVResourceUtilPtr resource, const std::optional<std::string>&) {
                if (!done) return;
                // A missing resource is reported as type -1 with an empty Json, so the caller is
                // always answered when it gave a callback.
                if (!resource) return done(-1, core::Json());
                core::Json notice;
                // A resource without notice info still reports its real type, with the notice left
                // as an empty Json. The caller has to check the notice before reading "noticeId"
                // or "ip" from it.
                if (resource->noticeInfo)
                    notice = core::Json{{"noticeId", resource->noticeInfo->noticeId}, {"ip", resource->noticeInfo->ip}};
                done(static_cast<int>(resource->resourceType), notice);
            });
    };
    s.processPaymentResult = [](const std::string& url) { return sdk::PaymentSdk::processOrderWithPaymentResult(url); };
    return s;
}

// None of the installers calls this, so the caller has to start these duties itself.
void ZVAppComposition::startRemoteDuties() {
    // In the order the remote screen starts them: the network status is read
    // at once; the location service then leads to the box's card number.
    ZVNetworkAlerts::shared()->start();
    ZVBoxLocationReport::shared()->start();
    ZVPlayRightPrompts::shared()->start();
}
