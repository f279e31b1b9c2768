#pragma once
// The phone's link to the set-top box on the home network: discovery, the
// commands, the phone's own answers, the send and reply timers and the reset
// when the box is lost. Everything runs on the main run loop.
//
// A datagram is obeyed only from a box this phone talks to: a match answer
// only while a discovery is listening, any other answer on the request socket
// only from the host and port a request went to, and a box's own request on
// the listening port only from a box that answered a discovery or is paired.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boxlink/ZVInteractDataUtil.h"
#include "platform/core/RunLoop.h"
#include "platform/net/Interfaces.h"
#include "platform/net/UdpSocket.h"
#include "platform/ui/ViewController.h"

class ZVMatchedDeviceInfo {
public:
    std::string deviceHostIp;
    std::string caCardNO;
    long long deviceType = 0;
    std::optional<std::string> deviceName;
};
using ZVMatchedDeviceInfoPtr = std::shared_ptr<ZVMatchedDeviceInfo>;

class ZVUdpUtilDelegate {
public:
    virtual ~ZVUdpUtilDelegate() = default;
};

class ZVUdpUtil {
public:
    // Setting naming the interface whose address is the phone's ("en0" on the
    // phone; Linux names its interfaces otherwise).
    static constexpr const char* kInterfaceSetting = "boxlink.interfaceName";
    static constexpr const char* kDefaultInterface = "en0";
    // The box's port, the discovery destination and the phone's listening port.
    static constexpr const char* kBoxPortSetting = "boxlink.boxPort";
    static constexpr const char* kDiscoveryAddressSetting = "boxlink.discoveryAddress";
    static constexpr const char* kListenPortSetting = "boxlink.listenPort";
    static constexpr int kDefaultPort = 6666;
    // Datagrams a box may send to the listening port per second.
    static constexpr const char* kMaxUnsolicitedSetting = "boxlink.maxUnsolicitedPerSecond";
    static constexpr long long kDefaultMaxUnsolicited = 20;

    static constexpr double kSendTimeout = 2.0;
    static constexpr double kReplyTimeout = 3.0;
    // How long a request's (or a discovery's) answers are taken.
    static constexpr double kReceiveWindow = 5.0;
    static constexpr const char* kTimerTagKey = "UPD_SOCKET_TAG";
    // The "caCardNo" of the phone's what-plays answer: the phone has no card.
    static constexpr const char* kPlaceholderCardNumber = "100000";

    // Notifications of the link.
    static constexpr const char* kServerMatched = "noti_server_matched";
    static constexpr const char* kPushScreenResp = "noti_push_screen_resp";
    static constexpr const char* kUdpSendFail = "noti_udp_send_fail";

    static ZVUdpUtil& sharedSingleton();
    // Drops the link (sockets, timers, observers) so the next use starts anew.
    static void resetSharedSingleton();

    ZVUdpUtil();
    ~ZVUdpUtil();
    ZVUdpUtil(const ZVUdpUtil&) = delete;
    ZVUdpUtil& operator=(const ZVUdpUtil&) = delete;

    // ---- the phone's own address ----
    // The phone's IPv4 address in dotted text: that of the named interface
    // when it is up, else the first non-loopback IPv4 address of an interface
    // that is up; "" when there is none.
    static std::string deviceIPAddress();
    // The same choice over a given interface list.
    static std::string deviceIPAddress(const std::vector<net::InterfaceAddress>& interfaces,
                                       std::string_view interfaceName);

    // ---- state ----
    const std::optional<std::string>& deviceConnectIP() const { return deviceConnectIP_; }
    void setDeviceConnectIP(std::optional<std::string> ip) { deviceConnectIP_ = std::move(ip); }
    const std::vector<ZVMatchedDeviceInfoPtr>& arrDeviceInfoList() const { return arrDeviceInfoList_; }
    void setArrDeviceInfoList(std::vector<ZVMatchedDeviceInfoPtr> list) { arrDeviceInfoList_ = std::move(list); }
    const std::string& backDoorDeviceIP() const { return backDoorDeviceIP_; }
    void setBackDoorDeviceIP(std::string ip) { backDoorDeviceIP_ = std::move(ip); }
    uint16_t backDoorDevicePort() const { return backDoorDevicePort_; }
    void setBackDoorDevicePort(uint16_t port) { backDoorDevicePort_ = port; }
    std::weak_ptr<ZVUdpUtilDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<ZVUdpUtilDelegate> d) { delegate_ = std::move(d); }
    ZVVirtualInteractDataUtil& dataUtil() { return *dataUtil_; }
    void setDataUtil(std::shared_ptr<ZVVirtualInteractDataUtil> util);
    const std::array<uint8_t, 4>& byteSync() const { return byteSync_; }

    // ---- discovery and reset ----
    void matchServerRequest();
    void newMatchServerRequest();
    // The box-lost reset (a failed send, an unanswered request, leaving
    // Wi-Fi): forgets the paired box, replaces both sockets, restarts the
    // media server and posts nothing.
    void sendNotificationTopBoxNotMatch();

    // ---- send paths ----
    void doRequest(const std::string& packet, const std::string& hostIP, long long tag);
    void doRequestNoNeedReceive(const std::string& packet, const std::string& hostIP, long long tag);
    void doGetCACardNumberRequest(const std::string& packet, const std::string& hostIP, long long tag);

    // ---- sockets and timers ----
    void initUdpSocket();
    void initUdpServerSocket();
    void closeUdpSocket();
    void openUdpSocket();
    void recreatUdpSocket();
    void startTimerSendTimeoutWithSocketTag(long long tag);
    void stopTimerSendTimeout();
    // One reply timer per outstanding tag, so a later request cannot swallow
    // an earlier one's time-out.
    void startTimerReceiveTimeoutWithSocketTag(long long tag);
    void stopTimerReceiveTimeout(long long tag);
    void stopTimerReceiveTimeout();
    bool isReplyTimerRunning(long long tag) const;
    bool isSendTimerRunning() const;

    static std::array<uint8_t, 4> intToBytes(int32_t value) { return ZVInteractDataUtil::intToBytes(value); }
    static int32_t bytesToInt(const uint8_t* bytes) { return ZVInteractDataUtil::bytesToInt(bytes); }
    static uint8_t getCheckCode(std::string_view bytes) { return ZVInteractDataUtil::getCheckCode(bytes); }

    // ---- box commands ----
    void pushScreen(const ZVBoxContent& content, const std::string& appUrl, long long type, long long offset_time,
                    const std::string& hostIp);
    void pushScreen(const ZVBoxContent& content, const std::string& appUrl, const std::string& absoluteTime,
                    const std::string& hostIp);
    void pushScreen(const ZVBoxContent& content, const std::string& appUrl, const std::string& epgStartTime,
                    const std::string& absoluteTime, const std::string& hostIp);
    void pushPicture(const std::string& url, const std::string& appUrl, const std::string& hostIp);
    void pushVideo(const std::string& url, const std::string& appUrl, const std::string& hostIp);
    void shareMedia(const std::string& url, const std::string& videoName, const std::string& videoDes,
                    const std::string& appUrl, const std::string& hostIp);
    void sharePicture(const std::string& url, const std::string& videoName, const std::string& videoDes,
                      const std::string& appUrl, const std::string& hostIp);
    void pullScreen(const std::string& hostIp);
    void pullCoupleScreen(const std::string& hostIp);
    void getLiveInfo(const std::string& hostIp);
    void getCACardNumber(const std::string& hostIp);
    void pressKey(long long keyCode, const std::string& hostIp);
    void sendMessage(const std::string& text, const std::string& hostIp);
    void sendTouches(const core::Json& touches, const std::string& hostIP);
    void sendSensor(const core::Json& sample, const std::string& hostIP);
    void showBusiness(const std::string& url, const std::string& hostIp);
    void noticeBoxShowMarkInfo(const std::string& hostIp);
    void switchScreenRequest(const core::Json& dict, uint8_t type, const std::string& hostIp, long long tag);
    void sendGetCACardNumberRequest(const core::Json& dict, uint8_t type, const std::string& hostIp);
    void sendGetLiveInfoRequest(const core::Json& dict, uint8_t type, const std::string& hostIp);
    void sendShowBoxMarkInfoRequestWithType(uint8_t type, const std::string& hostIp);

    // ---- the phone's answers (from the listening socket) ----
    void switchScreenResponse(const core::Json& dict, uint8_t type, const std::string& hostIp, uint16_t port,
                              long long tag);
    void pushScreenResponse(const std::string& host, uint16_t port, long long tag);
    void pullScreenResponse(const ZVBoxContent& content, const std::string& appUrl, long long type,
                            const std::string& host, uint16_t port, const std::string& epgStartTime,
                            const std::string& absoluteTime, long long offset_time);
    void pullResultResponse(const core::Json& dict, const std::string& host, uint16_t port, long long tag);
    void sendNOJSONCommandResponse(std::string_view packet, uint8_t commandType, int32_t result,
                                   const std::string& hostIP, uint16_t port, long long tag);
    void newMatchCommandResponse(const std::string& host, uint16_t port);

    // ---- screens ----
    // The top-most controller from the key window's root: a tab bar's selected
    // one, a navigation controller's visible one, a presented one, in turn.
    static ui::ViewControllerPtr topViewController();
    static ui::ViewControllerPtr topViewControllerWithRootViewController(const ui::ViewControllerPtr& root);

    // ---- network ----
    void networkReachabilityChanged(int status);

    // ---- seams ----
    // What every box-lost reset calls: the application restarts the local
    // media server there (and so makes it at the first reset).
    static void setMediaServerRestart(std::function<void()> restart);
    // Tests: hold datagrams before they reach the system, as a socket whose
    // send never completes; releasing sends what was held.
    void setHoldSendsForTests(bool hold);
    int listeningPort() const;
    int defaultSocketPort() const;

private:
    enum class SocketKind { Default, Server };
    struct Expectation {
        std::string host;
        int port;
        double until;
    };
    struct HeldSend {
        SocketKind kind;
        uint64_t generation;
        std::string host;
        int port;
        std::string bytes;
    };
    struct ReplyWait {
        core::TimerPtr timer;
        double deadline = 0;
        bool waiting = false;
    };
    // Boxes, the broadcast and the manual address: a handful in practice.
    static constexpr size_t kMaxEndpoints = 16;
    // A re-armed reply timer fires within this of its deadline.
    static constexpr double kDeadlineSlack = 1e-9;

    int boxPort() const;
    std::string discoveryAddress() const;
    // Resolved once per destination; nullptr for a host that is no address.
    const net::UdpEndpoint* endpointFor(const std::string& host, int port);
    void send(SocketKind kind, const std::string& host, int port, std::string bytes, bool sendTimer, long long tag);
    bool performSend(const HeldSend& s);
    void didSend(SocketKind kind, const std::string& host, std::string_view bytes);
    void didNotSend(SocketKind kind, const std::string& host, long long tag);
    void receive(SocketKind kind, const std::string& data, const std::string& host, int port);
    bool accepts(SocketKind kind, const std::string& data, const std::string& host, int port);
    void recordBox(const std::string& host, const std::optional<core::Json>& object);
    void udpDidSendTimeout(long long tag);
    void udpDidReceiveTimeout(long long tag);
    void armReplyTimer(long long tag, double delay);
    void expect(const std::string& host, int port);
    std::string frameJson(const core::Json& dict, uint8_t type, const std::array<uint8_t, 4>& tag) const;

    std::unique_ptr<net::UdpSocket> udpSocketDefault_;
    std::unique_ptr<net::UdpSocket> udpSocketServer_;
    uint64_t defaultGeneration_ = 0;
    uint64_t serverGeneration_ = 0;
    core::TimerPtr timerSendTimeout_;
    std::map<long long, ReplyWait> timerReceiveTimeout_;
    std::array<uint8_t, 4> byteSync_{};
    std::shared_ptr<ZVVirtualInteractDataUtil> dataUtil_;
    uint16_t backDoorDevicePort_ = 0;
    std::optional<std::string> deviceConnectIP_;
    std::vector<ZVMatchedDeviceInfoPtr> arrDeviceInfoList_;
    std::string backDoorDeviceIP_;
    std::weak_ptr<ZVUdpUtilDelegate> delegate_;

    std::vector<net::UdpEndpoint> endpoints_;
    std::vector<Expectation> expectations_;
    double discoveryUntil_ = -1;
    double unsolicitedWindowStart_ = -1e9;
    long long unsolicitedCount_ = 0;
    bool holdSends_ = false;
    std::vector<HeldSend> heldSends_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
