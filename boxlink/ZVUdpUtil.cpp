/*
 * Talks to boxes on the local network over two UDP sockets: a default one on a system-chosen port
 * for outgoing requests, and a server one on a configured port for unsolicited traffic and answers
 * to it. A command method has dataUtil_ or frameJson build a frame, opens a reply window for the
 * peer where an answer is wanted, and passes the frame through send and performSend to a socket.
 * Incoming datagrams go through accepts, then the parser, and end as notifications, a stopped
 * reply wait or a recorded box. The four-byte tag in a frame ties an answer to its request and
 * selects the timeout handling. Failed sends, overdue replies and loss of Wi-Fi meet in one reset
 * that closes and reopens both sockets, and the generation counters keep sends queued before it
 * off the new sockets.
 */
#include "boxlink/ZVUdpUtil.h"

#include <cstring>
#include <mutex>

#include "boxlink/ZVWifiCheckUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVLog.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Window.h"
#include "shell/ZVPreferenceUtil.h"

using core::Json;

namespace {

constexpr const char* kBackDoorSwitchKey = "KeyUdpBackDoorSwitch";
// Holds the address of the box in use; recordBox marks a box as connected only when its address
// equals this stored value.
constexpr const char* kMatchedDeviceIPKey = "LocalizedMatchedDeviceIP";
// Tags whose answer is awaited: 100, 102..108 and 117 (bits of tag - 100).
constexpr uint32_t kReplyTagMask = 0x201FD;

// The range test must come before the shift, because shifting by a negative or too large count is
// undefined. Tag 105 gives bit 5, which is set; 101 gives bit 1, which is clear; 118 gives bit 18
// and is turned away by the range test.
bool awaitsReply(long long tag) {
    long long bit = tag - 100;
    return bit >= 0 && bit < 18 && ((kReplyTagMask >> bit) & 1u);
}

// Function-local statics are built on first use, so callers running during static initialisation
// still find a constructed mutex and slot. The same pattern serves the restart callback below.
std::mutex& singletonMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<ZVUdpUtil>& singletonSlot() {
    static std::unique_ptr<ZVUdpUtil> slot;
    return slot;
}
std::mutex& restartMutex() {
    static std::mutex m;
    return m;
}
std::function<void()>& mediaRestart() {
    static std::function<void()> f;
    return f;
}

// Reads the four tag bytes at offsets 2 to 5, hence the minimum of 6 bytes. Going through uint32_t
// keeps a tag with its top bit set positive, so -1 can only mean that the data was too short.
long long tagOf(std::string_view data) {
    if (data.size() < 6) return -1;
    return static_cast<uint32_t>(ZVInteractDataUtil::bytesToInt(reinterpret_cast<const uint8_t*>(data.data()) + 2));
}

// The byte is widened as unsigned, so types from 0x80 up compare as 128 and more instead of
// turning negative. -1 stands for data too short to hold a type.
int typeOf(std::string_view data) {
    return data.size() > zvbox::kTypeOffset ? static_cast<uint8_t>(data[zvbox::kTypeOffset]) : -1;
}

// Gives 0 when the timer carries no user info or no tag; 0 is not an awaited tag, so the timeout
// handlers treat it as an unknown request.
long long timerTag(const core::Timer& t) {
    const auto* info = std::any_cast<core::UserInfo>(&t.userInfo());
    if (!info) return 0;
    const long long* tag = core::infoGet<long long>(*info, ZVUdpUtil::kTimerTagKey);
    return tag ? *tag : 0;
}

}  // namespace

// ---- creation ------------------------------------------------------------------

ZVUdpUtil& ZVUdpUtil::sharedSingleton() {
    // The instance is built with the lock held, so the constructor must not call back into
    // sharedSingleton: the mutex is not recursive. The lock covers creation and lookup, not the
    // use of the returned reference, which dies with resetSharedSingleton.
    std::lock_guard<std::mutex> lock(singletonMutex());
    auto& slot = singletonSlot();
    if (!slot) slot = std::make_unique<ZVUdpUtil>();
    return *slot;
}

void ZVUdpUtil::resetSharedSingleton() {
    // Declared outside the locked block so that the old instance is destroyed after the mutex is
    // released. A destructor step that reached sharedSingleton would otherwise deadlock.
    std::unique_ptr<ZVUdpUtil> old;
    {
        std::lock_guard<std::mutex> lock(singletonMutex());
        old = std::move(singletonSlot());
    }
}

ZVUdpUtil::ZVUdpUtil() : dataUtil_(std::make_shared<ZVInteractDataUtil>()) {
    core::NotificationCenter::defaultCenter().addObserver(
        this, net::kNetworkReachabilityChangedNotification, [this](const core::Notification& n) {
            // The notification may carry the watcher that saw the change; with none, or a null
            // one, the shared watcher's status is used.
            const auto* watcher = std::any_cast<net::Reachability*>(&n.object);
            networkReachabilityChanged(watcher && *watcher ? (*watcher)->status()
                                                           : net::Reachability::shared().status());
        });
}

ZVUdpUtil::~ZVUdpUtil() {
    *alive_ = false;
    // Observer and timers go first, so that none of them starts new work on the sockets closed
    // last. Handlers also hold a weak_ptr to alive_ and do nothing once that member is gone.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    stopTimerSendTimeout();
    stopTimerReceiveTimeout();
    closeUdpSocket();
}

// A null argument leaves the current builder in place. The command methods dereference dataUtil_
// without a test, so it must never become null.
void ZVUdpUtil::setDataUtil(std::shared_ptr<ZVVirtualInteractDataUtil> util) {
    if (util) dataUtil_ = std::move(util);
}

// The callback is static, not a member: it outlives resetSharedSingleton and serves the next
// instance too. An empty function turns the restart off.
void ZVUdpUtil::setMediaServerRestart(std::function<void()> restart) {
    std::lock_guard<std::mutex> lock(restartMutex());
    mediaRestart() = std::move(restart);
}

// Read from the settings at each call, so a changed port applies to the next request and also to
// the source port accepts demands of a discovery answer.
int ZVUdpUtil::boxPort() const { return static_cast<int>(core::settings::integer(kBoxPortSetting, kDefaultPort)); }

std::string ZVUdpUtil::discoveryAddress() const {
    return core::settings::text(kDiscoveryAddressSetting, "255.255.255.255");
}

// 0 means that there is no socket object.
int ZVUdpUtil::listeningPort() const { return udpSocketServer_ ? udpSocketServer_->localPort() : 0; }
int ZVUdpUtil::defaultSocketPort() const { return udpSocketDefault_ ? udpSocketDefault_->localPort() : 0; }

// Lines the link writes per datagram are built only when a sink takes them.
template <class F>
void logLine(F&& make) {
    if (core::log::enabled()) core::log::info(make());
}

// ---- sockets ---------------------------------------------------------------------

void ZVUdpUtil::initUdpSocket() {
    // An open socket is kept, which makes this cheap to call before every request. A closed one is
    // replaced, and the raised generation makes performSend drop datagrams queued for its
    // predecessor.
    if (udpSocketDefault_ && udpSocketDefault_->isOpen()) return;
    udpSocketDefault_ = std::make_unique<net::UdpSocket>();
    ++defaultGeneration_;
    // An ephemeral port: the system chooses it when the socket is bound here.
    udpSocketDefault_->bind("0.0.0.0", 0);
    // Needed for discovery, whose default destination is the broadcast address.
    udpSocketDefault_->enableBroadcast(true);
    // The handler captures this, so it checks through the weak pointer that the object still
    // exists before touching it.
    std::weak_ptr<bool> alive = alive_;
    udpSocketDefault_->setReceiveHandler([this, alive](const std::string& data, const std::string& host, int port) {
        if (alive.lock()) receive(SocketKind::Default, data, host, port);
    });
}

void ZVUdpUtil::initUdpServerSocket() {
    if (udpSocketServer_ && udpSocketServer_->isOpen()) return;
    udpSocketServer_ = std::make_unique<net::UdpSocket>();
    ++serverGeneration_;
    int port = static_cast<int>(core::settings::integer(kListenPortSetting, kDefaultPort));
    // A failed bind is logged and set-up continues, so a non-null udpSocketServer_ does not prove
    // that the port is held.
    if (!udpSocketServer_->bind("0.0.0.0", port)) core::log::info("udp server socket bind failed");
    udpSocketServer_->enableBroadcast(true);
    std::weak_ptr<bool> alive = alive_;
    // Every datagram is read, not only the first after a reset: a second box
    // request must not go unheard.
    udpSocketServer_->setReceiveHandler([this, alive](const std::string& data, const std::string& host, int port) {
        if (alive.lock()) receive(SocketKind::Server, data, host, port);
    });
}

// Besides the sockets this drops what depends on them: open reply windows and the discovery
// window. The box list, the cached endpoints and the running reply waits stay. Raising the
// generations here makes sends still queued fail their check even if no new socket is opened.
void ZVUdpUtil::closeUdpSocket() {
    if (udpSocketDefault_) udpSocketDefault_->close();
    if (udpSocketServer_) udpSocketServer_->close();
    udpSocketDefault_.reset();
    udpSocketServer_.reset();
    ++defaultGeneration_;
    ++serverGeneration_;
    expectations_.clear();
    discoveryUntil_ = -1;
}

void ZVUdpUtil::openUdpSocket() {
    initUdpSocket();
    initUdpServerSocket();
}

// Both sockets are open afterwards, even if only one of them, or neither, existed before.
void ZVUdpUtil::recreatUdpSocket() {
    closeUdpSocket();
    openUdpSocket();
}

// ---- timers ----------------------------------------------------------------------

void ZVUdpUtil::startTimerSendTimeoutWithSocketTag(long long tag) {
    // There is one send timer for the whole object, so a new request takes over from an earlier
    // one and only the latest tag can be reported.
    stopTimerSendTimeout();
    std::weak_ptr<bool> alive = alive_;
    timerSendTimeout_ = core::RunLoop::main().schedule(
        kSendTimeout, false,
        [this, alive](core::Timer& t) {
            if (alive.lock()) udpDidSendTimeout(timerTag(t));
        },
        core::UserInfo{{kTimerTagKey, tag}});
}

void ZVUdpUtil::stopTimerSendTimeout() {
    if (timerSendTimeout_) timerSendTimeout_->invalidate();
    timerSendTimeout_.reset();
}

bool ZVUdpUtil::isSendTimerRunning() const { return timerSendTimeout_ && timerSendTimeout_->isValid(); }

// Every awaited request restarts its tag's 3 s wait. Rather than replace a
// run-loop timer per request, each tag keeps one that fires no later than
// its deadline and, when the deadline moved on meanwhile, waits the rest. A
// stopped wait leaves the timer to fire into nothing.
void ZVUdpUtil::startTimerReceiveTimeoutWithSocketTag(long long tag) {
    // Creates the entry on the first request with this tag. A timer still pending is left alone
    // and reads the new deadline when it fires.
    ReplyWait& w = timerReceiveTimeout_[tag];
    w.deadline = core::RunLoop::main().now() + kReplyTimeout;
    w.waiting = true;
    if (w.timer && w.timer->isValid()) return;
    armReplyTimer(tag, kReplyTimeout);
}

void ZVUdpUtil::armReplyTimer(long long tag, double delay) {
    std::weak_ptr<bool> alive = alive_;
    // The stored pointer is the mark of the current timer for the tag; the callback compares
    // itself with it.
    timerReceiveTimeout_[tag].timer = core::RunLoop::main().schedule(
        delay, false,
        [this, alive](core::Timer& t) {
            if (!alive.lock()) return;
            long long tag = timerTag(t);
            auto it = timerReceiveTimeout_.find(tag);
            // A timer whose entry was cleared or given another timer must not end the newer wait.
            if (it == timerReceiveTimeout_.end() || it->second.timer.get() != &t) return;
            // The answer came in the meantime, so the idle entry is removed and nothing is
            // reported.
            if (!it->second.waiting) {
                timerReceiveTimeout_.erase(it);
                return;
            }
            // With the 3 s wait, a request at 0 s and another with the same tag at 2 s give a
            // deadline of 5 s. The timer fires at 3 s, finds 2 s left and is armed again for
            // those. The slack keeps a timer that fires a hair early from being armed for a tiny
            // rest.
            double left = it->second.deadline - core::RunLoop::main().now();
            if (left > kDeadlineSlack) {
                armReplyTimer(tag, left);
                return;
            }
            // Erased before the timeout is handled: observers of its notifications may send the
            // same request again, and a later erase would remove the wait they had just started.
            timerReceiveTimeout_.erase(it);
            udpDidReceiveTimeout(tag);
        },
        core::UserInfo{{kTimerTagKey, tag}});
}

// Clears the flag and leaves the run-loop timer pending, so a new request with this tag can reuse
// it. An unknown tag is ignored.
void ZVUdpUtil::stopTimerReceiveTimeout(long long tag) {
    auto it = timerReceiveTimeout_.find(tag);
    if (it != timerReceiveTimeout_.end()) it->second.waiting = false;
}

// Unlike the version for one tag, this really cancels the timers; the destructor uses it.
void ZVUdpUtil::stopTimerReceiveTimeout() {
    for (auto& [tag, wait] : timerReceiveTimeout_)
        if (wait.timer) wait.timer->invalidate();
    timerReceiveTimeout_.clear();
}

// Reports the wait, not the timer: after an answer the timer may still be pending while this is
// already false.
bool ZVUdpUtil::isReplyTimerRunning(long long tag) const {
    auto it = timerReceiveTimeout_.find(tag);
    return it != timerReceiveTimeout_.end() && it->second.waiting;
}

// Reports the failure without touching the sockets; the reset belongs to didNotSend and to overdue
// replies.
void ZVUdpUtil::udpDidSendTimeout(long long tag) {
    logLine([&] { return "udp send timeout, tag " + std::to_string(tag); });
    timerSendTimeout_.reset();
    core::NotificationCenter::defaultCenter().post(kUdpSendFail);
}

// Tag 102 reports a pull and 103 to 107 a push as TIMEOUT. The other awaited tags, such as 100 for
// discovery or 108 for a key, post no result, yet they reset the link as well.
void ZVUdpUtil::udpDidReceiveTimeout(long long tag) {
    logLine([&] { return "udp reply timeout, tag " + std::to_string(tag); });
    auto& center = core::NotificationCenter::defaultCenter();
    if (tag == 102) center.post(zvbox::kPullScreenResp, {}, {{"result", std::string("TIMEOUT")}});
    else if (tag >= 103 && tag <= 107) center.post(kPushScreenResp, {}, {{"result", std::string("TIMEOUT")}});
    sendNotificationTopBoxNotMatch();
}

// ---- sending ---------------------------------------------------------------------

void ZVUdpUtil::setHoldSendsForTests(bool hold) {
    holdSends_ = hold;
    if (hold) return;
    // The queue is moved out and sent in its original order. If one send fails, its reset raises
    // the generations, and the sends behind it are then dropped as stale.
    auto held = std::move(heldSends_);
    heldSends_.clear();
    for (const auto& s : held) performSend(s);
}

// Opens, or extends, the time in which accepts lets datagrams from this host and port through on
// the default socket. Expired entries are removed here, so the list does not grow with peers no
// longer used.
void ZVUdpUtil::expect(const std::string& host, int port) {
    double now = core::RunLoop::main().now();
    std::erase_if(expectations_, [&](const Expectation& e) { return e.until < now; });
    // One entry per peer: a burst of requests to the same box extends its
    // window instead of growing the list every answer is checked against.
    for (auto& e : expectations_) {
        if (e.host == host && e.port == port) {
            e.until = now + kReceiveWindow;
            return;
        }
    }
    expectations_.push_back({host, port, now + kReceiveWindow});
}

// Looks up or parses the address for a send and keeps the result. The pointer leads into
// endpoints_, which a later call may change by adding or evicting, so use it at once and do not
// store it. Null means that the text is not an IPv4 address.
const net::UdpEndpoint* ZVUdpUtil::endpointFor(const std::string& host, int port) {
    for (const auto& e : endpoints_)
        if (e.port() == port && e.host() == host) return &e;
    // A box's address is dotted IPv4 text; anything else (a relay card
    // number, a name) is no host to send to.
    auto e = net::UdpEndpoint::ipv4(host, port);
    if (!e) return nullptr;
    // Evicts the oldest entry by insertion, not by use. An evicted peer is simply parsed again.
    if (endpoints_.size() >= kMaxEndpoints) endpoints_.erase(endpoints_.begin());
    endpoints_.push_back(std::move(*e));
    return &endpoints_.back();
}

void ZVUdpUtil::send(SocketKind kind, const std::string& host, int port, std::string bytes, bool sendTimer,
                     long long tag) {
    // The generation is taken now, not when the datagram leaves, so performSend can tell whether
    // the socket was replaced in between.
    HeldSend s{kind, kind == SocketKind::Default ? defaultGeneration_ : serverGeneration_, host, port,
               std::move(bytes)};
    if (holdSends_) {
        // The timer runs while the datagram is held, so holding longer than the send timeout posts
        // kUdpSendFail.
        if (sendTimer) startTimerSendTimeoutWithSocketTag(tag);
        heldSends_.push_back(std::move(s));
        return;
    }
    // On the main thread the datagram goes at once. The socket's report comes
    // before the caller returns, so a send timer is armed only for a datagram
    // that did not go: it runs on past the reset, as for a send that never
    // completes.
    if (core::RunLoop::main().isLoopThread()) {
        if (!performSend(s) && sendTimer) startTimerSendTimeoutWithSocketTag(tag);
        return;
    }
    // Away from the loop thread the outcome is not known yet, so the timer is armed first; didSend
    // stops it once the posted send succeeds.
    if (sendTimer) startTimerSendTimeoutWithSocketTag(tag);
    std::weak_ptr<bool> alive = alive_;
    core::RunLoop::main().post([this, alive, s = std::move(s)] {
        if (alive.lock()) performSend(s);
    });
}

// Makes the actual socket call and reports through didSend or didNotSend. A missing or replaced
// socket returns false without either report, so a stale datagram does not cause another reset.
bool ZVUdpUtil::performSend(const HeldSend& s) {
    net::UdpSocket* socket = s.kind == SocketKind::Default ? udpSocketDefault_.get() : udpSocketServer_.get();
    uint64_t generation = s.kind == SocketKind::Default ? defaultGeneration_ : serverGeneration_;
    // A socket replaced by a reset in the meantime takes its datagrams with it.
    if (!socket || generation != s.generation) return false;
    const net::UdpEndpoint* to = endpointFor(s.host, s.port);
    if (!to || !socket->sendTo(*to, s.bytes)) {
        // The reset inside didNotSend destroys the socket that the local pointer refers to, so
        // nothing may use it after this call.
        didNotSend(s.kind, s.host, tagOf(s.bytes));
        return false;
    }
    didSend(s.kind, s.host, s.bytes);
    return true;
}

// Ends the send wait and, for a request on the default socket, starts the reply wait. Types from
// 0x80 up are answers and wait for nothing. The tag 117 broadcast of newMatchServerRequest leaves
// through the server socket, so it starts no wait either.
void ZVUdpUtil::didSend(SocketKind kind, const std::string& host, std::string_view bytes) {
    logLine([&] { return "udp sent to " + host; });
    stopTimerSendTimeout();
    if (kind != SocketKind::Default) return;
    if (typeOf(bytes) >= 0x80) return;
    long long tag = tagOf(bytes);
    if (awaitsReply(tag)) startTimerReceiveTimeoutWithSocketTag(tag);
}

// One failed datagram resets the whole link: the connected address is forgotten, both sockets are
// reopened and the media restart callback runs.
void ZVUdpUtil::didNotSend(SocketKind, const std::string& host, long long tag) {
    logLine([&] { return "udp datagram not sent to \"" + host + "\", tag " + std::to_string(tag); });
    sendNotificationTopBoxNotMatch();
}

void ZVUdpUtil::doRequest(const std::string& packet, const std::string& hostIP, long long tag) {
    initUdpSocket();
    std::string host = hostIP;
    int port = boxPort();
    // With this preference on, the stored address and port replace both the caller's host and
    // boxPort(). The replacement happens before expect, so the answer is awaited from the peer
    // really addressed. The other send paths do not read the preference.
    if (ZVPreferenceUtil::getGlobalBoolKey(kBackDoorSwitchKey)) {
        host = backDoorDeviceIP_;
        port = backDoorDevicePort_;
    }
    // Must precede send: a send that fails at once resets the link and clears the windows, and a
    // window opened afterwards would survive that reset.
    expect(host, port);
    send(SocketKind::Default, host, port, packet, true, tag);
}

// Opens no reply window, so an answer is dropped by accepts unless another request to the same
// peer has one open. A send that fails still resets the link.
void ZVUdpUtil::doRequestNoNeedReceive(const std::string& packet, const std::string& hostIP, long long tag) {
    initUdpSocket();
    send(SocketKind::Default, hostIP, boxPort(), packet, true, tag);
}

// Accepts an answer but times nothing: no send timer is asked for, and tag 101 is not among the
// awaited ones. A box that stays silent therefore causes neither a notification nor a reset.
void ZVUdpUtil::doGetCACardNumberRequest(const std::string& packet, const std::string& hostIP, long long) {
    initUdpSocket();
    expect(hostIP, boxPort());
    send(SocketKind::Default, hostIP, boxPort(), packet, false, 0);
}

// ---- discovery -------------------------------------------------------------------

void ZVUdpUtil::matchServerRequest() {
    zvGuard("matchServerRequest", [&] {
        auto ssid = ZVWifiCheckUtil::sharedSingleton().getCurrentWifiSSID();
        if (!ssid || ssid->empty()) return;
        auto packet = dataUtil_->assembMatchCommand(1, REQUEST_COMMAND_MATCH, 100);
        if (!packet) return;
        initUdpSocket();
        // Every box that answers within the window is recorded, not only the first.
        discoveryUntil_ = core::RunLoop::main().now() + kReceiveWindow;
        send(SocketKind::Default, discoveryAddress(), boxPort(), *packet, true, 100);
        // Forgets the boxes of the previous round so that they can be announced again, since
        // recordBox skips a host already listed. Until they answer, the server socket accepts only
        // the connected box.
        arrDeviceInfoList_.clear();
    });
}

void ZVUdpUtil::newMatchServerRequest() {
    zvGuard("newMatchServerRequest", [&] {
        auto ssid = ZVWifiCheckUtil::sharedSingleton().getCurrentWifiSSID();
        if (!ssid || ssid->empty()) return;
        auto packet = dataUtil_->assembNewMatchCommandWithType(REQUEST_COMMAND_NEW_MATCH, 117);
        if (!packet) return;
        // Sent from the server socket, so the source port a box sees, and answers to, is the
        // listening port rather than the system-chosen one.
        initUdpServerSocket();
        send(SocketKind::Server, discoveryAddress(), boxPort(), *packet, true, 117);
        arrDeviceInfoList_.clear();
    });
}

// The box-lost reset, whatever caused it. It posts nothing: one lost answer
// on a busy Wi-Fi must not make every screen drop the box it uses.
void ZVUdpUtil::sendNotificationTopBoxNotMatch() {
    // Forgotten until a discovery answer from the stored address sets it again in recordBox.
    deviceConnectIP_.reset();
    recreatUdpSocket();
    std::function<void()> restart;
    {
        std::lock_guard<std::mutex> lock(restartMutex());
        // The callback is copied under the lock and run outside it, so it may call
        // setMediaServerRestart itself without deadlock.
        restart = mediaRestart();
    }
    if (restart) restart();
    core::log::info("box link reset");
}

// Wi-Fi starts a search, while mobile data or no network resets the link. Other status values
// change nothing.
void ZVUdpUtil::networkReachabilityChanged(int status) {
    if (status == net::Reachability::ReachableViaWiFi) matchServerRequest();
    else if (status == net::Reachability::ReachableViaWWAN || status == net::Reachability::NotReachable)
        sendNotificationTopBoxNotMatch();
}

// ---- receiving -------------------------------------------------------------------

bool ZVUdpUtil::accepts(SocketKind kind, const std::string& data, const std::string& host, int port) {
    double now = core::RunLoop::main().now();
    if (kind == SocketKind::Server) {
        bool known = deviceConnectIP_ && *deviceConnectIP_ == host;
        for (const auto& d : arrDeviceInfoList_) known = known || (d && d->deviceHostIp == host);
        // Strangers are turned away before the counter, so they cannot use up the allowance of a
        // known box.
        if (!known) return false;
        // A flood from a known box must not keep the main thread busy.
        if (now - unsolicitedWindowStart_ >= 1.0) {
            unsolicitedWindowStart_ = now;
            unsolicitedCount_ = 0;
        }
        // The count is raised before it is compared: with a limit of 3, the fourth datagram within
        // the same second is refused. The allowance is shared by the known boxes.
        return ++unsolicitedCount_ <= core::settings::integer(kMaxUnsolicitedSetting, kDefaultMaxUnsolicited);
    }
    // The answering host is not known beforehand, so the time window and the port decide. A search
    // answer never falls through to the reply windows below.
    if (typeOf(data) == RESPONSE_COMMAND_MATCH) return now <= discoveryUntil_ && port == boxPort();
    for (const auto& e : expectations_)
        if (e.until >= now && e.host == host && e.port == port) return true;
    return false;
}

void ZVUdpUtil::receive(SocketKind kind, const std::string& data, const std::string& host, int port) {
    logLine([&] { return "udp datagram from " + host; });
    if (!accepts(kind, data, host, port)) {
        logLine([&] { return "udp datagram from a host not talked to, ignored: " + host; });
        return;
    }
    zvGuard("udpSocket:didReceiveData:", [&] {
        std::weak_ptr<bool> alive = alive_;
        // Tag and type are read from the raw bytes before parsing, so the callback can match an
        // answer to its wait even when the parser reports failure.
        const long long tag = tagOf(data);
        const int rawType = typeOf(data);
        // The callback captures locals by reference, so the parser must run it before
        // receiveDataParser returns. It tests alive on each run, because a notification observer
        // may have destroyed this object during an earlier one.
        dataUtil_->receiveDataParser(data, [&](bool ok, uint8_t type, const std::optional<Json>& object) {
            if (!alive.lock()) return;
            // Keeps the tag bytes of the latest datagram, so that switchScreenResponse and
            // newMatchCommandResponse can echo them and the peer can match the answer.
            if (data.size() >= 6) std::memcpy(byteSync_.data(), data.data() + 2, 4);
            // A corrupt frame is no answer; a refusal is.
            if (type != 0 && tag != 101 && kind == SocketKind::Default && rawType >= 0x80) stopTimerReceiveTimeout(tag);
            if (ok && type == RESPONSE_COMMAND_PUSH_SCREEN)
                core::NotificationCenter::defaultCenter().post(kPushScreenResp, {}, {{"result", std::string("YES")}});
            if (ok && type == RESPONSE_COMMAND_MATCH && kind == SocketKind::Default) recordBox(host, object);
        });
    });
}

// Adds a box that answered the search and announces it. A host already listed returns early, so
// repeated answers in one round post a single notification.
void ZVUdpUtil::recordBox(const std::string& host, const std::optional<Json>& object) {
    for (const auto& d : arrDeviceInfoList_)
        if (d && d->deviceHostIp == host) return;
    auto info = std::make_shared<ZVMatchedDeviceInfo>();
    info->deviceHostIp = host;
    info->deviceType = 8;
    // The name is optional; without a usable object or with a null value the entry keeps its
    // default name.
    if (object && object->is_object() && !object->empty()) {
        const Json* name = core::json::find(*object, "deviceName");
        if (name && !name->is_null()) info->deviceName = core::json::stringValue(*name);
    }
    // The connected address and the list are updated before the post, so observers reading them
    // see the new box.
    if (ZVPreferenceUtil::getGlobalKey(kMatchedDeviceIPKey).value_or("") == host) deviceConnectIP_ = host;
    arrDeviceInfoList_.push_back(info);
    core::NotificationCenter::defaultCenter().post(kServerMatched, {},
                                                   {{"result", std::string("YES")}, {"serverIP", host}});
}

// ---- commands --------------------------------------------------------------------

std::string ZVUdpUtil::frameJson(const Json& dict, uint8_t type, const std::array<uint8_t, 4>& tag) const {
    // Strict, as the codec's builders: a dictionary that cannot be written as
    // JSON throws and the operation sends nothing.
    std::string body = dict.is_object() ? dict.dump(-1, ' ', false, Json::error_handler_t::strict) : std::string();
    return ZVInteractDataUtil::frame(body, type, tag);
}

void ZVUdpUtil::pushScreen(const ZVBoxContent& content, const std::string& appUrl, long long type,
                           long long offset_time, const std::string& hostIp) {
    zvGuard("pushScreen:appUrl:type:offset_time:hostIp:", [&] {
        // The tag tells the two kinds apart: type 1 goes out as 103 and type 2 as 104. Any other
        // type gives 0 and nothing is sent.
        long long tag = type == 1 ? 103 : type == 2 ? 104 : 0;
        if (!tag) return;
        auto p = dataUtil_->assembLiveOrVodPushScreenCommand(content, appUrl, type, REQUEST_COMMAND_PUSH_SCREEN,
                                                             offset_time, tag);
        if (p) doRequest(*p, hostIp, tag);
    });
}

// Time-shift variant. Tag 105 lies in the range 103 to 107, so a missing answer is posted as a
// push TIMEOUT.
void ZVUdpUtil::pushScreen(const ZVBoxContent& content, const std::string& appUrl, const std::string& absoluteTime,
                           const std::string& hostIp) {
    zvGuard("pushScreen:appUrl:absoluteTime:hostIp:", [&] {
        auto p = dataUtil_->assembTimeshiftPushScreenCommand(content, appUrl, absoluteTime, REQUEST_COMMAND_PUSH_SCREEN,
                                                             105);
        if (p) doRequest(*p, hostIp, 105);
    });
}

void ZVUdpUtil::pushScreen(const ZVBoxContent& content, const std::string& appUrl, const std::string& epgStartTime,
                           const std::string& absoluteTime, const std::string& hostIp) {
    zvGuard("pushScreen:appUrl:epgStartTime:absoluteTime:hostIp:", [&] {
        auto p = dataUtil_->assembPlaybackPushScreenCommand(content, appUrl, epgStartTime, absoluteTime,
                                                            REQUEST_COMMAND_PUSH_SCREEN, 106);
        if (p) doRequest(*p, hostIp, 106);
    });
}

// Shares tag 107 with pushVideo, hence also one reply wait: an answer to either stops it, and a
// new request of either kind moves its deadline.
void ZVUdpUtil::pushPicture(const std::string& url, const std::string& appUrl, const std::string& hostIp) {
    zvGuard("pushPicture:appUrl:hostIp:", [&] {
        auto p = dataUtil_->assembPushPictureCommand(url, appUrl, REQUEST_COMMAND_PUSH_SCREEN, 107);
        if (p) doRequest(*p, hostIp, 107);
    });
}

void ZVUdpUtil::pushVideo(const std::string& url, const std::string& appUrl, const std::string& hostIp) {
    zvGuard("pushVideo:appUrl:hostIp:", [&] {
        auto p = dataUtil_->assembPushVideoCommand(url, appUrl, REQUEST_COMMAND_PUSH_SCREEN, 107);
        if (p) doRequest(*p, hostIp, 107);
    });
}

// Tag 118, used by sharePicture too, is not awaited. An answer is let in, but silence neither
// posts a timeout nor resets the link.
void ZVUdpUtil::shareMedia(const std::string& url, const std::string& videoName, const std::string& videoDes,
                           const std::string& appUrl, const std::string& hostIp) {
    zvGuard("shareMedia:videoName:videoDes:appUrl:hostIp:", [&] {
        auto p = dataUtil_->assembShareMediaCommand(url, videoName, videoDes, appUrl, REQUEST_COMMAND_PUSH_SCREEN, 118);
        if (p) doRequest(*p, hostIp, 118);
    });
}

void ZVUdpUtil::sharePicture(const std::string& url, const std::string& videoName, const std::string& videoDes,
                             const std::string& appUrl, const std::string& hostIp) {
    zvGuard("sharePicture:videoName:videoDes:appUrl:hostIp:", [&] {
        auto p =
            dataUtil_->assembSharePictureCommand(url, videoName, videoDes, appUrl, REQUEST_COMMAND_PUSH_SCREEN, 118);
        if (p) doRequest(*p, hostIp, 118);
    });
}

// Shares its command type with pullCoupleScreen, getLiveInfo and getCACardNumber, and the tag sets
// them apart. Of these four only 102 is awaited, so only this request can end in a pull TIMEOUT.
void ZVUdpUtil::pullScreen(const std::string& hostIp) {
    zvGuard("pullScreen:", [&] {
        if (auto p = dataUtil_->assembPullScreenCommand(REQUEST_COMMAND_CURRENT_APP, 102)) doRequest(*p, hostIp, 102);
    });
}

void ZVUdpUtil::pullCoupleScreen(const std::string& hostIp) {
    zvGuard("pullCoupleScreen:", [&] {
        if (auto p = dataUtil_->assembPullCoupleScreenCommand(REQUEST_COMMAND_CURRENT_APP, 114))
            doRequest(*p, hostIp, 114);
    });
}

void ZVUdpUtil::getLiveInfo(const std::string& hostIp) {
    zvGuard("getLiveInfo:", [&] {
        if (auto p = dataUtil_->assembGetLiveInfoCommand(REQUEST_COMMAND_CURRENT_APP, 113)) doRequest(*p, hostIp, 113);
    });
}

void ZVUdpUtil::getCACardNumber(const std::string& hostIp) {
    zvGuard("getCACardNumber:", [&] {
        if (auto p = dataUtil_->assembGetCardNumberCommand(REQUEST_COMMAND_CURRENT_APP, 101))
            doGetCACardNumberRequest(*p, hostIp, 101);
    });
}

// Tag 108 is awaited: a key press left unanswered resets the link, although no result notification
// is posted for it.
void ZVUdpUtil::pressKey(long long keyCode, const std::string& hostIp) {
    zvGuard("pressKey:hostIp:", [&] {
        if (auto p = dataUtil_->assembPressKeyCommand(keyCode, REQUEST_COMMAND_KEY, 108)) doRequest(*p, hostIp, 108);
    });
}

void ZVUdpUtil::sendMessage(const std::string& text, const std::string& hostIp) {
    zvGuard("sendMessage:hostIp:", [&] {
        if (auto p = dataUtil_->assembSendMessageCommand(text, REQUEST_COMMAND_MESSAGE, 110))
            doRequest(*p, hostIp, 110);
    });
}

// Touches, like the sensor samples below, are sent one way: no reply window is opened and the tags
// 111 and 112 start no wait.
void ZVUdpUtil::sendTouches(const Json& touches, const std::string& hostIP) {
    zvGuard("sendTouches:hostIP:", [&] {
        if (auto p = dataUtil_->assembSendTouchesCommand(touches, REQUEST_COMMAND_TOUCH, 111))
            doRequestNoNeedReceive(*p, hostIP, 111);
    });
}

void ZVUdpUtil::sendSensor(const Json& sample, const std::string& hostIP) {
    zvGuard("sendSensor:hostIP:", [&] {
        if (auto p = dataUtil_->assembSendSenorCommand(sample, REQUEST_COMMAND_SENSOR, 112))
            doRequestNoNeedReceive(*p, hostIP, 112);
    });
}

void ZVUdpUtil::showBusiness(const std::string& url, const std::string& hostIp) {
    zvGuard("showBusiness:hostIp:", [&] {
        if (auto p = dataUtil_->assembShowBusinessCommand(url, REQUEST_COMMAND_SHOW_BUSINESS, 109))
            doRequest(*p, hostIp, 109);
    });
}

void ZVUdpUtil::noticeBoxShowMarkInfo(const std::string& hostIp) {
    sendShowBoxMarkInfoRequestWithType(REQUEST_COMMAND_BOX_MARK, hostIp);
}

// The tag is written into the frame as four bytes, and didSend reads it back from there. The
// caller's choice thus decides whether an answer is awaited: 102 is, 113 is not.
void ZVUdpUtil::switchScreenRequest(const Json& dict, uint8_t type, const std::string& hostIp, long long tag) {
    zvGuard("switchScreenRequest:type:hostIp:udpSocketTag:",
            [&] { doRequest(frameJson(dict, type, intToBytes(static_cast<int32_t>(tag))), hostIp, tag); });
}

void ZVUdpUtil::sendGetCACardNumberRequest(const Json& dict, uint8_t type, const std::string& hostIp) {
    zvGuard("sendGetCACardNumberRequest:type:hostIp:",
            [&] { doGetCACardNumberRequest(frameJson(dict, type, intToBytes(101)), hostIp, 101); });
}

void ZVUdpUtil::sendGetLiveInfoRequest(const Json& dict, uint8_t type, const std::string& hostIp) {
    zvGuard("sendGetLiveInfoRequest:type:hostIp:",
            [&] { doRequest(frameJson(dict, type, intToBytes(113)), hostIp, 113); });
}

// The frame has an empty body, so the type byte alone carries the command. Tag 115 is not awaited.
void ZVUdpUtil::sendShowBoxMarkInfoRequestWithType(uint8_t type, const std::string& hostIp) {
    zvGuard("sendShowBoxMarkInfoRequestWithType:hostIp:",
            [&] { doRequest(ZVInteractDataUtil::frame({}, type, intToBytes(115)), hostIp, 115); });
}

// ---- answers ---------------------------------------------------------------------

void ZVUdpUtil::switchScreenResponse(const Json& dict, uint8_t type, const std::string& hostIp, uint16_t port,
                                     long long tag) {
    zvGuard("switchScreenResponse:type:hostIp:port:udpSocketTag:", [&] {
        if (!udpSocketServer_) return;
        send(SocketKind::Server, hostIp, port, frameJson(dict, type, byteSync_), false, tag);
    });
}

void ZVUdpUtil::pushScreenResponse(const std::string& host, uint16_t port, long long tag) {
    // Pushes with tag 107, the one used for pictures and videos, are declined with result 0; any
    // other tag is confirmed with result 1.
    Json params = tag == 107 ? Json{{"result", 0}, {"message", "not support"}} : Json{{"result", 1}, {"message", "OK"}};
    Json m = Json::object();
    m["command"] = 1;
    m["parameters"] = params;
    switchScreenResponse(m, RESPONSE_COMMAND_PUSH_SCREEN, host, port, tag);
}

// Describes what the phone is playing. Types 1, 3 and 5 need a non-null channel and type 2 a
// non-null item; any other combination sends no answer at all.
void ZVUdpUtil::pullScreenResponse(const ZVBoxContent& content, const std::string& appUrl, long long type,
                                   const std::string& host, uint16_t port, const std::string& epgStartTime,
                                   const std::string& absoluteTime, long long offset_time) {
    zvGuard("pullScreenResponse:appUrl:type:host:port:epgStartTime:absoluteTime:offset_time:", [&] {
        Json p = Json::object();
        const ZVLiveInfoPtr* channel = std::get_if<ZVLiveInfoPtr>(&content);
        const ZVVodItemPtr* item = std::get_if<ZVVodItemPtr>(&content);
        if ((type == 1 || type == 3 || type == 5) && channel && *channel) {
            p["type"] = type;
            ZVInteractDataUtil::addTuningFields(p, **channel);
            // Type 3 carries both startTime and absoluteTime, type 5 only absoluteTime, and type 1
            // neither.
            if (type == 3) p["startTime"] = epgStartTime;
            if (type == 3 || type == 5) p["absoluteTime"] = absoluteTime;
        } else if (type == 2 && item && *item) {
            p["type"] = 2;
            p["providerID"] = (*item)->movieProviderID.value_or("");
            p["assetID"] = (*item)->movieAssetID.value_or("");
            p["offset_time"] = offset_time;
        } else {
            return;
        }
        p["result"] = 1;
        p["massege"] = "OK";
        // The phone holds no CA card; a box may read the field as a number,
        // so it gets six digits rather than an empty text.
        p["caCardNo"] = kPlaceholderCardNumber;
        Json m = Json::object();
        m["command"] = 2;
        m["appUrl"] = appUrl;
        m["parameters"] = p;
        switchScreenResponse(m, RESPONSE_COMMAND_CURRENT_APP, host, port, 102);
    });
}

void ZVUdpUtil::pullResultResponse(const Json& dict, const std::string& host, uint16_t port, long long tag) {
    switchScreenResponse(dict, RESPONSE_COMMAND_CURRENT_APP, host, port, tag);
}

void ZVUdpUtil::sendNOJSONCommandResponse(std::string_view packet, uint8_t commandType, int32_t result,
                                          const std::string& hostIP, uint16_t port, long long tag) {
    zvGuard("sendNOJSONCommandResponse:commandType:result:hostIP:port:udpSocketTag:", [&] {
        // Only a packet with room for the 4-byte result is patched.
        if (packet.size() < zvbox::kMinPacketSize + 4 || !udpSocketServer_) return;
        // Answers by patching a copy of the request: sender id, type, result and check byte are
        // overwritten, and the remaining bytes go back as they came.
        std::string p(packet);
        std::string id = ZVInteractDataUtil::senderId();
        // Copies at most the size of the field, so a longer id is cut and a shorter one leaves the
        // rest of the field as received.
        std::memcpy(&p[zvbox::kIdOffset], id.data(), std::min(id.size(), zvbox::kIdSize));
        p[zvbox::kTypeOffset] = static_cast<char>(commandType);
        auto r = intToBytes(result);
        std::memcpy(&p[zvbox::kHeaderSize], r.data(), 4);
        // Must stay the last change, because the check byte covers every byte before it.
        p.back() = static_cast<char>(getCheckCode(std::string_view(p).substr(0, p.size() - 1)));
        send(SocketKind::Server, hostIP, port, std::move(p), false, tag);
    });
}

void ZVUdpUtil::newMatchCommandResponse(const std::string& host, uint16_t port) {
    zvGuard("newMatchCommandResponse:port:", [&] {
        Json m = Json::object();
        m["deviceType"] = "4";
        m["deviceID"] = ZVInteractDataUtil::senderId();
        m["deviceName"] = core::device().deviceName;
        m["supportCommandList"] = Json::array({"1", "6", "7", "10"});
        m["result"] = 1;
        // This answer leaves through the default socket, which is opened if needed, unlike the
        // other answers, which require the server socket.
        initUdpSocket();
        send(SocketKind::Default, host, port, frameJson(m, RESPONSE_COMMAND_NEW_MATCH, byteSync_), false, 117);
    });
}

// ---- screens ---------------------------------------------------------------------

ui::ViewControllerPtr ZVUdpUtil::topViewController() {
    auto window = ui::Application::shared().keyWindow();
    return window ? topViewControllerWithRootViewController(window->rootViewController()) : nullptr;
}

// Goes down from the root one step at a time: a tab controller leads to its selected child, a
// navigation controller to its visible one, and any other controller to the one it presents. The
// last controller with no successor is the result. The step limit also ends a chain that loops
// back on itself.
ui::ViewControllerPtr ZVUdpUtil::topViewControllerWithRootViewController(const ui::ViewControllerPtr& root) {
    ui::ViewControllerPtr vc = root;
    // Iterative, so a long chain of presentations cannot exhaust the stack.
    for (int depth = 0; vc && depth < 1000; ++depth) {
        ui::ViewControllerPtr next;
        if (auto tab = std::dynamic_pointer_cast<ui::TabBarController>(vc)) next = tab->selectedViewController();
        else if (auto nav = std::dynamic_pointer_cast<ui::NavigationController>(vc))
            next = nav->visibleViewController();
        else next = vc->presentedViewController();
        if (!next) return vc;
        vc = next;
    }
    return vc;
}

// ---- the phone's own address -----------------------------------------------------

namespace {

bool usableIPv4(const net::InterfaceAddress& a) { return !a.ipv6 && a.up && !a.address.empty(); }

}  // namespace

// Supplies the live interface table and the configured name; the choice itself is made in the
// overload, which depends only on its arguments.
std::string ZVUdpUtil::deviceIPAddress() {
    std::string name = core::settings::text(kInterfaceSetting, kDefaultInterface);
    return deviceIPAddress(net::interfaceAddresses(), name);
}

std::string ZVUdpUtil::deviceIPAddress(const std::vector<net::InterfaceAddress>& interfaces,
                                       std::string_view interfaceName) {
    // Aliases ("eth0:1") belong to their interface; the first address listed wins.
    auto baseName = [](const std::string& name) { return std::string_view(name).substr(0, name.find(':')); };
    // The named interface is tried first, and an empty name skips this pass. Loopback is not
    // excluded here, so a loopback interface that is named explicitly is returned. An alias
    // "eth0:1" is cut at the colon and matches "eth0".
    if (!interfaceName.empty())
        for (const auto& a : interfaces)
            if (usableIPv4(a) && baseName(a.name) == interfaceName) return a.address;
    // Where the named interface is missing, the second listed one of the
    // phone's table would be an arbitrary pick here (or none at all); the
    // first interface off the loopback is the one a peer can reach.
    for (const auto& a : interfaces)
        if (usableIPv4(a) && !a.loopback) return a.address;
    // An empty string tells the caller that no usable IPv4 address was found.
    return {};
}
