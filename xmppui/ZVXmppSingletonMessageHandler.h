#pragma once
// The switch-screen coordinator: carries what plays between the phone, the
// set-top box and the user's other devices. It opens the switch-target
// picker, turns the choice into a box or XMPP push or pull, answers the
// other devices' invitations and pull requests by the user's policy and
// sharing switch, and plays what arrives, in the engine on screen or in a
// new player screen. It acts on notifications only and trusts their
// senders to the layers below (the box link and the XMPP client check who
// sent what). Main thread only; one for the process.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/ZVAlertView.h"
#include "foundation/ZVBlurModalView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "player/ZVVideoPlayer.h"
#include "screens/ZVScreens.h"

namespace zvswitch {
// Requests to open the picker.
inline constexpr const char* kShowSwitchDeviceList = "notice_show_switch_device_list";
inline constexpr const char* kShowUdpMatchedBoxsAndDevices = "notice_show_udp_matched_boxs_and_devices_view";
inline constexpr const char* kShowXmppGroupFriends = "notice_show_xmpp_group_friends_view";
inline constexpr const char* kShowXmppAndAllUdpDevices = "notice_show_xmpp_and_all_udp_devices_view";
// The picker's choices.
inline constexpr const char* kUdpSwitchScreen = "notice_udp_switch_screen";
inline constexpr const char* kXmppSwitchScreen = "notice_xmpp_switch_screen";
// Media pushes chosen elsewhere.
inline constexpr const char* kUdpVodDetailPushScreen = "noti_udp_vod_detail_push_screen";
inline constexpr const char* kUdpPushPicture = "noti_udp_push_picture";
inline constexpr const char* kUdpPushVideo = "noti_udp_push_video";
inline constexpr const char* kPlayVideoCurrentDevice = "noti_play_video_current_device";
inline constexpr const char* kPushVideoForiPhone = "PushVideoForiPhone";
// Preferences.
inline constexpr const char* kPushScreenPolicy = "xmpp_auto_pushScreen_settings";
inline constexpr const char* kPullScreenSharing = "xmpp_auto_pullScreen_on";
// Picker command types.
inline constexpr int64_t kCommandPush = 1;
inline constexpr int64_t kCommandPull = 2;
inline constexpr int64_t kCommandDeviceList = 4;
inline constexpr int64_t kCommandVodDetailPush = 8;
inline constexpr int64_t kCommandPushPicture = 16;
inline constexpr int64_t kCommandPushVideo = 32;
inline constexpr int64_t kCommandChangeMatchedIP = 128;
// The longest nickname a prompt shows, in characters.
inline constexpr size_t kMaxNicknameLength = 32;
}  // namespace zvswitch

class ZVXmppSingletonMessageHandler : public ZVAlertViewDelegate,
                                      public ZVSwitchScreenSeat,
                                      public std::enable_shared_from_this<ZVXmppSingletonMessageHandler> {
public:
    // Created at the first call; creation registers the thirteen observers.
    static ZVXmppSingletonMessageHandler& sharedSingleton();
    // Whether the coordinator exists yet.
    static bool exists();
    // Removes the observers and drops the coordinator; the next call makes a new one.
    static void resetForTests();
    ~ZVXmppSingletonMessageHandler() override;

    // The engine of the player screen now shown; nullptr when none is up.
    std::shared_ptr<ZVVideoPlayer> player() const override { return player_; }
    void setPlayer(const std::shared_ptr<ZVVideoPlayer>& player) override { player_ = player; }
    // Kept for callers; the coordinator neither sets nor reads it.
    std::shared_ptr<ui::ViewController> rootViewController;

    static std::shared_ptr<ui::ViewController> topViewController();
    static std::shared_ptr<ui::ViewController> getCurrentRootViewController();

    // ---- the picker and its choices ----
    void showSwitchScreenDevice(const core::Notification& n);
    void udpSwitchScreen(const core::Notification& n);
    void xmppSwitchScreen(const core::Notification& n);
    void udpMessageDismissBlur(const core::Notification& n);

    // ---- invitations, pulls and answers ----
    void didGetXmppPushScreenRequest(const core::Notification& n);
    void onHitConfirmBtn() override;
    void onHitCancelBtn() override;
    void doXmppPushScreen(const core::UserInfo& info);
    void didGetXmppPullScreenResponse(const core::Notification& n);
    void didGetUdpPullScreenResponse(const core::Notification& n);
    void didGetXmppPullScreenRequest(const core::Notification& n);
    core::UserInfo getCurrentPlayingInfo() const;

    // The name a prompt gives the sender of an invitation ("from" of the
    // request): a usable nickname of its resource with the account in
    // parentheses, else the account alone.
    static std::string senderNameForPrompt(const std::string& from);

    // ---- state, for tests ----
    std::shared_ptr<ZVBlurModalView> blur() const { return blur_; }
    std::shared_ptr<ZVBlurModalView> blurXmppGroupAndFriendsView() const { return blurXmppGroupAndFriendsView_; }
    ZVSwitchScreenPickerPtr groupAndFriendsView() const { return groupAndFriendsView_; }
    std::shared_ptr<ZVBlurModalView> blurAlertView() const { return prompt_ ? prompt_->blur : nullptr; }
    std::shared_ptr<ZVAlertView> alertView() const { return prompt_ ? prompt_->alert : nullptr; }
    // The invitation of the prompt that is up (or being replaced).
    const core::UserInfo* dictPushInfo() const { return prompt_ ? &prompt_->info : nullptr; }

private:
    ZVXmppSingletonMessageHandler() = default;
    void registerObservers();

    // One prompt and the invitation it shows; its answer and its play read
    // only its own invitation.
    struct Prompt {
        core::UserInfo info;
        std::shared_ptr<ZVAlertView> alert;
        std::shared_ptr<ZVBlurModalView> blur;
        bool answered = false;
    };
    using PromptPtr = std::shared_ptr<Prompt>;

    void answer(core::UserInfo info, const char* result, const char* message);
    void showPrompt(const PromptPtr& prompt);
    void fetchTimeShiftTitle(const PromptPtr& prompt);
    void dropPickerOverlay();
    // Where a box command without an address goes: the paired box, else the
    // remote screen's box; nothing (and a discovery) without either.
    std::optional<std::string> boxAddressFor(const core::UserInfo& info) const;
    void noBoxKnown();
    // Plays an answer or invitation: `origin` decides the notices and who
    // presents (see the .cpp).
    enum class Origin { Invitation, XmppPull, BoxPull };
    void playContent(const core::UserInfo& info, Origin origin);
    void resolveVod(const core::UserInfo& info, Origin origin);
    void presentPlayer(const ZVPlayerScreenPtr& screen);

    std::shared_ptr<ZVVideoPlayer> player_;
    std::shared_ptr<ZVBlurModalView> blur_;
    std::shared_ptr<ZVBlurModalView> blurXmppGroupAndFriendsView_;
    ZVSwitchScreenPickerPtr groupAndFriendsView_;
    PromptPtr prompt_;
    // The overlay of the prompt last shown, until it has left the window.
    std::weak_ptr<ZVBlurModalView> promptLeaving_;
};
