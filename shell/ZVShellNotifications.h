#pragma once
// Names of the notifications the shell posts or listens to.

// The start page settled the portal address and the region.
inline constexpr const char* kNotiLocationSelectOk = "NOTI_LOCATION_SELECT_OK";
// A login succeeded (the dialog login, and the start-up's automatic login).
inline constexpr const char* kNotiLocationLoginSuccess = "NOTI_LOCATION_LOGIN_SUCCESS";
// The login/blur overlay went away; the settings page reloads on it.
inline constexpr const char* kNotiNRBlurNotifyHide = "noti_NRBlurNotify_Hide";
// Outcomes of a push or pull to the box (user info "result": "YES" or other).
inline constexpr const char* kNotiPushScreenResp = "noti_push_screen_resp";
inline constexpr const char* kNotiPullScreenResp = "noti_pull_screen_resp";
// The box link could not send a datagram.
inline constexpr const char* kNotiUdpSendFail = "noti_udp_send_fail";
// The window's TV button asks for a pull of the whole screen.
inline constexpr const char* kSendPullScreenWholeApp = "send_pull_screen_whole_app";
// The payment SDK's result came back through the URL return.
inline constexpr const char* kPaySDKResult = "PaySDKResult";
