#pragma once
// The user's XMPP client, one for the process: the login under a resource
// that names this device, the presence of the user's other devices (the
// online list and the XMPP remote), the switch-screen commands carried as
// interaction packets inside IQ requests with their 5 s reply time-outs, and
// the receive side that checks who sent what before acting on it.
//
// Everything runs on the main thread; the stream has a thread of its own and
// hands its events to the main run loop.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "boxlink/ZVBoxContentSource.h"
#include "boxlink/ZVInteractDataUtil.h"
#include "platform/core/JsonFwd.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/net/XmppElement.h"
#include "platform/net/XmppJid.h"
#include "platform/net/XmppStream.h"
#include "xmpp/ZVXMPPSendCommandInfo.h"
#include "xmpp/ZVXMPPServerUtilDelegate.h"

namespace zvxmpp {
inline constexpr const char* kNamespace = "com.corvane.ott.multiscreens.switching";
inline constexpr const char* kPacketElement = "base64Value";
inline constexpr double kReplyTimeout = 5.0;
inline constexpr double kConnectTimeout = 10.0;
inline constexpr size_t kMaxOnlineRecords = 256;
inline constexpr size_t kMaxPacketText = 64 * 1024;
inline constexpr size_t kMaxPacketsPerIq = 8;
inline constexpr size_t kMaxWaitingRequests = 8;
inline constexpr double kMemberRefreshInterval = 30.0;
// The stored online list reaches the preference file at most this often.
inline constexpr double kOnlineListWriteInterval = 5.0;

// Notifications (object nil).
inline constexpr const char* kLoginFailed = "notice_xmpp_login_failed";
inline constexpr const char* kSendIqSuccess = "notice_xmpp_send_iq_success";
inline constexpr const char* kSendIqFailed = "notice_xmpp_send_iq_failed";
inline constexpr const char* kBuddyOnline = "notice_xmpp_newbuddy_online";
inline constexpr const char* kBuddyOffline = "notice_xmpp_newbuddy_offline";
inline constexpr const char* kReceiveRespTimeout = "noti_xmpp_receive_resp_timeout";
inline constexpr const char* kGetPushScreen = "noti_get_xmpp_push_screen";
inline constexpr const char* kGetPullScreen = "noti_get_xmpp_pull_screen";
inline constexpr const char* kPullScreenResp = "noti_xmpp_pull_screen_resp";
inline constexpr const char* kPushScreenResp = "noti_xmpp_push_screen_resp";
inline constexpr const char* kServerMatch = "noti_xmpp_server_match";
}  // namespace zvxmpp

class ZVXMPPServerUtil {
public:
    static ZVXMPPServerUtil& sharedSingleton();
    // Stops the stream's thread, releases its objects and forgets all state.
    static void resetForTests();

    // ---- session ----
    // The login; true when the stream accepted the attempt.
    bool connectWithUserName(const std::optional<std::string>& userName, const std::optional<std::string>& password);
    void setupStream();
    void goOnline();
    void goOffline();
    void disconnect();
    void addXMPPRemoteWithJID(const std::optional<std::string>& name);
    void removeXMPPRemoteWithJID(const std::string& name);
    void xmppGetOnlineFriends();

    net::XmppStream* xmppStream() { return stream_.get(); }
    void setDelegate(std::weak_ptr<ZVXMPPServerUtilDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::optional<std::string>& currentXMPPRemoteJID() const { return currentRemote_; }
    void setCurrentXMPPRemoteJID(std::optional<std::string> jid) { currentRemote_ = std::move(jid); }
    const std::string& userName() const { return userName_; }
    const std::optional<std::string>& xmppNS() const { return xmppNS_; }
    // Nothing before the first connection.
    const std::optional<std::vector<core::Json>>& arrOnLineFriends() const { return onlineFriends_; }
    const std::optional<std::map<std::string, ZVXMPPSendCommandInfoPtr>>& sendCommandTimeoutList() const {
        return pending_;
    }
    bool hasPassword() const { return !passWord_.empty(); }

    // This device's resource and address (the form a "from" takes without a
    // stream).
    std::string ownResource() const;
    std::optional<std::string> ownJid(const std::string& user) const;

    // ---- requests ----
    // Kind 1 (live channel) or 2 (VOD item); any other pairing sends nothing.
    void xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, long long type, long long offsetTime,
                        const std::string& friendJid);
    // Catch-up.
    void xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, const std::string& epgStartTime,
                        const std::string& absoluteTime, const std::string& friendJid);
    // Time-shift.
    void xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, const std::string& absoluteTime,
                        const std::string& friendJid);
    void xmppPullScreenWithFriend(const std::string& friendJid);
    void sendXMPPRemoteCommand(const std::string& packet, const std::string& friendJid);

    // ---- replies ----
    // {"from", "id", "result" (number or text, sent as given), "message"}.
    void replyPushScreenResultIQ(const core::UserInfo& info);
    // {"from", "id", "type", "data"}.
    void xmppSendPlayingInfo(const core::UserInfo& info);
    void xmppSendNotSharePullResponse(const core::UserInfo& info);

    // ---- building blocks ----
    std::string xmppAssembdata(const core::Json& command, uint8_t type);
    net::XmppElement assembleIQXML(const std::string& to, const std::string& idx, const std::string& base64,
                                   const std::string& type);
    // True when no pending command has this id and sender (ignore the
    // answer); otherwise stops and removes the command.
    bool checkTimer(const std::string& id, const std::string& from);
    void receiveRplyCommandTimeout(const ZVXMPPSendCommandInfoPtr& info);

    // ---- stream events ----
    // Connected and authenticated under `boundJid`: the online list and the
    // pending table start empty, then the device goes online.
    void xmppStreamDidAuthenticate(const std::string& boundJid);
    // Every end of a session: login failed, the online list emptied (its
    // devices announced offline).
    void xmppStreamDidDisconnect(net::XmppEnd end, bool willReconnect);

    // ---- receiving ----
    net::XmppIqAnswer didReceiveIQ(const net::XmppElement& iq);
    void didReceivePresence(const net::XmppElement& presence);
    void didReceiveMessage(const net::XmppElement& message);
    void receivePushScreenIQ(const core::Json& params, const net::XmppElement& iq);
    void receivePullScreenIQ(const core::Json& params, const net::XmppElement& iq, const core::Json& result);
    void mapPlayingDescription(const std::string& from, const std::string& to, const std::string& id,
                               const core::Json& params, const std::string& notificationName);

    // ---- senders ----
    // The accounts (prepared bare addresses) whose devices are obeyed besides
    // the user's own: the members of the user's family groups.
    std::set<std::string> familyMembers() const;
    // Fetches the member set again on a global queue (after a group change).
    void refreshFamilyMembers();
    bool isRefreshingFamilyMembers() const { return refreshing_; }

    // ---- seams ----
    void setRandomSource(std::function<int32_t()> source) { random_ = std::move(source); }
    void setContentSource(std::shared_ptr<ZVBoxContentSource> source) { content_ = std::move(source); }
    // Sees every stanza handed to the stream (or, without one, to nobody).
    void setSendObserver(std::function<void(const net::XmppElement&)> observer) { sendObserver_ = std::move(observer); }

private:
    ZVXMPPServerUtil();
    struct Packet {
        uint8_t type = 0;
        std::string body;
    };
    enum class SenderVerdict { Own, Member, Unknown, Refused };

    int32_t nextRandom();
    std::string drawId();
    std::array<uint8_t, 4> drawTag();
    std::string fromAddress() const;
    bool send(const net::XmppElement& stanza, bool isIq);
    void sendRequest(const std::string& base64, long long commandType, const std::string& friendJid,
                     bool logStanza = false);
    void sendReply(const std::string& to, const std::string& id, const core::Json& command, uint8_t type);
    void storeOnlineList();
    void resetOnlineList();
    // A presence of the user's own or a family member's device: the online
    // list and its announcements.
    void listPresence(const net::XmppJid& sender, const std::string& type);
    void holdPresence(const net::XmppElement& presence);
    void decideHeldPresences();
    SenderVerdict judgeSender(const std::string& from) const;
    net::XmppIqAnswer dispatch(const net::XmppElement& iq);
    void refuse(const net::XmppElement& iq, const std::string& what, const std::string& reason);
    void startMemberRefresh();
    void decideWaiting();

    std::string userName_;
    std::string passWord_;
    std::optional<std::vector<core::Json>> onlineFriends_;
    std::optional<std::string> xmppNS_;
    std::optional<std::map<std::string, ZVXMPPSendCommandInfoPtr>> pending_;
    std::unique_ptr<net::XmppStream> stream_;
    std::weak_ptr<ZVXMPPServerUtilDelegate> delegate_;
    std::optional<std::string> currentRemote_;
    std::string boundJid_;

    std::function<int32_t()> random_;
    std::shared_ptr<ZVBoxContentSource> content_;
    std::function<void(const net::XmppElement&)> sendObserver_;

    // Family members, refreshed on a global queue.
    std::set<std::string> members_;
    bool refreshing_ = false;
    double lastRefreshEnd_ = -1e18;
    std::deque<net::XmppElement> waiting_;
    // Presences of senders outside the known family, waiting for a member
    // fetch: the last one of each address.
    std::map<std::string, net::XmppElement> heldPresences_;
    core::TimerPtr onlineListWrite_;
    // Requests whose timer still runs, with or without a pending table.
    std::set<ZVXMPPSendCommandInfoPtr> armed_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
