#pragma once
// The client's preference store: global keys, and per-user keys kept in one
// dictionary per account. Every key must be a non-empty text; reads with any
// other key give nothing and writes do nothing.
//
// Secrets asked to be kept under a preference key (the stored password of the
// automatic login) go to the keychain instead; readers see no difference.
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"

class ZVPreferenceUtil {
public:
    // ---- global keys ----
    static std::optional<std::string> getGlobalKey(const std::string& key);
    // nullopt removes the key. Written through at once.
    static void setGlobalKey(const std::string& key, const std::optional<std::string>& value);

    static bool getGlobalBoolKey(const std::string& key);
    static void setGlobalBoolKey(const std::string& key, bool value);

    // An object, or nothing (also when something else is stored there).
    static std::optional<core::Json> getGlobalDictKey(const std::string& key);
    // null removes; anything but an object is ignored.
    static void setGlobalDictKey(const std::string& key, const core::Json& value);

    // An array, or nothing.
    static std::optional<core::Json> getGlobalArrayKey(const std::string& key);
    // null removes; anything but an array is ignored.
    static void setGlobalArrayKey(const std::string& key, const core::Json& value);

    // Whether any value is stored under the global key.
    static bool hasGlobalKey(const std::string& key);
    static void removeGlobalKey(const std::string& key);

    // ---- per-user keys (the account named by "user_current") ----
    static std::optional<std::string> getKey(const std::string& key);
    // nullopt or "" removes the key.
    static void setKey(const std::string& key, const std::optional<std::string>& value);
    // 0 when absent.
    static long long getIntegerKey(const std::string& key);
    static void setIntegerKey(const std::string& key, long long value);

    // Nobody logged in: the current account's token, then the account itself.
    static void clearLoginState();

    // The global preference that holds `user`'s own dictionary. The portal's
    // request path reads the token from the same place.
    static std::string userDictionaryKey(const std::string& user);
    // The logged-in account ("" when nobody is).
    static std::string currentUser();
    // Whether this key's value is kept in the keychain rather than the file.
    static bool isSecretKey(const std::string& key);
};

// Global keys.
namespace zvpref {
inline constexpr const char* kUserCurrent = "user_current";
inline constexpr const char* kUserNickname = "user_nickname";
inline constexpr const char* kUserLocationCode = "user_location_code";
inline constexpr const char* kUserLocationName = "user_location_name";
inline constexpr const char* kUsernameInTextFieldShow = "username_in_textField_show";
inline constexpr const char* kUsernameAutoLogin = "username_auto_login";
inline constexpr const char* kPasswordAutoLogin = "password_auto_login";
inline constexpr const char* kIsNeedAutoLogin = "is_need_auto_login";
inline constexpr const char* kApIp = "apip";
inline constexpr const char* kApMac = "apmac";
inline constexpr const char* kUserInfoAccountID = "userinfo_accountID";
inline constexpr const char* kAutoCloudOn = "auto_cloud_on";
inline constexpr const char* kConfig = "config";
inline constexpr const char* kSupportedResolution = "supported_resolution";
inline constexpr const char* kLocalDeviceToken = "localDeviceToken";
inline constexpr const char* kCurrentLocation = "currentLocation";
inline constexpr const char* kSnsServer = "sns_server";
inline constexpr const char* kXmppServer = "xmpp_server";
inline constexpr const char* kVodEpisodeGroupColumnId = "vod_episode_group_column_id";
inline constexpr const char* kLocalizedMatchedDeviceIP = "LocalizedMatchedDeviceIP";
inline constexpr const char* kLocalizedMatchedHTTPDevice = "LocalizedMatchedHTTPDevice";
inline constexpr const char* kKeyUdpBackDoorSwitch = "KeyUdpBackDoorSwitch";
inline constexpr const char* kArrWifiCanUse = "arr_wifi_can_use";
inline constexpr const char* kXmppFriendList = "xmppFriendList";
inline constexpr const char* kXmppRemoteList = "XMPP_REMOTE_LIST";
inline constexpr const char* kXmppAutoPushScreenSettings = "xmpp_auto_pushScreen_settings";
inline constexpr const char* kXmppAutoPullScreenOn = "xmpp_auto_pullScreen_on";
inline constexpr const char* kGwVodA7ServerUrl = "gw_vod_a7_server_url";
inline constexpr const char* kGwVodM1ServerUrl = "gw_vod_m1_server_url";
inline constexpr const char* kGwVodM3ServerUrl = "gw_vod_m3_server_url";
inline constexpr const char* kGwEpgServerUrl = "gw_epg_server_url";
inline constexpr const char* kGwVodM3PortalAddress = "gw_vod_m3_portal_address";
inline constexpr const char* kGwClientId = "gw_client_id";
inline constexpr const char* kGwAccount = "gw_account";
inline constexpr const char* kGwDeviceId = "gw_device_id";
inline constexpr const char* kGwRegionCode = "gw_regionCode";
inline constexpr const char* kSwitcherAutoPushImage = "switcher_auto_psuh_image";
inline constexpr const char* kImageCutAppUrl = "image_cut_appurl";
inline constexpr const char* kLiveVoiceKeyWordsVersion = "liveVoiceKeyWords_Version";
inline constexpr const char* kOrderPaySuccess = "orderPaySucccess";
inline constexpr const char* kSearchHistory = "SearchHistory";
// Per-user keys.
inline constexpr const char* kUserToken = "user_token";
inline constexpr const char* kSortTypeSelectByUser = "sort_type_select_by_user";
// Invitation policies stored under kXmppAutoPushScreenSettings.
inline constexpr const char* kPushPolicyPlay = "直接播放";
inline constexpr const char* kPushPolicyAsk = "提示";
inline constexpr const char* kPushPolicyIgnore = "忽略";
}  // namespace zvpref
