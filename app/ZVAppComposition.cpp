#include "app/ZVAppComposition.h"

#include "account/ZVAccountUtil.h"
#include "accountui/ZVAccountCenterViewController.h"
#include "accountui/ZVRNBlurNotify.h"
#include "boxlink/ZVUdpUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/ZVLiveWithTopSwitchViewController.h"
#include "mediapush/ZVLocalMediaUtil.h"
#include "mediapush/ZVMediaBoxLink.h"
#include "platform/core/Log.h"
#include "platform/sdk/LocalNotifications.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVSystemUtil.h"
#include "shell/ZVThemeManager.h"
#include "store/ZVCloudUtil.h"

namespace {

std::optional<std::string> given(const std::string& s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(s);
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
}

ZVAppServices ZVAppComposition::makeServices() {
    ZVAppServices s;
    s.requestNotificationPermission = [] {
        bool allowed = sdk::LocalNotifications::shared().alertsAllowed();
        core::log::infof("start-up: notifications %s", allowed ? "allowed" : "not allowed");
    };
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
    s.showLoginDialog = [](bool withRegister) {
        auto presenter = ZVRNBlurNotify::sharedSingleton();
        if (withRegister) presenter->showLoginNotifyView();
        else presenter->showLoginNotifyViewWithOutRegister();
    };
    s.makePersonalCenter = []() -> std::shared_ptr<ui::ViewController> {
        return ui::create<ZVAccountCenterViewController>();
    };
    s.makeTabRoot = [](int tab) -> std::shared_ptr<ui::ViewController> {
        if (tab == 1) return ui::create<ZVLiveWithTopSwitchViewController>();
        return nullptr;
    };
    return s;
}
