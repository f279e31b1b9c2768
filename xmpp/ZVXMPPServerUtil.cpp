/*
 * Runs the XMPP side of screen sharing between devices: it logs in over one net::XmppStream, lists
 * the devices that are online, sends push, pull and remote commands as IQ requests, and handles
 * those that arrive. Outgoing commands pass through sendRequest, which gives them a random id and
 * a reply timer; checkTimer matches the answer to that id before a notification is posted.
 * Incoming requests and presences are judged by judgeSender, and those of unknown senders wait for
 * startMemberRefresh. connectWithUserName comes first, since it sets the domain and creates the
 * stream. Lookups on the global queue return through the main queue and check life_ first.
 */
#include "xmpp/ZVXMPPServerUtil.h"

#include <algorithm>
#include <random>

#include "boxlink/ZVBoxContentMatch.h"
#include "foundation/ZVBase64.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/XmppJid.h"
#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "xmpp/ZVXmppResource.h"
#include "xmpp/ZVXmppUtil.h"

using core::Json;
using net::XmppElement;
using net::XmppIqAnswer;
using net::XmppJid;

namespace {

// A function-local static is built on first use, so the holder exists whatever order other files
// initialize in. An empty pointer means that no instance was made yet or that resetForTests
// dropped it.
std::unique_ptr<ZVXMPPServerUtil>& slot() {
    static std::unique_ptr<ZVXMPPServerUtil> instance;
    return instance;
}
// Guards slot(); both sharedSingleton and resetForTests take it before they touch the pointer.
std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}

// The notifications of this code all leave through here. The info is taken by value so that a
// caller can move a filled one in.
void post(const std::string& name, core::UserInfo info = {}) {
    core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}

// substr cuts at the end of the text, so a text shorter than the prefix compares unequal instead
// of throwing: "8" does not start with "8_".
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char above 127 can become.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A value handed over in a user-info: texts, numbers or JSON.
std::optional<Json> jsonOf(const core::UserInfo& info, const std::string& key) {
    // An absent key and a value of a type not tried below both end as nullopt, so a caller cannot
    // tell the two apart.
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    const std::any& v = it->second;
    // The pointer form of any_cast gives null on a mismatch instead of throwing. It matches the
    // exact type only, which is why int, long and long long each need their own try.
    if (auto p = std::any_cast<Json>(&v)) return *p;
    if (auto p = std::any_cast<std::string>(&v)) return Json(*p);
    // A null pointer becomes empty text, because building a std::string from null is undefined.
    if (auto p = std::any_cast<const char*>(&v)) return Json(std::string(*p ? *p : ""));
    if (auto p = std::any_cast<long long>(&v)) return Json(*p);
    if (auto p = std::any_cast<int>(&v)) return Json(*p);
    if (auto p = std::any_cast<long>(&v)) return Json(*p);
    if (auto p = std::any_cast<double>(&v)) return Json(*p);
    if (auto p = std::any_cast<bool>(&v)) return Json(*p);
    return std::nullopt;
}

// A missing key gives empty text, the same as a key that is present but empty.
std::string textOf(const core::UserInfo& info, const std::string& key) {
    auto j = jsonOf(info, key);
    return j ? core::json::stringValue(*j) : "";
}

// The bare address of a sender for a log line; never the payload.
std::string bareOf(const std::string& from) {
    auto jid = XmppJid::parse(from);
    return jid ? jid->bare() : "(invalid address)";
}

// The type tells the receiver how to read the rest: 1 is sent with the channel alone, 3 adds a
// start and an absolute time, 5 an absolute time only. mapPlayingDescription branches on the same
// numbers.
Json tuningParams(int type, const ZVLiveInfo& channel) {
    Json p = Json::object();
    p["type"] = type;
    ZVInteractDataUtil::addTuningFields(p, channel);
    return p;
}

// When both sides parse, XmppJid's own equality decides rather than the spelling. If either does
// not parse, only identical text counts as the same address.
bool samePrepared(const std::string& a, const std::string& b) {
    auto ja = XmppJid::parse(a);
    auto jb = XmppJid::parse(b);
    if (ja && jb) return *ja == *jb;
    return a == b;
}

}  // namespace

// The lock covers both the check and the creation, so two threads that arrive together cannot
// build two instances.
ZVXMPPServerUtil& ZVXMPPServerUtil::sharedSingleton() {
    std::lock_guard lock(slotMutex());
    if (!slot()) slot().reset(new ZVXMPPServerUtil());
    return *slot();
}

void ZVXMPPServerUtil::resetForTests() {
    // The instance is moved out under the lock but destroyed after it is released. A destructor
    // that reached sharedSingleton would otherwise lock a non-recursive mutex twice.
    std::unique_ptr<ZVXMPPServerUtil> old;
    {
        std::lock_guard lock(slotMutex());
        old = std::move(slot());
    }
    if (!old) return;
    // The timer callbacks hold a raw this, so they are stopped before old goes out of scope and
    // the object is destroyed.
    for (auto& info : old->armed_)
        if (info->timerTimeout) info->timerTimeout->invalidate();
    if (old->onlineListWrite_) old->onlineListWrite_->invalidate();
}

ZVXMPPServerUtil::ZVXMPPServerUtil() {
    // The generator sits in a shared_ptr so that copies of the callable advance one common
    // sequence. The cast makes large values negative: 4294967291 becomes -5, so ids and tags may
    // start with a minus sign.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    random_ = [engine] { return static_cast<int32_t>((*engine)()); };
}

int32_t ZVXMPPServerUtil::nextRandom() { return random_(); }

std::string ZVXMPPServerUtil::drawId() {
    // A fresh id that equals a pending one would let one command's timer
    // remove the other; draw again.
    for (;;) {
        std::string id = std::to_string(nextRandom());
        // Before the first login there is no pending table and so nothing to clash with; the first
        // number drawn is taken.
        if (!pending_ || !pending_->count(id)) return id;
    }
}

// The tag is made of the first four characters of the number's decimal text, not of its raw bytes,
// and is filled up with zeros. 123456 gives '1' '2' '3' '4'; -5 gives '-' '5' 0 0.
std::array<uint8_t, 4> ZVXMPPServerUtil::drawTag() {
    std::string text = std::to_string(nextRandom());
    std::array<uint8_t, 4> tag{0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < text.size(); ++i) tag[i] = static_cast<uint8_t>(text[i]);
    return tag;
}

// ---- session ---------------------------------------------------------------

std::string ZVXMPPServerUtil::ownResource() const { return ZVXmppResource::own(); }

// The domain is xmppNS_, which stays unset until connectWithUserName has read it; nullopt means
// that the parts made no valid address.
std::optional<std::string> ZVXMPPServerUtil::ownJid(const std::string& user) const {
    auto jid = XmppJid::make(user, xmppNS_.value_or(""), ownResource());
    if (!jid) return std::nullopt;
    return jid->full();
}

// The handlers capture this, and the stream that holds them is a member of the same object. The iq
// handler also returns a verdict to the stream, so didReceiveIQ has to produce one on each path.
void ZVXMPPServerUtil::setupStream() {
    net::XmppStream::Handlers h;
    h.connecting = [] { core::log::info("xmpp: connecting"); };
    h.online = [this](const std::string& bound) { xmppStreamDidAuthenticate(bound); };
    h.ended = [this](net::XmppEnd end, bool willReconnect) { xmppStreamDidDisconnect(end, willReconnect); };
    h.iq = [this](const XmppElement& iq) { return didReceiveIQ(iq); };
    h.presence = [this](const XmppElement& p) { didReceivePresence(p); };
    h.message = [this](const XmppElement& m) { didReceiveMessage(m); };
    // The previous stream goes without a disconnect; its late events are
    // dropped with it.
    stream_ = std::make_unique<net::XmppStream>(std::move(h));
    // The bound address belonged to the previous stream. Until the next login fromAddress and
    // judgeSender use addresses built from the account name instead.
    boundJid_.clear();
}

bool ZVXMPPServerUtil::connectWithUserName(const std::optional<std::string>& userName,
                                           const std::optional<std::string>& password) {
    // True means only that an attempt has started; its outcome arrives later in
    // xmppStreamDidAuthenticate or xmppStreamDidDisconnect. The stream is replaced before the
    // arguments are checked, so a call that returns false has dropped the earlier stream too.
    return zvGuard("connectWithUserName", false, [&] {
        userName_ = userName.value_or("");
        passWord_ = password.value_or("");
        setupStream();
        std::string resource = ownResource();
        // The login runs on the main thread: the configuration as cached or
        // stored, never a portal request.
        xmppNS_ = ZVSystemUtil::sharedSingleton().configEntry("203");
        // Needs xmppNS_ from the line above, since it is the domain part of the login address.
        auto jid = XmppJid::make(userName_, xmppNS_.value_or(""), resource);
        // An absent password is refused here, an empty one is not. The stored copy is wiped on
        // refusal because no login will use it.
        if (!password || !userName || !jid) {
            passWord_.clear();
            return false;
        }
        net::XmppStreamOptions o;
        o.jid = jid->full();
        o.password = passWord_;
        o.host = ZVNetworkHostUtil::getXMPPServerHost();
        o.port = static_cast<int>(core::settings::integer("xmpp.port", 5222));
        o.allowPlainConnection = core::settings::boolean("xmpp.allowPlainConnection", false);
        o.caFile = core::settings::text("xmpp.caFile", "");
        o.connectTimeoutSeconds = zvxmpp::kConnectTimeout;
        o.iqNamespaces = {zvxmpp::kNamespace};
        // The bounds guard the XMPP library's stack and memory: a setting may
        // tighten them, or loosen them only so far.
        o.limits.maxDepth = static_cast<int>(
            std::clamp<long long>(core::settings::integer("xmpp.maxStanzaDepth", o.limits.maxDepth), 2, 256));
        // The setting is held between 4096 bytes and 64 << 20, which is 67108864 bytes: a setting
        // of 100 becomes 4096, and one of a thousand million becomes 67108864. The default goes
        // through the same clamp.
        o.limits.maxStanzaBytes = static_cast<size_t>(std::clamp<long long>(
            core::settings::integer("xmpp.maxStanzaBytes", static_cast<long long>(o.limits.maxStanzaBytes)), 4096,
            64LL << 20));
        o.limits.maxElements = static_cast<size_t>(std::clamp<long long>(
            core::settings::integer("xmpp.maxStanzaElements", static_cast<long long>(o.limits.maxElements)), 16,
            65536));
        // A negative interval becomes 0, and the time-out below is never less than one second.
        o.keepaliveIntervalSeconds =
            std::max(0.0, core::settings::number("xmpp.keepaliveInterval", o.keepaliveIntervalSeconds));
        o.keepaliveTimeoutSeconds =
            std::max(1.0, core::settings::number("xmpp.keepaliveTimeout", o.keepaliveTimeoutSeconds));
        if (!stream_->connect(o)) {
            core::log::errorf("xmpp: the connection attempt to \"%s\" port %d could not start", o.host.c_str(), o.port);
            return false;
        }
        return true;
    });
}

// Runs after each successful login, reconnects included. The bound address is stored first because
// judgeSender and fromAddress prefer it to the address built from the login name.
void ZVXMPPServerUtil::xmppStreamDidAuthenticate(const std::string& bound) {
    boundJid_ = bound;
    // Connected: the online list and the pending table start empty.
    if (!onlineFriends_) onlineFriends_.emplace();
    // Before the first login both containers are absent, not just empty; listPresence, checkTimer
    // and sendRequest test for that and then skip their bookkeeping.
    onlineFriends_->clear();
    if (!pending_) pending_.emplace();
    // Only the lookup table is emptied. Commands sent earlier stay in armed_ with their timers
    // running, so they still end with a time-out notification, while a late answer to them no
    // longer matches in checkTimer.
    pending_->clear();
    // Authenticated.
    goOnline();
    startMemberRefresh();
}

// kLoginFailed goes out for each ended session, also for one that had been online and for one the
// stream will reconnect. An observer therefore cannot read it as a rejected password. The family
// set is kept.
void ZVXMPPServerUtil::xmppStreamDidDisconnect(net::XmppEnd end, bool willReconnect) {
    core::log::infof("xmpp: session ended (%s)%s", net::toString(end), willReconnect ? ", reconnecting" : "");
    boundJid_.clear();
    post(zvxmpp::kLoginFailed);
    resetOnlineList();
}

void ZVXMPPServerUtil::resetOnlineList() {
    // No list means that no login has succeeded yet, so there is nobody to announce as gone.
    if (!onlineFriends_) return;
    // The devices are offline for whoever shows them.
    auto listed = std::move(*onlineFriends_);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly.
    // The loop below runs on its own copy and is not disturbed if the member list changes
    // meanwhile.
    onlineFriends_->clear();
    for (const auto& record : listed) {
        // These notifications carry the name and resource but no bareJid, unlike those from
        // listPresence; an observer of both must cope without it.
        core::UserInfo info{{"userName", core::json::stringValue(record, "userName")},
                            {"resource", core::json::stringValue(record, "resource")}};
        post(zvxmpp::kBuddyOffline, info);
    }
    storeOnlineList();
}

void ZVXMPPServerUtil::storeOnlineList() {
    // With no list an empty array is stored, so readers do not go on seeing devices of an earlier
    // session.
    Json list = Json::array();
    if (onlineFriends_)
        for (const auto& r : *onlineFriends_) list.push_back(r);
    // Presences repeat (every status change of every device sends one): an
    // unchanged list is not stored again, and a changed one is at once in
    // memory, where its readers look, but reaches the file at most once per
    // interval, written on a global queue.
    if (ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList) == list) return;
    {
        core::Preferences::DeferredWrites defer;
        ZVPreferenceUtil::setGlobalArrayKey(zvpref::kXmppFriendList, list);
    }
    // A write is already scheduled. It flushes whatever the preferences hold when it fires, so
    // this change goes out with it.
    if (onlineListWrite_) return;
    std::weak_ptr<int> life = life_;
    onlineListWrite_ =
        core::RunLoop::main().schedule(zvxmpp::kOnlineListWriteInterval, false, [this, life](core::Timer&) {
            // The timer may outlive the object, so life is checked before any member is touched.
            // The reset that follows lets the next change schedule a new write; without it the
            // list would reach the file through this timer only once.
            if (life.expired()) return;
            onlineListWrite_.reset();
            core::dispatch::global().async([] { core::Preferences::shared().flush(); });
        });
}

// The delegate hears of the login before the presence is sent. A presence without a type means
// available, which is also how didReceivePresence reads one.
void ZVXMPPServerUtil::goOnline() {
    if (auto d = delegate_.lock()) d->loginSuccess();
    XmppElement presence("presence");
    if (stream_ && !send(presence, false)) post(zvxmpp::kLoginFailed);
}

void ZVXMPPServerUtil::goOffline() {
    XmppElement presence("presence");
    presence.set("type", "unavailable");
    send(presence, false);
}

// The unavailable presence has to go out while the stream is still open, so goOffline comes first.
// The stream object itself is kept; boundJid_ is cleared once the end of the session is reported.
void ZVXMPPServerUtil::disconnect() {
    goOffline();
    passWord_.clear();
    if (stream_) stream_->disconnect();
    currentRemote_.reset();
}

// Replaces the whole stored list with this one name instead of appending to it. An absent or empty
// name leaves the list as it was.
void ZVXMPPServerUtil::addXMPPRemoteWithJID(const std::optional<std::string>& name) {
    if (!name || name->empty()) return;
    ZVPreferenceUtil::setGlobalArrayKey(zvpref::kXmppRemoteList, Json::array({*name}));
}

// Drops the entries whose text equals the name exactly; entries that are not text are kept. The
// result is stored even when there was no list before, as an empty array.
void ZVXMPPServerUtil::removeXMPPRemoteWithJID(const std::string& name) {
    Json kept = Json::array();
    if (auto list = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppRemoteList))
        for (const auto& e : *list)
            if (!(e.is_string() && e.get<std::string>() == name)) kept.push_back(e);
    ZVPreferenceUtil::setGlobalArrayKey(zvpref::kXmppRemoteList, kept);
}

// Asks the server's domain, not a device, for the online users. The request has a fixed id and
// goes round sendRequest, so it has no reply timer and no entry in pending_.
void ZVXMPPServerUtil::xmppGetOnlineFriends() {
    XmppElement iq("iq");
    iq.set("type", "get");
    iq.set("to", xmppNS_.value_or(""));
    iq.set("id", "3124312");
    iq.add(XmppElement("query").set("xmlns", "http://jabber.org/protocol/admin#get-online-users"));
    send(iq, true);
}

std::string ZVXMPPServerUtil::fromAddress() const {
    // The address the server bound comes first, since the server may have given another resource
    // than the one asked for. The fallback uses the stored current user, not userName_, and is
    // empty when no address can be made from it.
    if (stream_ && !boundJid_.empty()) return boundJid_;
    return ownJid(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent).value_or("")).value_or("");
}

bool ZVXMPPServerUtil::send(const XmppElement& stanza, bool isIq) {
    // The observer sees the stanza even when there is no stream to carry it.
    if (sendObserver_) sendObserver_(stanza);
    if (!stream_) return false;  // no login yet: the stanza goes nowhere
    bool sent = stream_->send(stanza);
    // The success or failure notice follows what the stream reported for this send and says
    // nothing about an answer. Without a stream the method has already returned, so neither is
    // posted.
    if (isIq) post(sent ? zvxmpp::kSendIqSuccess : zvxmpp::kSendIqFailed);
    return sent;
}

// ---- presence and messages -------------------------------------------------

void ZVXMPPServerUtil::didReceivePresence(const XmppElement& presence) {
    zvGuard("didReceivePresence", [&] {
        // A missing type means available. Other types, such as "subscribe", go through the same
        // path but match neither branch of listPresence and leave the remote alone.
        std::string type = lower(presence.attr("type"));
        if (type.empty()) type = "available";
        auto sender = XmppJid::parse(presence.attr("from"));
        if (!sender) return;
        std::string ownRes = ownResource();
        // The bound resource wins over the device's own because the server may have changed it at
        // login.
        if (auto bound = XmppJid::parse(boundJid_)) ownRes = bound->resource();
        const std::string& resource = sender->resource();
        // A presence with this device's own resource is neither listed nor announced, but it still
        // reaches the remote rule below. One whose resource is not a device's ends here
        // altogether.
        if (resource != ownRes) {
            if (resource.empty() || !ZVXmppResource::isDeviceResource(resource)) return;
            // Only the user's own devices and the family's are listed and
            // announced: a stranger could otherwise fill the list and pass
            // for one of a member's devices.
            switch (judgeSender(sender->full())) {
            case SenderVerdict::Own:
            case SenderVerdict::Member: listPresence(*sender, type); break;
            case SenderVerdict::Refused: break;
            case SenderVerdict::Unknown: holdPresence(presence); break;
            }
        }
        // The remote rule. A remote that goes offline is no remote any more.
        if (type == "unavailable" && currentRemote_ && samePrepared(*currentRemote_, sender->full()))
            currentRemote_.reset();
        auto remotes = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppRemoteList);
        if (!remotes || !remotes->is_array()) return;
        // Remote accounts are named without a domain: they are accounts of
        // the user's XMPP domain, so a namesake elsewhere is none of them.
        auto accountOf = [&](const Json& name) -> std::optional<std::string> {
            if (!name.is_string()) return std::nullopt;
            auto jid = XmppJid::make(name.get<std::string>(), xmppNS_.value_or(""), "");
            if (!jid) return std::nullopt;
            return jid->bare();
        };
        // While a device of the last listed account is the current remote, it stays: another
        // device of the account does not replace it. If that very device has just gone offline, it
        // was cleared above and the search goes on.
        if (!remotes->empty() && currentRemote_ && !currentRemote_->empty()) {
            auto current = XmppJid::parse(*currentRemote_);
            if (current && accountOf(remotes->back()) == current->bare()) return;
        }
        // Only resources that begin with "8_" can become the current remote.
        if (!startsWith(resource, "8_")) return;
        for (const auto& entry : *remotes) {
            // An entry that is not text or makes no address yields nullopt, which is unequal to
            // any address, so it is skipped.
            if (accountOf(entry) != sender->bare()) continue;
            if (type == "available") currentRemote_ = sender->full();
            if (type == "unavailable") currentRemote_.reset();
        }
    });
}

void ZVXMPPServerUtil::listPresence(const XmppJid& sender, const std::string& type) {
    const std::string& resource = sender.resource();
    // The record is built the same way for both directions, since going offline removes the entry
    // by equality of all three fields. The bare address keeps users of the same name in different
    // domains apart.
    Json record = {{"userName", sender.node()}, {"resource", resource}, {"bareJid", sender.bare()}};
    core::UserInfo info{{"userName", sender.node()}, {"resource", resource}, {"bareJid", sender.bare()}};
    if (type == "available") {
        if (startsWith(resource, "admin")) return;
        if (onlineFriends_) {
            auto& list = *onlineFriends_;
            bool listed = std::find(list.begin(), list.end(), record) != list.end();
            // When the list is full a new device is not announced either, so observers do not
            // learn of a device that the list lacks. Devices already listed are unaffected.
            if (!listed && list.size() >= zvxmpp::kMaxOnlineRecords) {
                core::log::infof("xmpp: online list full, presence of %s dropped", sender.bare().c_str());
                return;
            }
            if (!listed) list.push_back(record);
            storeOnlineList();
        }
        // A repeated presence adds no second entry but is announced again, so observers must
        // accept the same device more than once.
        post(zvxmpp::kBuddyOnline, info);
    } else if (type == "unavailable") {
        if (onlineFriends_) {
            auto& list = *onlineFriends_;
            // Removing an absent record changes nothing, and the offline notice is posted all the
            // same.
            list.erase(std::remove(list.begin(), list.end(), record), list.end());
            storeOnlineList();
        }
        post(zvxmpp::kBuddyOffline, info);
    }
}

void ZVXMPPServerUtil::holdPresence(const XmppElement& presence) {
    // A sender outside the known family may have joined it since the last
    // fetch: its presence waits for a fetch (at most one every 30 s, as for
    // requests), the last one of each device only and a bounded number.
    bool canRefresh = refreshing_ || core::RunLoop::main().now() - lastRefreshEnd_ >= zvxmpp::kMemberRefreshInterval;
    const std::string from = presence.attr("from");
    // Without a running fetch or the right to start one, nothing would come to decide the
    // presence, so it is dropped. With a 30 s interval, a sender 10 s after the last fetch is
    // dropped and one after 31 s is held. A device already held may update its entry even when the
    // map is full.
    if (!canRefresh || (!heldPresences_.count(from) && heldPresences_.size() >= zvxmpp::kMaxOnlineRecords)) return;
    // The later presence replaces the earlier one, so a device that came online and left during
    // the fetch is treated as gone. It must be stored before the refresh starts, because a refresh
    // without a user or domain decides at once.
    heldPresences_.insert_or_assign(from, presence);
    startMemberRefresh();
}

void ZVXMPPServerUtil::decideHeldPresences() {
    // Taken out first, so a presence that arrives while these are announced lands in a fresh map
    // and waits for the next fetch.
    auto held = std::move(heldPresences_);
    heldPresences_.clear();
    for (const auto& [from, presence] : held) {
        auto verdict = judgeSender(from);
        // Senders still unknown after the fetch are dropped silently. Only the listing is made up
        // for here; the remote rule already ran when the presence arrived.
        if (verdict != SenderVerdict::Own && verdict != SenderVerdict::Member) continue;
        std::string type = lower(presence.attr("type"));
        if (auto sender = XmppJid::parse(from)) listPresence(*sender, type.empty() ? "available" : type);
    }
}

void ZVXMPPServerUtil::didReceiveMessage(const XmppElement& message) {
    // Messages without a body are ignored, since the delegate is only given text.
    const XmppElement* body = message.child("body");
    if (!body) return;
    if (auto d = delegate_.lock()) d->didReceiveMessage(body->text(), message.attr("from"));
}

// ---- requests --------------------------------------------------------------

std::string ZVXMPPServerUtil::xmppAssembdata(const Json& command, uint8_t type) {
    // The JSON text is framed with the command type and a fresh tag, then base64 encoded so that
    // the binary packet can travel as XML text. checkPacket is the reading side.
    std::string body = core::json::dump(command, 2);
    return ZVBase64::encodeBase64Data(ZVInteractDataUtil::frame(body, type, drawTag()));
}

// Builds the nesting that dispatch expects on arrival: iq, then query in the shared namespace,
// then one packet element. Requests use the type "get" and replies "result"; a receiver address
// that does not parse is written as given.
XmppElement ZVXMPPServerUtil::assembleIQXML(const std::string& to, const std::string& idx, const std::string& base64,
                                            const std::string& type) {
    XmppElement iq("iq");
    iq.set("type", type);
    iq.set("from", fromAddress());
    auto toJid = XmppJid::parse(to);
    iq.set("to", toJid ? toJid->full() : to);
    iq.set("id", idx);
    XmppElement query("query");
    query.set("xmlns", zvxmpp::kNamespace);
    query.add(XmppElement(zvxmpp::kPacketElement).setText(base64));
    iq.add(std::move(query));
    return iq;
}

void ZVXMPPServerUtil::sendRequest(const std::string& base64, long long commandType, const std::string& friendJid,
                                   bool logStanza) {
    // The same id is the IQ's id and the key in pending_, which is how an answer finds its
    // command.
    std::string id = drawId();
    XmppElement iq = assembleIQXML(friendJid, id, base64, "get");
    if (logStanza) core::log::info("[XMPP遥控器]发送IQ指令: " + iq.toXml());
    // The result is not used: the command is registered below even if nothing could be sent, so
    // the caller gets the time-out notification in that case too.
    send(iq, true);
    auto info = std::make_shared<ZVXMPPSendCommandInfo>();
    info->commandType = commandType;
    info->sendTo = friendJid;
    info->index = id;
    // The timer runs even without a pending table; the armed set keeps the
    // command until its answer or its time-out.
    std::weak_ptr<ZVXMPPSendCommandInfo> weak = info;
    // The command owns its timer, so the callback holds only a weak reference to it; a strong one
    // would make a cycle that keeps both alive.
    info->timerTimeout = core::RunLoop::main().schedule(zvxmpp::kReplyTimeout, false, [this, weak](core::Timer&) {
        if (auto i = weak.lock()) receiveRplyCommandTimeout(i);
    });
    armed_.insert(info);
    // Without this entry checkTimer ignores the answer, so a command sent before the first login
    // can only end by its time-out.
    if (pending_) (*pending_)[id] = info;
}

void ZVXMPPServerUtil::receiveRplyCommandTimeout(const ZVXMPPSendCommandInfoPtr& info) {
    if (!info) return;
    if (info->timerTimeout) info->timerTimeout->invalidate();
    info->timerTimeout.reset();
    // The caller's pointer keeps the command alive after the set lets go of it; the fields are
    // still read for the notification below.
    armed_.erase(info);
    if (pending_) {
        auto it = pending_->find(info->index);
        // Both the id and the command must match. drawId avoids only ids in pending_, so after a
        // new login empties that table, an old armed command and a newer one may share an id, and
        // the old timer must not remove the newer entry.
        if (it != pending_->end() && it->second == info) pending_->erase(it);
    }
    post(zvxmpp::kReceiveRespTimeout, {{"from", info->sendTo}, {"commandType", info->commandType}});
}

void ZVXMPPServerUtil::xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl, long long type,
                                      long long offsetTime, const std::string& friendJid) {
    zvGuard("xmppPushScreen", [&] {
        Json params;
        // The type has to agree with what the variant holds, and the pointer must not be null.
        // Anything else reaches the return below, and nothing is sent and no timer starts.
        if (type == 1 && std::holds_alternative<ZVLiveInfoPtr>(info) && std::get<ZVLiveInfoPtr>(info)) {
            params = tuningParams(1, *std::get<ZVLiveInfoPtr>(info));
        } else if (type == 2 && std::holds_alternative<ZVVodItemPtr>(info) && std::get<ZVVodItemPtr>(info)) {
            const auto& item = *std::get<ZVVodItemPtr>(info);
            params = Json::object();
            params["type"] = 2;
            params["providerID"] = item.movieProviderID.value_or("");
            params["assetID"] = item.movieAssetID.value_or("");
            // Sent as a 32-bit number, so the offset has to fit that range. Only this branch uses
            // offsetTime.
            params["offset_time"] = static_cast<int32_t>(offsetTime);
        } else {
            return;
        }
        // The receiving side checks for command 1 before it looks at the parameters; a pull uses
        // 2.
        Json cmd = {{"command", 1}, {"appUrl", appUrl}, {"parameters", params}};
        sendRequest(xmppAssembdata(cmd, REQUEST_COMMAND_PUSH_SCREEN), 1, friendJid);
    });
}

void ZVXMPPServerUtil::xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl,
                                      const std::string& epgStartTime, const std::string& absoluteTime,
                                      const std::string& friendJid) {
    zvGuard("xmppPushScreen", [&] {
        if (!std::holds_alternative<ZVLiveInfoPtr>(info) || !std::get<ZVLiveInfoPtr>(info)) return;
        // Type 3 names a past programme. The receiving code looks the programme up by
        // absoluteTime, so that value must lie within it.
        Json params = tuningParams(3, *std::get<ZVLiveInfoPtr>(info));
        params["startTime"] = epgStartTime;
        params["absoluteTime"] = absoluteTime;
        Json cmd = {{"command", 1}, {"appUrl", appUrl}, {"parameters", params}};
        sendRequest(xmppAssembdata(cmd, REQUEST_COMMAND_PUSH_SCREEN), 1, friendJid);
    });
}

void ZVXMPPServerUtil::xmppPushScreen(const ZVBoxContent& info, const std::string& appUrl,
                                      const std::string& absoluteTime, const std::string& friendJid) {
    zvGuard("xmppPushScreen", [&] {
        if (!std::holds_alternative<ZVLiveInfoPtr>(info) || !std::get<ZVLiveInfoPtr>(info)) return;
        // Type 5 carries a moment on the channel without a programme; the receiving code passes
        // the time on and searches no guide for it.
        Json params = tuningParams(5, *std::get<ZVLiveInfoPtr>(info));
        params["absoluteTime"] = absoluteTime;
        Json cmd = {{"command", 1}, {"appUrl", appUrl}, {"parameters", params}};
        sendRequest(xmppAssembdata(cmd, REQUEST_COMMAND_PUSH_SCREEN), 1, friendJid);
    });
}

void ZVXMPPServerUtil::xmppPullScreenWithFriend(const std::string& friendJid) {
    zvGuard("xmppPullScreenWithFriend", [&] {
        // A pull needs no details, so the parameters are an empty object. The answer comes back as
        // RESPONSE_COMMAND_CURRENT_APP.
        Json cmd = {{"command", 2}, {"parameters", Json::object()}};
        sendRequest(xmppAssembdata(cmd, REQUEST_COMMAND_CURRENT_APP), 2, friendJid);
    });
}

void ZVXMPPServerUtil::sendXMPPRemoteCommand(const std::string& packet, const std::string& friendJid) {
    // The packet goes out as the caller built it, with base64 added but no framing. It is
    // registered as command type 1, so a time-out notice does not tell it from a push.
    zvGuard("sendXMPPRemoteCommand", [&] { sendRequest(ZVBase64::encodeBase64Data(packet), 1, friendJid, true); });
}

// ---- replies ---------------------------------------------------------------

void ZVXMPPServerUtil::sendReply(const std::string& to, const std::string& id, const Json& command, uint8_t type) {
    // The reply repeats the asker's id, and the asker looks its pending command up by that.
    // Replies start no timer.
    send(assembleIQXML(to, id, xmppAssembdata(command, type), "result"), true);
}

void ZVXMPPServerUtil::replyPushScreenResultIQ(const core::UserInfo& info) {
    zvGuard("replyPushScreenResultIQ", [&] {
        // The info must carry the "from" and "id" of the request being answered. A missing result
        // counts as 0, a failure, and a missing message as empty text.
        Json params = Json::object();
        params["result"] = jsonOf(info, "result").value_or(Json(0));
        params["message"] = jsonOf(info, "message").value_or(Json(""));
        Json cmd = {{"command", 1}, {"parameters", params}};
        sendReply(textOf(info, "from"), textOf(info, "id"), cmd, RESPONSE_COMMAND_PUSH_SCREEN);
    });
}

namespace {

// Result 0 with message "1" is the answer when nothing is playing; xmppSendNotSharePullResponse
// sends "2" instead. The asker's receivePullScreenIQ hands the message on, so the two must stay
// distinct.
Json nothingPlaying() { return {{"result", 0}, {"message", "1"}, {"caCardNo", ""}}; }

// What "data" holds depends on the kind: a live channel pointer for kind 1, a nested user-info for
// 2, 3 and 5. Callers test the returned pointer before they use it.
template <class T>
const T* dataAs(const core::UserInfo& info) {
    return core::infoGet<T>(info, "data");
}

}  // namespace

void ZVXMPPServerUtil::xmppSendPlayingInfo(const core::UserInfo& info) {
    zvGuard("xmppSendPlayingInfo", [&] {
        Json params;
        // No type at all is how the caller says that nothing is playing, and that is answered. An
        // unsupported type gets no reply.
        auto typeValue = jsonOf(info, "type");
        if (!typeValue) {
            params = nothingPlaying();
        } else {
            long long kind = core::json::integerValue(*typeValue);
            if (kind != 1 && kind != 2 && kind != 3 && kind != 5) return;  // the asker runs into its time-out
            // Stays empty when the content for the kind is missing or of another type, which leads
            // to the nothing-playing answer further down.
            std::optional<Json> fields;
            if (kind == 1) {
                if (auto live = dataAs<ZVLiveInfoWithCurrentEpgPtr>(info); live && *live && (*live)->liveInfo)
                    fields = tuningParams(1, *(*live)->liveInfo);
            } else if (kind == 2) {
                if (auto d = dataAs<core::UserInfo>(info)) {
                    auto item = core::infoGet<ZVVodItemPtr>(*d, "vodItem");
                    if (item && *item) {
                        fields = Json::object();
                        (*fields)["type"] = 2;
                        (*fields)["providerID"] = (*item)->movieProviderID.value_or("");
                        (*fields)["assetID"] = (*item)->movieAssetID.value_or("");
                        (*fields)["offset_time"] = jsonOf(*d, "seektime").value_or(Json(nullptr));
                    }
                }
            } else if (kind == 3) {
                if (auto d = dataAs<core::UserInfo>(info)) {
                    auto channel = core::infoGet<ZVLiveInfoPtr>(*d, "playbackChannel");
                    auto epg = core::infoGet<ZVEpgPtr>(*d, "playbackEpg");
                    auto date = core::infoGet<double>(*d, "absoluteDate");
                    // Channel, programme and date are all required; the reply is not sent half
                    // filled.
                    if (channel && *channel && epg && *epg && date) {
                        fields = tuningParams(3, **channel);
                        (*fields)["startTime"] = (*epg)->startTime.value_or("");
                        (*fields)["absoluteTime"] = ZVTimeUtil::formatFullDateFromDate(*date);
                    }
                }
            } else if (kind == 5) {
                if (auto d = dataAs<core::UserInfo>(info)) {
                    auto live = core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(*d, "live");
                    if (live && *live && (*live)->liveInfo) {
                        fields = tuningParams(5, *(*live)->liveInfo);
                        (*fields)["absoluteTime"] = jsonOf(*d, "absoluteTime").value_or(Json(""));
                    }
                }
            }
            if (fields) {
                params = Json::object();
                params["result"] = 1;
                params["message"] = "";
                for (auto& [k, v] : fields->items()) params[k] = v;
                // Set after the copy, so this empty value stands even if the copied fields contain
                // the same key.
                params["caCardNo"] = "";
            } else {
                // A kind without its content: the asker learns that nothing
                // is playing rather than waiting for its time-out.
                params = nothingPlaying();
            }
        }
        Json cmd = {{"command", 2}, {"parameters", params}};
        sendReply(textOf(info, "from"), textOf(info, "id"), cmd, RESPONSE_COMMAND_CURRENT_APP);
    });
}

void ZVXMPPServerUtil::xmppSendNotSharePullResponse(const core::UserInfo& info) {
    zvGuard("xmppSendNotSharePullResponse", [&] {
        Json cmd = {{"command", 2}, {"parameters", {{"result", 0}, {"message", "2"}, {"caCardNo", ""}}}};
        sendReply(textOf(info, "from"), textOf(info, "id"), cmd, RESPONSE_COMMAND_CURRENT_APP);
    });
}

// ---- receiving ---------------------------------------------------------------

bool ZVXMPPServerUtil::checkTimer(const std::string& id, const std::string& from) {
    // True means that the answer is to be ignored: no table, an unknown id or the wrong sender.
    // False means that it is accepted and its command is now finished, so a second answer with the
    // same id is ignored.
    if (!pending_) return true;
    auto it = pending_->find(id);
    if (it == pending_->end()) return true;
    // An answer from another address leaves the entry and its timer untouched, so the device that
    // was asked can still reply.
    if (!samePrepared(it->second->sendTo, from)) {
        core::log::infof("xmpp: refused answer from %s: it was not asked", bareOf(from).c_str());
        return true;
    }
    // This copy keeps the command alive while it is taken out of both containers.
    auto info = it->second;
    if (info->timerTimeout) info->timerTimeout->invalidate();
    info->timerTimeout.reset();
    armed_.erase(info);
    pending_->erase(it);
    return false;
}

// Only writes the log line, with the bare address and no payload; the caller still has to return
// the answer.
void ZVXMPPServerUtil::refuse(const XmppElement& iq, const std::string& what, const std::string& reason) {
    core::log::infof("xmpp: refused %s from %s: %s", what.c_str(), bareOf(iq.attr("from")).c_str(), reason.c_str());
}

ZVXMPPServerUtil::SenderVerdict ZVXMPPServerUtil::judgeSender(const std::string& from) const {
    auto jid = XmppJid::parse(from);
    // A sender without a resource is an account or a server, not a device, and is refused without
    // waiting for a fetch.
    if (!jid || !jid->hasResource()) return SenderVerdict::Refused;
    std::string own;
    // The bound address counts while a session is up; otherwise the login name and domain stand in
    // for it.
    if (auto bound = XmppJid::parse(boundJid_)) {
        own = bound->bare();
    } else if (auto mine = XmppJid::make(userName_, xmppNS_.value_or(""), "")) {
        own = mine->bare();
    }
    if (!own.empty() && jid->bare() == own) return SenderVerdict::Own;
    // The set holds bare addresses from the last fetch, so one entry covers all devices of an
    // account. A miss is Unknown rather than Refused, because the sender may have joined since.
    if (members_.count(jid->bare())) return SenderVerdict::Member;
    return SenderVerdict::Unknown;
}

namespace {

enum class PacketCheck { Ok, Short, BadSum, BadLength };

// The checked packet's type and body, its length read signed.
PacketCheck checkPacket(const std::string& data, uint8_t& type, std::string& body) {
    // The size is checked first because the later steps read at fixed offsets and take the last
    // byte as the check code. The type and body are written only when the result is Ok.
    if (data.size() < zvbox::kMinPacketSize) return PacketCheck::Short;
    if (!ZVInteractDataUtil::resolveReceiveParameter(data)) {
        // The packet is already rejected here; the check code is worked out again only to tell a
        // wrong sum from a wrong length in the log.
        if (ZVInteractDataUtil::getCheckCode(std::string_view(data).substr(0, data.size() - 1)) !=
            static_cast<uint8_t>(data.back()))
            return PacketCheck::BadSum;
        return PacketCheck::BadLength;
    }
    // The sum is done in 64 bits so that a huge length cannot overflow it. The last byte is the
    // check code and not part of the body: a packet of kHeaderSize + 11 bytes may claim a body of
    // 10 bytes but not 11.
    int64_t n = ZVInteractDataUtil::bytesToInt(reinterpret_cast<const uint8_t*>(data.data()) + zvbox::kLengthOffset);
    if (n < 0 || static_cast<int64_t>(zvbox::kHeaderSize) + n > static_cast<int64_t>(data.size()) - 1)
        return PacketCheck::BadLength;
    type = static_cast<uint8_t>(data[zvbox::kTypeOffset]);
    body = data.substr(zvbox::kHeaderSize, static_cast<size_t>(n));
    return PacketCheck::Ok;
}

const char* toText(PacketCheck c) {
    switch (c) {
    case PacketCheck::Short: return "short packet";
    case PacketCheck::BadSum: return "bad check code";
    case PacketCheck::BadLength: return "bad body length";
    case PacketCheck::Ok: break;
    }
    return "ok";
}

// Arrays, plain values and text that does not parse all give nullopt, so callers look up keys only
// in a real object.
std::optional<Json> jsonObject(const std::string& text) {
    auto j = core::json::parse(text);
    if (j && j->is_object()) return j;
    return std::nullopt;
}

}  // namespace

XmppIqAnswer ZVXMPPServerUtil::didReceiveIQ(const XmppElement& iq) {
    // Exceptions stop here instead of passing into the stream's callback, and the stanza counts as
    // a bad request. decideWaiting relies on this too.
    try {
        return dispatch(iq);
    } catch (const std::exception& e) {
        ZVLog::printException(e, "didReceiveIQ");
    } catch (...) {
        ZVLog::printUnknownException("didReceiveIQ");
    }
    return XmppIqAnswer::BadRequest;
}

// Works in three steps: the shape and size of the stanza, then the right of the sender to ask,
// then the packets in order. Handled also covers stanzas that were ignored, so it does not mean
// that something was done.
XmppIqAnswer ZVXMPPServerUtil::dispatch(const XmppElement& iq) {
    const std::string type = iq.attr("type");
    // An error answer ends here as well, so the request it belongs to finishes by its time-out.
    if (type != "get" && type != "result") return XmppIqAnswer::Handled;
    if (iq.oversized() || iq.elementCount() > XmppElement::kMaxElements ||
        iq.textBytes() > XmppElement::kMaxTextBytes) {
        refuse(iq, "IQ", "oversized stanza");
        return XmppIqAnswer::BadRequest;
    }
    // Takes the first child that is not an error element; with none there is nothing to act on.
    const XmppElement* child = nullptr;
    for (const auto& c : iq.children())
        if (c.name() != "error") {
            child = &c;
            break;
        }
    if (!child) return XmppIqAnswer::Handled;
    if (child->name() != "query" || child->ns() != zvxmpp::kNamespace) {
        refuse(iq, "IQ", "not a switch-screen query");
        return XmppIqAnswer::BadRequest;
    }
    std::vector<const XmppElement*> packets;
    for (const auto& c : child->children()) {
        // Other elements inside the query are skipped, while a single oversized packet refuses the
        // whole stanza.
        if (c.name() != zvxmpp::kPacketElement) continue;
        if (c.text().size() > zvxmpp::kMaxPacketText) {
            refuse(iq, "IQ", "oversized packet");
            return XmppIqAnswer::BadRequest;
        }
        packets.push_back(&c);
    }
    if (packets.size() > zvxmpp::kMaxPacketsPerIq) {
        refuse(iq, "IQ", "too many packets");
        return XmppIqAnswer::BadRequest;
    }
    const std::string from = iq.attr("from");
    const std::string to = iq.attr("to");
    const std::string id = iq.attr("id");

    // Requests are obeyed only from the user's own devices and the devices of
    // the user's families; decide that before any packet is acted on.
    bool asks = false;
    // This pass only looks for valid requests and does not report bad packets, which the second
    // pass does. Answers need no family check, because checkTimer accepts them only from the
    // address that was asked.
    for (const auto* p : packets) {
        auto data = ZVBase64::decodeBase64StringToData(p->text()).value_or("");
        uint8_t t = 0;
        std::string body;
        if (checkPacket(data, t, body) == PacketCheck::Ok &&
            (t == REQUEST_COMMAND_PUSH_SCREEN || t == REQUEST_COMMAND_CURRENT_APP))
            asks = true;
    }
    if (asks) {
        switch (judgeSender(from)) {
        case SenderVerdict::Own:
        case SenderVerdict::Member: break;
        case SenderVerdict::Refused: refuse(iq, "request", "not a device address"); return XmppIqAnswer::Forbidden;
        case SenderVerdict::Unknown: {
            bool canRefresh =
                refreshing_ || core::RunLoop::main().now() - lastRefreshEnd_ >= zvxmpp::kMemberRefreshInterval;
            // If no fetch is running or allowed yet, or the queue is full, the sender is refused
            // at once instead of waiting.
            if (!canRefresh || waiting_.size() >= zvxmpp::kMaxWaitingRequests) {
                refuse(iq, "request", "not a family member");
                return XmppIqAnswer::Forbidden;
            }
            // The whole stanza is copied and later sent through didReceiveIQ again. It has to be
            // queued before the refresh starts, since a refresh without a user or domain decides
            // the queue immediately.
            waiting_.push_back(iq);
            startMemberRefresh();
            return XmppIqAnswer::Handled;  // decided once the members are known
        }
        }
    }

    for (const auto* p : packets) {
        auto data = ZVBase64::decodeBase64StringToData(p->text()).value_or("");
        uint8_t t = 0;
        std::string body;
        PacketCheck check = checkPacket(data, t, body);
        // A bad packet ends the stanza here; valid packets before it have already been acted on.
        if (check != PacketCheck::Ok) {
            refuse(iq, "packet", toText(check));
            return XmppIqAnswer::BadRequest;
        }
        switch (t) {
        case REQUEST_COMMAND_PUSH_SCREEN: {
            auto j = jsonObject(body);
            if (j && core::json::integerValue(*j, "command") == 1) {
                const Json* params = core::json::find(*j, "parameters");
                receivePushScreenIQ(params ? *params : Json(), iq);
            } else {
                // Result 0 with message "4" tells the asker that the command was not understood;
                // mapPlayingDescription sends the same for an unsupported type.
                replyPushScreenResultIQ({{"from", from}, {"id", id}, {"result", 0LL}, {"message", std::string("4")}});
            }
            break;
        }
        // Nothing is answered here. An observer replies through xmppSendPlayingInfo or
        // xmppSendNotSharePullResponse and must hand back this "from" and "id".
        case REQUEST_COMMAND_CURRENT_APP: post(zvxmpp::kGetPullScreen, {{"from", from}, {"to", to}, {"id", id}}); break;
        case RESPONSE_COMMAND_MATCH: {
            if (checkTimer(id, from)) return XmppIqAnswer::Handled;
            // The body of this answer is a binary integer, not JSON. The size is tested before
            // four bytes are read; only the value 1 is a yes, and a short body is a no.
            bool ok =
                body.size() >= 4 && ZVInteractDataUtil::bytesToInt(reinterpret_cast<const uint8_t*>(body.data())) == 1;
            post(zvxmpp::kServerMatch,
                 {{"from", from}, {"to", to}, {"id", id}, {"result", std::string(ok ? "YES" : "NO")}});
            break;
        }
        case RESPONSE_COMMAND_PUSH_SCREEN: {
            if (checkTimer(id, from)) return XmppIqAnswer::Handled;
            auto j = jsonObject(body);
            if (j && core::json::integerValue(*j, "command") == 1) {
                const Json* params = core::json::find(*j, "parameters");
                const Json* message = params ? core::json::find(*params, "message") : nullptr;
                if (!message) return XmppIqAnswer::BadRequest;
                bool yes = core::json::integerValue(*params, "result") != 0;
                post(zvxmpp::kPushScreenResp, {{"from", from},
                                               {"to", to},
                                               {"id", id},
                                               {"result", std::string(yes ? "YES" : "NO")},
                                               {"message", *message}});
            }
            break;
        }
        case RESPONSE_COMMAND_CURRENT_APP: {
            if (checkTimer(id, from)) return XmppIqAnswer::Handled;
            // Single quotes become double ones so that a body written as {'command':2} parses as
            // JSON.
            std::replace(body.begin(), body.end(), '\'', '"');
            auto j = jsonObject(body);
            if (j && core::json::integerValue(*j, "command") == 2) {
                const Json* params = core::json::find(*j, "parameters");
                Json p = params ? *params : Json();
                const Json* result = core::json::find(p, "result");
                receivePullScreenIQ(p, iq, result ? *result : Json());
            }
            break;
        }
        default: break;
        }
    }
    return XmppIqAnswer::Handled;
}

void ZVXMPPServerUtil::receivePushScreenIQ(const Json& params, const XmppElement& iq) {
    // The name passed here makes mapPlayingDescription treat the lookup as a push.
    mapPlayingDescription(iq.attr("from"), iq.attr("to"), iq.attr("id"), params, zvxmpp::kGetPushScreen);
}

void ZVXMPPServerUtil::receivePullScreenIQ(const Json& params, const XmppElement& iq, const Json& result) {
    zvGuard("receivePullScreenIQ", [&] {
        // The other device shares nothing, so there is no content to look up. Its message is
        // handed on with "NO"; without a message nothing is posted.
        if (core::json::integerValue(result) == 0) {
            const Json* message = core::json::find(params, "message");
            if (!message) return;
            post(zvxmpp::kPullScreenResp, {{"from", iq.attr("from")},
                                           {"to", iq.attr("to")},
                                           {"id", iq.attr("id")},
                                           {"result", std::string("NO")},
                                           {"message", *message}});
            return;
        }
        mapPlayingDescription(iq.attr("from"), iq.attr("to"), iq.attr("id"), params, zvxmpp::kPullScreenResp);
    });
}

void ZVXMPPServerUtil::mapPlayingDescription(const std::string& from, const std::string& to, const std::string& id,
                                             const Json& params, const std::string& name) {
    // A pull starts with "NO" and changes to "YES" once content is found. A push carries no
    // result, so its observers recognise a failed lookup by the missing "type".
    const bool pull = name == zvxmpp::kPullScreenResp;
    core::UserInfo info{{"from", from}, {"to", to}, {"id", id}};
    if (pull) info["result"] = std::string("NO");
    long long kind = core::json::integerValue(params, "type");
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5) {
        // An unsupported type on a pull is reported to local observers, while on a push the asking
        // device gets the refusal.
        if (pull) post(name, info);
        else replyPushScreenResultIQ({{"from", from}, {"id", id}, {"result", 0LL}, {"message", std::string("4")}});
        return;
    }
    // Held by a shared pointer that the task copies, so the source outlives the lookup even if
    // content_ changes meanwhile.
    auto source = content_ ? content_ : std::make_shared<ZVPortalBoxContentSource>();
    Json p = params;
    std::weak_ptr<int> life = life_;
    // The lookup may be slow and so runs off the main thread. The task works on copies and does
    // not capture this, so it does not depend on the object staying alive.
    core::dispatch::global().async([source, p, kind, pull, name, info, life]() mutable {
        zvGuard("mapPlayingDescription", [&] {
            auto found = [&] {
                if (pull) info["result"] = std::string("YES");
            };
            const Json* abs = core::json::find(p, "absoluteTime");
            if (kind == 1) {
                // Kind 1 takes the first channel that matches. Kinds 3 and 5 go through all
                // channels and overwrite the fields, so there the last match stands.
                if (auto c = zvbox::firstMatchingChannel(*source, p)) {
                    info["type"] = std::string("1");
                    info["live"] = zvbox::withCurrentEpg(*source, c);
                    found();
                }
            } else if (kind == 2) {
                auto item =
                    source->vodItem(core::json::stringValue(p, "assetID"), core::json::stringValue(p, "providerID"));
                if (item) {
                    info["vod"] = item;
                    info["type"] = std::string("2");
                    if (const Json* offset = core::json::find(p, "offset_time")) info["offsetTime"] = *offset;
                    found();
                }
            } else if (kind == 3) {
                if (abs && abs->is_string()) {
                    for (const auto& c : source->channels()) {
                        if (!c || !zvbox::channelMatches(*c, p)) continue;
                        // For kind 3 a matching channel is not enough: without a programme at the
                        // given time the fields are not filled.
                        if (auto e = zvbox::programmeAt(*source, *c, abs->get<std::string>())) {
                            info["live"] = zvbox::withCurrentEpg(*source, c);
                            info["epg"] = e;
                            info["absoluteTime"] = *abs;
                            info["type"] = std::string("3");
                            found();
                        }
                    }
                }
            } else {
                for (const auto& c : source->channels()) {
                    if (!c || !zvbox::channelMatches(*c, p)) continue;
                    info["live"] = zvbox::withCurrentEpg(*source, c);
                    // The time is optional for kind 5, whereas kind 3 needs it as text.
                    if (abs) info["absoluteTime"] = *abs;
                    info["type"] = std::string("5");
                    found();
                }
            }
        });
        // Posted on the main queue whether or not something was found, so observers must look at
        // the fields and not take the notification as success. If the object is gone by then, it
        // is dropped.
        core::dispatch::main().async([name, info, life]() mutable {
            if (life.expired()) return;
            post(name, std::move(info));
        });
    });
}

// ---- family members ------------------------------------------------------------

std::set<std::string> ZVXMPPServerUtil::familyMembers() const { return members_; }

void ZVXMPPServerUtil::refreshFamilyMembers() { startMemberRefresh(); }

void ZVXMPPServerUtil::startMemberRefresh() {
    // One fetch at a time; whoever asks during a fetch is served when it ends.
    if (refreshing_) return;
    auto user = ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent);
    std::string domain = xmppNS_.value_or("");
    // Without a user or a domain there is no family to fetch. The set is emptied, the moment
    // counts as the end of a fetch for the interval, and whatever waits is decided at once.
    if (!user || user->empty() || domain.empty()) {
        members_.clear();
        lastRefreshEnd_ = core::RunLoop::main().now();
        decideWaiting();
        decideHeldPresences();
        return;
    }
    refreshing_ = true;
    std::weak_ptr<int> life = life_;
    std::string u = *user;
    // The user and domain are copied, so the background work reads no members. The captured this
    // is used only in the main-queue part, after the life check.
    core::dispatch::global().async([this, life, u, domain] {
        std::set<std::string> found;
        auto groups = ZVXmppUtil::sharedSingleton().getXmppGroupInfoList(u);
        // Groups or friends that could not be obtained count as none, so the new set holds just
        // what this fetch found.
        if (groups)
            for (const auto& g : *groups) {
                if (!g || !g->groupInfo) continue;
                auto friends = ZVXmppUtil::sharedSingleton().getXmppFriendsInfo(g->groupInfo->groupID);
                if (!friends) continue;
                // Friends are named without a domain, so the user's own is added. The set keeps
                // someone who belongs to several groups only once.
                for (const auto& f : *friends)
                    if (f)
                        if (auto jid = XmppJid::make(f->userName, domain, "")) found.insert(jid->bare());
            }
        core::dispatch::main().async([this, life, found = std::move(found)]() mutable {
            if (life.expired()) return;
            // The old set is replaced, not merged, so people who left the family lose their
            // rights. It is stored and refreshing_ cleared before the waiting items are decided,
            // since both are read again while they are judged.
            members_ = std::move(found);
            refreshing_ = false;
            lastRefreshEnd_ = core::RunLoop::main().now();
            decideWaiting();
            decideHeldPresences();
        });
    });
}

void ZVXMPPServerUtil::decideWaiting() {
    // Emptied before the loop, so a request queued meanwhile goes into a new queue and does not
    // disturb the iteration.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (const auto& iq : waiting) {
        XmppIqAnswer answer;
        auto verdict = judgeSender(iq.attr("from"));
        if (verdict == SenderVerdict::Own || verdict == SenderVerdict::Member) {
            // Runs the full path again; the sender is now known, so the request is acted on
            // instead of queued.
            answer = didReceiveIQ(iq);
        } else {
            refuse(iq, "request", "not a family member");
            answer = XmppIqAnswer::Forbidden;
        }
        // The stream was told Handled when the request was queued, so a refusal has to be sent
        // from here. Only a "get" is answered with an error, as XMPP allows none in reply to a
        // result.
        if (answer == XmppIqAnswer::Handled || iq.attr("type") != "get" || !stream_) continue;
        // Passing false keeps this error from being announced to observers as a sent or failed
        // command.
        send(net::XmppStream::errorReply(iq, answer == XmppIqAnswer::Forbidden ? "forbidden" : "bad-request"), false);
    }
}
