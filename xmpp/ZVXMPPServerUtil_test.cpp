// The XMPP client at the handler level: resources and addresses, presence,
// the packets and stanzas it builds, pending commands on the virtual clock,
// and the receive dispatch with its sender checks and mapping.
#include "xmpp/ZVXMPPServerUtil.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "boxlink/ZVInteractDataUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVBase64.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/JsonUtil.h"
#include "platform/net/XmppJid.h"
#include "testing/XmppTestPeer.h"
#include "xmpp/ZVXmppResource.h"
#include "xmpp/testing/XmppTestFixture.h"

using core::Json;
using net::XmppElement;
using net::XmppIqAnswer;
using zvtest::XmppTestPeer;

namespace {

// Both addresses belong to alice and differ only in the resource, so the client treats them as two
// devices of its own account. The resource has the shape ZVXmppResource builds: a leading kind
// digit, a 32-character device id and an empty nickname after the last underscore.
const std::string kTablet = "alice@example.test/4_" + std::string(32, 'a') + "_";
const std::string kBox = "alice@example.test/1_" + std::string(32, 'b') + "_";

// Content lookups answered from memory. The arguments of epgs are ignored, so the whole guide
// comes back for any channel and time range, and picking the right programme is left to the
// client. vodItem needs both ids to match and returns null otherwise, which is the "vod unknown"
// case of MappingTable.
class FixedSource : public ZVBoxContentSource {
public:
    std::vector<ZVLiveInfoPtr> list;
    std::vector<ZVCurrentEpgPtr> current;
    std::vector<ZVEpgPtr> guide;
    ZVVodItemPtr item;
    std::vector<ZVLiveInfoPtr> channels() override { return list; }
    std::vector<ZVCurrentEpgPtr> currentEpgs() override { return current; }
    std::vector<ZVEpgPtr> epgs(const std::optional<std::string>&, double, double) override { return guide; }
    ZVVodItemPtr vodItem(const std::string& assetId, const std::string& providerId) override {
        return item && item->movieAssetID == assetId && item->movieProviderID == providerId ? item : nullptr;
    }
};

// Defaults give channels with the same programme number and frequency, so MappingTable can tell a
// first match from a last match. The tuning values are stored as text here while the stanza tests
// expect numbers, for example "6875" becomes 6875. With urls false the channel gets an empty URL
// object, which a live invitation must not match.
ZVLiveInfoPtr channel(const std::string& id, const std::string& programNumber = "105", double freq = 411,
                      bool urls = true) {
    auto c = std::make_shared<ZVLiveInfo>();
    c->channelID = id;
    c->freq = freq;
    c->programNumber = programNumber;
    c->symbolRate = "6875";
    c->modulation = "3";
    c->videoPID = "512";
    c->audioPID = "650";
    c->channelUrl = urls ? Json{{"hd", "http://x/" + id}} : Json::object();
    return c;
}

// Times are yyyyMMddHHmmss texts, the same form the packets carry in startTime and absoluteTime.
ZVEpgPtr programme(const std::string& start, const std::string& end) {
    auto e = std::make_shared<ZVEpg>();
    e->startTime = start;
    e->endTime = end;
    return e;
}

// The fields of one binary packet: 2 leading bytes, a 4-byte tag, the 32-character device id, 1
// type byte, 4 length bytes, the body and 1 check byte. sumOk starts false, so a packet too short
// to read counts as a failed checksum.
struct Decoded {
    std::string tag, deviceId;
    uint8_t type = 0;
    int32_t length = 0;
    std::string body;
    bool sumOk = false;
};

Decoded decode(const std::string& base64) {
    Decoded d;
    auto data = ZVBase64::decodeBase64StringToData(base64).value_or("");
    // 2 + 4 + 32 + 1 + 4 bytes stand before the body and 1 after it, so 44 is the size of a packet
    // with an empty body. Returning early below that keeps the substr and index calls inside the
    // data; text that is not Base64 ends here too, as an empty string.
    if (data.size() < 44) return d;
    d.tag = data.substr(2, 4);
    d.deviceId = data.substr(6, 32);
    d.type = static_cast<uint8_t>(data[38]);
    d.length = ZVInteractDataUtil::bytesToInt(reinterpret_cast<const uint8_t*>(data.data()) + 39);
    // The body is cut by the real size of the data and not by the length field, so a test can
    // compare d.length with d.body.size() and notice a wrong length.
    d.body = data.substr(43, data.size() - 44);
    // The check byte covers everything before it, including the two leading bytes and the length.
    d.sumOk = ZVInteractDataUtil::getCheckCode(std::string_view(data).substr(0, data.size() - 1)) ==
              static_cast<uint8_t>(data.back());
    return d;
}

// Reads only the first base64Value of the query. A stanza without the query or the value gives "",
// which decode turns into an empty Decoded, so callers fail on their expectations and not on a
// null pointer.
std::string packetOf(const XmppElement& iq) {
    const XmppElement* q = iq.child("query", zvxmpp::kNamespace);
    const XmppElement* v = q ? q->child("base64Value") : nullptr;
    return v ? v->text() : "";
}

class ClientTest : public zvtest::XmppTestFixture {
protected:
    void SetUp() override {
        XmppTestFixture::SetUp();
        // The observer copies every outgoing element, presences as well as IQs. Tests that care
        // about a single exchange clear the list first or filter it through sentIqs.
        client().setSendObserver([this](const XmppElement& e) { sent.push_back(e); });
        source = std::make_shared<FixedSource>();
        client().setContentSource(source);
    }
    // A session as the stream reports it, without a server: the login's
    // account and domain, then connected and authenticated.
    void online() {
        // Portal answers for the group calls must be set before this runs, because authenticating
        // starts the fetch of the family members.
        client().connectWithUserName(std::string("alice"), std::nullopt);
        me = "alice@example.test/" + client().ownResource();
        client().xmppStreamDidAuthenticate(me);
        // The member fetch has to end here. Were it still running, presences and requests from
        // unknown accounts would be held for its result, and tests that expect an immediate answer
        // would see nothing.
        core::RunLoop::main().runUntil([&] { return !client().isRefreshingFamilyMembers(); });
        // Drops what the login itself sent, posted and logged, so the counts in a test start from
        // zero.
        sent.clear();
        posted.clear();
        logLines.clear();
    }
    std::vector<XmppElement> sentIqs() const {
        std::vector<XmppElement> out;
        for (const auto& e : sent)
            if (e.name() == "iq") out.push_back(e);
        return out;
    }
    // An answer as another device would send it: an IQ of type "result" that repeats the id of the
    // command. The sender is set last so that a test can pair a correct id with a wrong device.
    XmppElement answer(const std::string& from, const std::string& id, uint8_t type, const std::string& body) {
        XmppElement iq =
            XmppTestPeer::iq("result", me, id, {ZVBase64::encodeBase64Data(XmppTestPeer::packetBytes(type, body))});
        iq.set("from", from);
        return iq;
    }
    // The packets are passed as Base64 text already encoded, which lets a test put damaged or
    // overlong text into the stanza. The id is fixed at "r1", since requests are not matched
    // against the pending table.
    XmppElement request(const std::string& from, const std::vector<std::string>& packets,
                        const std::string& type = "get") {
        XmppElement iq = XmppTestPeer::iq(type, me, "r1", packets);
        iq.set("from", from);
        return iq;
    }
    // Gives the first key of the table, so it names the right command only while a single one is
    // pending. The table does not exist before the first login, hence the check ahead of empty();
    // in both cases the result is "".
    std::string pendingId() {
        const auto& table = client().sendCommandTimeoutList();
        return table && !table->empty() ? table->begin()->first : "";
    }

    std::shared_ptr<FixedSource> source;
    std::vector<XmppElement> sent;
    std::string me;
};

// ---- resource and address ------------------------------------------------------

TEST_F(ClientTest, ResourceAndAddress) {
    const std::string id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    // A missing and an empty nickname give the same resource, and an idiom other than "pad", here
    // "watch", gets the same digit as "phone". The nickname is Base64 of its UTF-8 bytes: the two
    // characters take 6 bytes and become the 8 characters "5bCP5piO", without padding.
    struct Row {
        const char* idiom;
        std::optional<std::string> nickname;
        std::string resource;
    } rows[] = {
        {"phone", std::nullopt, "3_" + id + "_"},
        {"pad", std::string(""), "4_" + id + "_"},
        {"watch", std::string("小明"), "3_" + id + "_5bCP5piO"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.idiom);
        EXPECT_EQ(ZVXmppResource::build(r.idiom, id, r.nickname), r.resource);
        // split must undo build, including decoding the nickname. Since a missing nickname cannot
        // be told from an empty one in the text, both come back as "".
        auto parts = ZVXmppResource::split(r.resource);
        EXPECT_EQ(parts.deviceId, id);
        EXPECT_EQ(parts.nickname, r.nickname.value_or(""));
    }
    EXPECT_EQ(id.size(), 32u);

    // A nullopt means that parse must refuse the text. A bare domain is a valid address, but a
    // slash with nothing after it is not, nor is an empty or doubled user part. The last user name
    // is 1024 bytes long, one more than the 1023 the XMPP address format allows.
    struct Jid {
        std::string text;
        std::optional<std::string> full;
    } jids[] = {
        {"Alice@Example.TEST/3_x", "alice@example.test/3_x"},
        {"al ice@example.test/r", std::nullopt},
        {"al@ice@example.test/r", std::nullopt},
        {"alice@/r", std::nullopt},
        {"alice@example.test/", std::nullopt},
        {"example.test", "example.test"},
        {std::string(1024, 'n') + "@example.test", std::nullopt},
    };
    for (const auto& j : jids) {
        SCOPED_TRACE(j.text);
        auto parsed = net::XmppJid::parse(j.text);
        // Asserted and not merely expected, because the next lines read j.full whenever parsed has
        // a value.
        ASSERT_EQ(parsed.has_value(), j.full.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->full(), *j.full);
        }
    }
    // No domain configured: the address cannot be built and the login says NO.
    ZVPreferenceUtil::setGlobalDictKey("config", Json{{"202", "127.0.0.1"}});
    ZVSystemUtil::resetForTests();
    // The failure is reported by the return value alone: no password is kept and, even after the
    // run loop has drained, no login-failed notification follows. A caller that waits for the
    // notification would wait forever.
    EXPECT_FALSE(client().connectWithUserName(std::string("alice"), std::string("pw")));
    EXPECT_FALSE(client().hasPassword());
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(named(zvxmpp::kLoginFailed).empty());
}

// ---- presence --------------------------------------------------------------------

TEST_F(ClientTest, PresenceRules) {
    // Set before online(), whose login fetches the groups and then the friends of g1. The member
    // is spelled "Bob" here and "bob" in some presences below, so the rows also show that names
    // are compared without regard to case.
    portal.answer("getGroupInfoList", zvtest::Answer::ok(Json{{"groupInfo", Json::array({Json{{"groupID", "g1"}}})}}));
    portal.answer("getFriendsByGroupID",
                  zvtest::Answer::ok(Json{{"friendsList", Json::array({Json{{"userName", "Bob"}}})}}));
    online();
    // An empty type leaves the attribute out, which in XMPP means the device is available.
    auto presence = [&](const std::string& from, const std::string& type = "") {
        XmppElement p("presence");
        p.set("from", from);
        if (!type.empty()) p.set("type", type);
        client().didReceivePresence(p);
    };
    auto listed = [&] { return client().arrOnLineFriends()->size(); };
    // Reads the list through the preferences, the way other parts of the program would, and not
    // from the client. With no stored value it counts 0.
    auto stored = [&] { return ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList).value_or(Json()).size(); };

    // listed is the size of the list after the row, while online and offline are running totals,
    // because posted is not cleared inside the loop. The rows build on each other and must keep
    // their order: the first tablet row makes 1 listed and 1 online, and the last one leaves 0
    // listed with totals of 3 and 4.
    struct Row {
        std::string from, type;
        size_t listed, online, offline;
    } rows[] = {
        {kTablet, "", 1, 1, 0},                                         // comes online
        {kTablet, "", 1, 2, 0},                                         // again: listed once, posted twice
        {"bob@example.test/9_x", "", 1, 2, 0},                          // no device resource
        {"bob@example.test", "", 1, 2, 0},                              // no resource
        {"bob@example.test/admin1", "", 1, 2, 0},                       // admin never listed
        {"bob@example.test/admin1", "unavailable", 1, 2, 1},            // but its offline is posted
        {"carol@example.test/" + client().ownResource(), "", 1, 2, 1},  // own resource, any account
        {"bob@example.test/2_y", "away", 1, 2, 1},                      // other types change nothing
        {"bob@example.test/2_y", "unavailable", 1, 2, 2},               // unlisted: stored and posted
        {"Bob@Example.test/2_y", "", 2, 3, 2},                          // a family member's device
        {"carol@example.test/3_c", "", 2, 3, 2},                        // a stranger: neither listed nor posted
        {"carol@example.test/3_c", "unavailable", 2, 3, 2},
        {"bob@evil.test/3_b", "", 2, 3, 2},    // a member's namesake elsewhere
        {"alice@evil.test/3_b", "", 2, 3, 2},  // the user's namesake elsewhere
        {"Bob@Example.test/2_y", "unavailable", 1, 3, 3},
        {kTablet, "unavailable", 0, 3, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from + " " + r.type);
        presence(r.from, r.type);
        EXPECT_EQ(listed(), r.listed);
        EXPECT_EQ(named(zvxmpp::kBuddyOnline).size(), r.online);
        EXPECT_EQ(named(zvxmpp::kBuddyOffline).size(), r.offline);
    }
    // The stored list has to empty together with the one in memory, otherwise a later start would
    // read devices that have left.
    EXPECT_EQ(stored(), 0u);
    // A record names the device's bare address, so a namesake cannot pass
    // for it.
    presence("bob@example.test/2_y");
    // The assertion protects the front() below, which would be undefined on an empty list.
    ASSERT_EQ(listed(), 1u);
    EXPECT_EQ(client().arrOnLineFriends()->front(),
              Json({{"userName", "bob"}, {"resource", "2_y"}, {"bareJid", "bob@example.test"}}));
    const auto announcements = named(zvxmpp::kBuddyOnline);
    // The latest announcement is the one to check, since those from the table are still in posted.
    auto announced = core::infoGet<std::string>(announcements.back().userInfo, "bareJid");
    ASSERT_TRUE(announced);
    EXPECT_EQ(*announced, "bob@example.test");
    presence("bob@example.test/2_y", "unavailable");

    // The remote rule with one listed account, and a remote that goes away.
    client().addXMPPRemoteWithJID(std::string("bob"));
    presence("bob@evil.test/8_r1");  // the account's namesake elsewhere serves not
    EXPECT_FALSE(client().currentXMPPRemoteJID());
    presence("bob@example.test/8_r1");
    EXPECT_EQ(client().currentXMPPRemoteJID(), "bob@example.test/8_r1");
    presence("bob@example.test/8_r2");  // the account already serves: kept
    EXPECT_EQ(client().currentXMPPRemoteJID(), "bob@example.test/8_r1");
    presence("bob@example.test/8_r2", "unavailable");
    EXPECT_EQ(client().currentXMPPRemoteJID(), "bob@example.test/8_r1");
    presence("bob@example.test/8_r1", "unavailable");
    EXPECT_FALSE(client().currentXMPPRemoteJID());
    client().removeXMPPRemoteWithJID("bob");
    presence("bob@example.test/8_r1");
    EXPECT_FALSE(client().currentXMPPRemoteJID());

    // Strangers by the hundred fill nothing: a member's new device is still
    // listed after them.
    posted.clear();
    // Measured and not written as a number, so the check holds whatever the remote presences above
    // have left in the list.
    const size_t before = listed();
    // 300 is more than the 256 records the list can hold. If strangers took up places, the list
    // would be full by the end of the loop and bob's new device would be turned away.
    for (int i = 0; i < 300; ++i) presence("stranger" + std::to_string(i) + "@example.test/3_" + std::to_string(i));
    EXPECT_EQ(listed(), before);
    EXPECT_TRUE(named(zvxmpp::kBuddyOnline).empty());
    presence("bob@example.test/4_new");
    EXPECT_EQ(listed(), before + 1);

    // At most 256 devices are listed; a lost session announces them offline.
    for (int i = 0; i < 300; ++i) presence("alice@example.test/3_" + std::to_string(i));
    EXPECT_EQ(listed(), zvxmpp::kMaxOnlineRecords);
    posted.clear();
    // Losing the session must empty the list in memory and in the preferences, and post one
    // offline notification for each record, 256 here, plus a single login-failed notification.
    client().xmppStreamDidDisconnect(net::XmppEnd::ConnectionLost, true);
    EXPECT_EQ(listed(), 0u);
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(named(zvxmpp::kBuddyOffline).size(), zvxmpp::kMaxOnlineRecords);
    EXPECT_EQ(named(zvxmpp::kLoginFailed).size(), 1u);
}

// A family member's presence that arrives while the members are still being
// fetched (as the server sends them right after login) is listed once the
// fetch ends; a stranger's is dropped then. A stranger's later presence
// starts a fetch at most every 30 s, and is listed when it shows a new
// member.
TEST_F(ClientTest, PresenceWaitsForTheMemberFetch) {
    portal.answer("getGroupInfoList", zvtest::Answer::ok(Json{{"groupInfo", Json::array({Json{{"groupID", "g1"}}})}}));
    portal.answer("getFriendsByGroupID",
                  zvtest::Answer::ok(Json{{"friendsList", Json::array({Json{{"userName", "bob"}}})}}));
    // The fetch runs as work on a global queue. Holding that work keeps the client in its
    // refreshing state for as long as the test needs, which online() would not allow because it
    // waits for the fetch to end.
    core::dispatch::setHoldGlobalWork(true);
    client().connectWithUserName(std::string("alice"), std::nullopt);
    client().xmppStreamDidAuthenticate("alice@example.test/" + client().ownResource());
    EXPECT_TRUE(client().isRefreshingFamilyMembers());
    auto presence = [&](const std::string& from, const std::string& type = "") {
        XmppElement p("presence");
        p.set("from", from);
        if (!type.empty()) p.set("type", type);
        client().didReceivePresence(p);
    };
    // Four presences from other accounts wait while the fetch is held. When it ends, bob's 3_p is
    // listed, carol is dropped as a stranger, and 2_q is left out because its later "unavailable"
    // replaces its first presence. The tablet belongs to the user and is listed at once, so the
    // count below is 1.
    presence("bob@example.test/3_p");
    presence("carol@example.test/3_c");
    presence("bob@example.test/2_q");
    presence("bob@example.test/2_q", "unavailable");  // the last word of a device counts
    presence(kTablet);                                // own devices need no fetch
    EXPECT_EQ(client().arrOnLineFriends()->size(), 1u);
    // Two steps are needed: the held work does the fetch, and the run loop then delivers its
    // result to the main thread, where the waiting presences are sorted out.
    core::dispatch::runHeldGlobalWork();
    core::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(client().isRefreshingFamilyMembers());
    std::vector<std::string> devices;
    for (const auto& r : *client().arrOnLineFriends())
        devices.push_back(core::json::stringValue(r, "bareJid") + "/" + core::json::stringValue(r, "resource"));
    // The order matters too: the tablet was listed during the fetch and bob's device was appended
    // after it.
    EXPECT_EQ(devices, (std::vector<std::string>{kTablet, "bob@example.test/3_p"}));

    // Carol joins the family after login.
    portal.answer("getFriendsByGroupID",
                  zvtest::Answer::ok(
                      Json{{"friendsList", Json::array({Json{{"userName", "bob"}}, Json{{"userName", "carol"}}})}}));
    presence("carol@example.test/3_c");  // fetched < 30 s ago: dropped
    // Global work is still being held, so a count of 0 proves that no fetch was started, and not
    // merely that none has finished.
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
    core::RunLoop::main().runFor(31);
    // This presence both starts the fetch and waits for it, so carol is listed without having to
    // send another one. Together with the tablet and bob's device that makes 3.
    presence("carol@example.test/3_c");
    EXPECT_TRUE(client().isRefreshingFamilyMembers());
    core::dispatch::runHeldGlobalWork();
    core::dispatch::setHoldGlobalWork(false);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(client().arrOnLineFriends()->size(), 3u);
}

// Presences repeat: an unchanged list is never written again, and changes
// reach the preference file at most once per interval, written off the main
// thread, while readers see every change at once.
TEST_F(ClientTest, OnlineListWritesAreCoalesced) {
    online();
    // Anything left over from the login is written now, before the watch exists, so it cannot be
    // counted as a write of this test.
    core::Preferences::shared().flush();
    const std::string file = core::Preferences::shared().filePath();
    const std::string folder = file.substr(0, file.rfind('/'));
    const std::string name = file.substr(file.rfind('/') + 1);
    // The folder is watched and not the file, because a save replaces the file by renaming another
    // one over it, and a watch on the old file would miss that. Non-blocking mode lets writes()
    // read until nothing is left without hanging.
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    // Counts the saves since the previous call, because reading removes the events. Only a rename
    // onto the preference file's own name counts; other files and plain closes in the folder are
    // read and ignored.
    auto writes = [&] {
        size_t n = 0;
        // inotify writes whole event structures into the buffer, so it needs their alignment for
        // the cast below.
        alignas(inotify_event) char buf[8192];
        for (;;) {
            ssize_t got = ::read(watch, buf, sizeof buf);
            if (got <= 0) break;
            for (char* p = buf; p < buf + got;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                if ((e->mask & IN_MOVED_TO) && e->len && name == e->name) ++n;
                // Events vary in size: each header is followed by len bytes of padded name.
                // Stepping by the header alone would land inside the name of the previous event.
                p += sizeof(inotify_event) + e->len;
            }
        }
        return n;
    };
    auto presence = [&](const std::string& from, const std::string& type = "") {
        XmppElement p("presence");
        p.set("from", from);
        if (!type.empty()) p.set("type", type);
        client().didReceivePresence(p);
    };
    core::dispatch::setHoldGlobalWork(true);
    // Even rounds bring the tablet online and odd ones take it offline. The last round is 999, an
    // odd one, so the tablet ends up absent and the box that follows is the only record.
    for (int i = 0; i < 1000; ++i) presence(kTablet, i % 2 ? "unavailable" : "");
    presence(kBox);
    // The preferences already return the new list although nothing has been written, as the count
    // of 0 held jobs below shows: the write waits for a timer and not just for a free thread.
    auto stored = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 1u);
    EXPECT_EQ(core::dispatch::heldGlobalWorkCount(), 0u);
    core::RunLoop::main().runFor(zvxmpp::kOnlineListWriteInterval);
    // A thousand changes end in a single job and a single replacement of the file.
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 1u);
    EXPECT_EQ(writes(), 1u);
    EXPECT_FALSE(core::Preferences::shared().hasUnwrittenChanges());
    // Reloading throws away the copy in memory and reads the file again, so the comparison proves
    // what was written and not what was cached.
    core::Preferences::shared().reload();
    EXPECT_EQ(ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList), stored);

    // The same presence again changes nothing and writes nothing.
    for (int i = 0; i < 100; ++i) presence(kBox);
    // Twice the interval, so that a write scheduled by any of the repeated presences would
    // certainly have become due.
    core::RunLoop::main().runFor(2 * zvxmpp::kOnlineListWriteInterval);
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 0u);
    EXPECT_EQ(writes(), 0u);
    core::dispatch::setHoldGlobalWork(false);
    ::close(watch);
}

// ---- what is sent ------------------------------------------------------------------

TEST_F(ClientTest, RequestPacketsAndStanzas) {
    online();
    // Tag, then id, for each request: a negative tag, then plain counting.
    client().setRandomSource([n = 0]() mutable {
        ++n;
        return n == 1 ? -1234567890 : n == 3 ? 7 : 1000 + n;
    });
    auto vod = std::make_shared<ZVVodItem>();
    vod->movieAssetID = "a1";
    vod->movieProviderID = "p1";
    auto live = channel("ch1");

    // params is compared key by key, so a body may hold more than is listed. Type 6 is an
    // invitation to play something and type 7 asks for what the other side is playing. The
    // overloads of xmppPushScreen choose the kind: two times mean catch-up, kind 3, and a single
    // time means time-shift, kind 5.
    struct Row {
        const char* name;
        std::function<void()> call;
        uint8_t type;
        Json params;  // the expected "parameters"
    } rows[] = {
        {"live", [&] { client().xmppPushScreen(ZVBoxContent(live), "", 1, 0, kTablet); }, 6,
         Json{{"type", 1},
              {"tv_freq", 411},
              {"tv_SymbolRate", 6875},
              {"tv_Modulation", 3},
              {"tv_ProgramNumber", 105},
              {"tv_VideoPID", 512},
              {"tv_AudioPID", 650}}},
        {"vod", [&] { client().xmppPushScreen(ZVBoxContent(vod), "app", 2, 95, kTablet); }, 6,
         Json{{"type", 2}, {"providerID", "p1"}, {"assetID", "a1"}, {"offset_time", 95}}},
        {"catch-up",
         [&] { client().xmppPushScreen(ZVBoxContent(live), "", "20260101100000", "20260101101500", kTablet); }, 6,
         Json{{"type", 3}, {"startTime", "20260101100000"}, {"absoluteTime", "20260101101500"}}},
        {"time-shift", [&] { client().xmppPushScreen(ZVBoxContent(live), "", "20260101101500", kTablet); }, 6,
         Json{{"type", 5}, {"absoluteTime", "20260101101500"}}},
        {"pull", [&] { client().xmppPullScreenWithFriend(kTablet); }, 7, Json::object()},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sent.clear();
        r.call();
        auto iqs = sentIqs();
        ASSERT_EQ(iqs.size(), 1u);
        const XmppElement& iq = iqs[0];
        EXPECT_EQ(iq.attr("type"), "get");
        EXPECT_EQ(iq.attr("from"), me);
        EXPECT_EQ(iq.attr("to"), kTablet);
        ASSERT_EQ(iq.children().size(), 1u);
        // One packet to a stanza: the query has exactly one child.
        EXPECT_EQ(iq.children()[0].children().size(), 1u);
        Decoded d = decode(packetOf(iq));
        EXPECT_TRUE(d.sumOk);
        EXPECT_EQ(d.type, r.type);
        EXPECT_EQ(d.deviceId, UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());
        // The length field counts the body alone, without the 43 bytes before it or the check
        // byte.
        EXPECT_EQ(static_cast<size_t>(d.length), d.body.size());
        EXPECT_NE(d.body.find('\n'), std::string::npos);  // pretty-printed
        auto body = core::json::parse(d.body);
        ASSERT_TRUE(body);
        EXPECT_EQ((*body)["command"], r.type == 6 ? 1 : 2);
        for (auto& [k, v] : r.params.items()) EXPECT_EQ((*body)["parameters"][k], v) << k;
        // Looked up by id because the commands of earlier rows are still pending in the same
        // table.
        EXPECT_EQ(client().sendCommandTimeoutList()->count(iq.attr("id")), 1u);
        // Ids and tags come from the random source: "-123", and "7" zero-filled.
        if (std::string(r.name) == "live") {
            EXPECT_EQ(d.tag, std::string("-123"));
        } else if (std::string(r.name) == "vod") {
            // A tag is the first four characters of the number written in decimal, so -1234567890
            // gives "-123" and 7 is filled up with zero bytes. The explicit size 4 is needed, as a
            // plain literal would end at the first zero byte.
            EXPECT_EQ(d.tag, std::string("7\0\0\0", 4));
        }
    }

    // Wrong pairings send nothing and arm nothing.
    size_t timers = core::RunLoop::main().pendingTimerCount();
    sent.clear();
    // Each call pairs content with a kind that does not fit: a channel as vod, a vod item as live,
    // a vod item as catch-up, no content at all as time-shift, and a channel as the unsupported
    // kind 4.
    client().xmppPushScreen(ZVBoxContent(live), "", 2, 0, kTablet);
    client().xmppPushScreen(ZVBoxContent(vod), "", 1, 0, kTablet);
    client().xmppPushScreen(ZVBoxContent(vod), "", "s", "a", kTablet);
    client().xmppPushScreen(ZVBoxContent(), "", "a", kTablet);
    client().xmppPushScreen(ZVBoxContent(live), "", 4, 0, kTablet);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(core::RunLoop::main().pendingTimerCount(), timers);

    // Asking the server for its online users: one IQ to the domain, no probe.
    sent.clear();
    client().xmppGetOnlineFriends();
    // Checks everything sent and not only the IQs, so an extra presence would fail here.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].attr("to"), "example.test");
    EXPECT_EQ(sent[0].attr("id"), "3124312");
    EXPECT_TRUE(sent[0].child("query", "http://jabber.org/protocol/admin#get-online-users"));
    sent.clear();

    // A remote command carries the caller's bytes unchanged.
    const std::string raw("\x01\x02not a packet\xff", 15);
    client().sendXMPPRemoteCommand(raw, kBox);
    ASSERT_EQ(sentIqs().size(), 1u);
    EXPECT_EQ(ZVBase64::decodeBase64StringToData(packetOf(sentIqs()[0])), raw);
    EXPECT_EQ(linesContaining("[XMPP遥控器]发送IQ指令: "), 1u);
}

TEST_F(ClientTest, RepliesAndPlayingInfo) {
    online();
    auto liveUnit = std::make_shared<ZVLiveInfoWithCurrentEpg>();
    liveUnit->liveInfo = channel("ch1");
    auto vod = std::make_shared<ZVVodItem>();
    vod->movieAssetID = "a1";
    vod->movieProviderID = "p1";
    // What a reply needs to find its way back: the device that asked and the id of its request.
    // Each reply in the table must carry both unchanged.
    const core::UserInfo asker{{"from", kTablet}, {"id", std::string("q9")}};
    // Adds the row's values to the asker's. The LL suffix and the explicit std::string decide the
    // stored type, which infoGet has to name when it reads the value back.
    auto with = [&](core::UserInfo extra) {
        core::UserInfo info = asker;
        for (auto& [k, v] : extra) info[k] = v;
        return info;
    };
    // Kind 4 sends nothing at all, while kind 1 without its data is answered like "nothing
    // playing", with result 0 and message "1". In the push results a number stays a number and a
    // text stays a text.
    struct Row {
        const char* name;
        std::function<void()> call;
        std::optional<Json> params;  // nothing: nothing sent
    } rows[] = {
        {"push result number",
         [&] {
             client().replyPushScreenResultIQ(with({{"result", 1LL}, {"message", std::string("")}}));
         },
         Json{{"result", 1}, {"message", ""}}},
        {"push result text",
         [&] {
             client().replyPushScreenResultIQ(with({{"result", std::string("0")}, {"message", std::string("3")}}));
         },
         Json{{"result", "0"}, {"message", "3"}}},
        {"nothing playing", [&] { client().xmppSendPlayingInfo(asker); },
         Json{{"result", 0}, {"message", "1"}, {"caCardNo", ""}}},
        {"kind 4",
         [&] {
             client().xmppSendPlayingInfo(with({{"type", 4LL}}));
         },
         std::nullopt},
        {"kind 1 without its data",
         [&] {
             client().xmppSendPlayingInfo(with({{"type", 1LL}}));
         },
         Json{{"result", 0}, {"message", "1"}}},
        {"live",
         [&] {
             client().xmppSendPlayingInfo(with({{"type", 1LL}, {"data", liveUnit}}));
         },
         Json{{"result", 1}, {"message", ""}, {"type", 1}, {"tv_ProgramNumber", 105}, {"caCardNo", ""}}},
        {"vod",
         [&] {
             // The kind is given as text here and as a number in the other rows; both forms have
             // to work.
             client().xmppSendPlayingInfo(
                 with({{"type", std::string("2")}, {"data", core::UserInfo{{"vodItem", vod}, {"seektime", 33LL}}}}));
         },
         Json{{"result", 1}, {"type", 2}, {"providerID", "p1"}, {"assetID", "a1"}, {"offset_time", 33}}},
        {"catch-up",
         [&] {
             // The playing position is given in seconds since 1970. 1767261600 is 10:00 on 1
             // January 2026 in UTC, and the expected text says 18:00, so the packet carries the
             // time of the UTC+8 zone.
             client().xmppSendPlayingInfo(
                 with({{"type", 3LL},
                       {"data", core::UserInfo{{"playbackChannel", channel("ch1")},
                                               {"playbackEpg", programme("20260101100000", "x")},
                                               {"absoluteDate", 1767261600.0}}}}));
         },
         Json{{"type", 3}, {"startTime", "20260101100000"}, {"absoluteTime", "20260101180000"}}},
        {"time-shift",
         [&] {
             client().xmppSendPlayingInfo(
                 with({{"type", 5LL},
                       {"data", core::UserInfo{{"live", liveUnit}, {"absoluteTime", std::string("20260101101500")}}}}));
         },
         Json{{"type", 5}, {"absoluteTime", "20260101101500"}}},
        {"not shared", [&] { client().xmppSendNotSharePullResponse(asker); },
         Json{{"result", 0}, {"message", "2"}, {"caCardNo", ""}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        sent.clear();
        r.call();
        auto iqs = sentIqs();
        if (!r.params) {
            EXPECT_TRUE(iqs.empty());
            continue;
        }
        ASSERT_EQ(iqs.size(), 1u);
        EXPECT_EQ(iqs[0].attr("type"), "result");
        EXPECT_EQ(iqs[0].attr("id"), "q9");
        EXPECT_EQ(iqs[0].attr("to"), kTablet);
        Decoded d = decode(packetOf(iqs[0]));
        auto body = core::json::parse(d.body);
        ASSERT_TRUE(body);
        for (auto& [k, v] : r.params->items()) EXPECT_EQ((*body)["parameters"][k], v) << k;
    }
    // Replies expect no answer, so they must not enter the table, where they would later be
    // reported as timed out.
    EXPECT_TRUE(client().sendCommandTimeoutList()->empty());
}

// ---- pending commands --------------------------------------------------------------

TEST_F(ClientTest, PullBeforeAnyLoginTimesOut) {
    // Logout before any login only clears the remote.
    client().setCurrentXMPPRemoteJID(std::string("bob@example.test/8_r"));
    client().disconnect();
    EXPECT_FALSE(client().currentXMPPRemoteJID());
    EXPECT_EQ(client().xmppStream(), nullptr);  // the presence went nowhere
    EXPECT_TRUE(posted.empty());

    client().xmppPullScreenWithFriend(kTablet);
    // Before the first login there is no table to enter the command in, but its 5 s time-out runs
    // all the same. The caller hears of it at 5 s, after the check at 4.9 s and before the one at
    // 5.1 s.
    EXPECT_FALSE(client().sendCommandTimeoutList());
    core::RunLoop::main().runFor(4.9);
    EXPECT_TRUE(named(zvxmpp::kReceiveRespTimeout).empty());
    core::RunLoop::main().runFor(0.2);
    auto t = named(zvxmpp::kReceiveRespTimeout);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(*core::infoGet<std::string>(t[0].userInfo, "from"), kTablet);
    EXPECT_EQ(*core::infoGet<long long>(t[0].userInfo, "commandType"), 2);
}

// An answer's type is that of its request plus 128: 134 answers an invitation of type 6, and 135 a
// pull of type 7. The notifications are not cleared between the steps, so the time-out counts
// below add up.
TEST_F(ClientTest, AnswersMatchIdAndSender) {
    online();
    const std::string accepted = R"({"command": 1, "parameters": {"result": 1, "message": ""}})";

    // The right id from another device is ignored; the real answer counts.
    client().xmppPushScreen(ZVBoxContent(channel("ch1")), "", 1, 0, kTablet);
    std::string id = pendingId();
    // The wrong sender gets the normal return value and only a log line tells of the refusal. The
    // entry has to stay in the table, or any device could use up a command by guessing its id and
    // the tablet's real answer would then be lost.
    EXPECT_EQ(client().didReceiveIQ(answer(kBox, id, 134, accepted)), XmppIqAnswer::Handled);
    EXPECT_TRUE(named(zvxmpp::kPushScreenResp).empty());
    EXPECT_EQ(linesContaining("refused answer"), 1u);
    EXPECT_EQ(client().didReceiveIQ(answer(kTablet, id, 134, accepted)), XmppIqAnswer::Handled);
    ASSERT_EQ(named(zvxmpp::kPushScreenResp).size(), 1u);
    EXPECT_EQ(*core::infoGet<std::string>(named(zvxmpp::kPushScreenResp)[0].userInfo, "result"), "YES");
    EXPECT_TRUE(client().sendCommandTimeoutList()->empty());
    // Runs past the 5 s limit to show that an answered command is not reported as timed out as
    // well.
    core::RunLoop::main().runFor(6);
    EXPECT_TRUE(named(zvxmpp::kReceiveRespTimeout).empty());

    // A late answer finds nothing pending.
    client().xmppPullScreenWithFriend(kTablet);
    id = pendingId();
    core::RunLoop::main().runFor(5);
    EXPECT_EQ(named(zvxmpp::kReceiveRespTimeout).size(), 1u);
    client().didReceiveIQ(answer(kTablet, id, 135, R"({"command": 2, "parameters": {"result": 0, "message": "1"}})"));
    EXPECT_TRUE(named(zvxmpp::kPullScreenResp).empty());

    // A new connection empties the table; the dropped command still times out.
    client().xmppPullScreenWithFriend(kTablet);
    // Authenticating again clears the table but leaves the running timer alone, so the caller
    // still learns that its command failed. This is the second time-out of the test, hence the
    // total of 2.
    client().xmppStreamDidAuthenticate(me);
    EXPECT_TRUE(client().sendCommandTimeoutList()->empty());
    core::RunLoop::main().runFor(5);
    EXPECT_EQ(named(zvxmpp::kReceiveRespTimeout).size(), 2u);

    // An id drawn twice is drawn again.
    client().setRandomSource([] {
        static int n = 0;
        // The first command uses two draws of 11. The second takes 11 as its tag, finds 11 already
        // in use as an id and draws a fifth time, getting 12. Without the redraw the second entry
        // would overwrite the first and the table would hold one command.
        return ++n <= 4 ? 11 : 12;  // id, tag, then the same id, redraw
    });
    client().xmppPullScreenWithFriend(kTablet);
    client().xmppPullScreenWithFriend(kTablet);
    EXPECT_EQ(client().sendCommandTimeoutList()->size(), 2u);
}

// ---- receive dispatch ----------------------------------------------------------------

TEST_F(ClientTest, DispatchTable) {
    online();
    auto pkt = [](uint8_t type, const std::string& body) {
        return ZVBase64::encodeBase64Data(XmppTestPeer::packetBytes(type, body));
    };
    // Changes one byte and then makes the check byte right again, so that the packet is refused
    // for the changed field and not for its checksum. When the changed byte is the check byte
    // itself, at 43 plus the body size, it stays wrong on purpose.
    auto corrupt = [](uint8_t type, const std::string& body, size_t at, char value) {
        std::string p = XmppTestPeer::packetBytes(type, body);
        p[at] = value;
        if (at != p.size() - 1)
            p.back() = static_cast<char>(ZVInteractDataUtil::getCheckCode(std::string_view(p).substr(0, p.size() - 1)));
        return ZVBase64::encodeBase64Data(p);
    };
    const std::string pull = R"({"command": 2, "parameters": {}})";
    // pulls, refusals and replies are counted for each row alone, since the loop clears all three
    // records first. A refusal is the log line, a reply is the packet sent back to the asker, and
    // a row may have neither.
    struct Row {
        const char* name;
        std::function<XmppElement()> iq;
        XmppIqAnswer answer;
        size_t pulls;     // "noti_get_xmpp_pull_screen" posted
        size_t refusals;  // log lines
        size_t replies;   // replies sent ("4")
    };
    std::vector<Row> rows = {
        {"set", [&] { return request(kTablet, {pkt(7, pull)}, "set"); }, XmppIqAnswer::Handled, 0, 0, 0},
        {"error", [&] { return request(kTablet, {pkt(7, pull)}, "error"); }, XmppIqAnswer::Handled, 0, 0, 0},
        {"pull", [&] { return request(kTablet, {pkt(7, pull)}); }, XmppIqAnswer::Handled, 1, 0, 0},
        {"no child",
         [&] {
             // A request without any child is accepted and ignored in silence, whereas the next
             // row's query in a foreign namespace is a bad request and is logged.
             XmppElement iq("iq");
             iq.set("type", "get").set("from", kTablet);
             return iq;
         },
         XmppIqAnswer::Handled, 0, 0, 0},
        {"other namespace",
         [&] {
             XmppElement iq = request(kTablet, {pkt(7, pull)});
             XmppElement q("query");
             q.set("xmlns", "jabber:iq:version");
             return XmppElement("iq").set("type", "get").set("from", kTablet).add(q);
         },
         XmppIqAnswer::BadRequest, 0, 1, 0},
        {"valid then short",
         [&] {
             // Packets are handled one after another, so the valid first one is obeyed before the
             // short second one turns the result into a bad request: one pull and one refusal.
             return request(kTablet, {pkt(7, pull), ZVBase64::encodeBase64Data("~#short")});
         },
         XmppIqAnswer::BadRequest, 1, 1, 0},
        {"bad sum", [&] { return request(kTablet, {corrupt(7, pull, 43 + pull.size(), 0)}); }, XmppIqAnswer::BadRequest,
         0, 1, 0},
        {"length past end", [&] { return request(kTablet, {corrupt(7, pull, 42, 0x7f)}); }, XmppIqAnswer::BadRequest, 0,
         1, 0},
        {"length 0xFFFFFFFF",
         [&] {
             std::string p = XmppTestPeer::packetBytes(7, pull);
             // Bytes 39 to 42 hold the length. All ones read as a signed 32-bit number are -1,
             // which is smaller than any real size, so a check for "too long" alone would let it
             // pass.
             for (int i = 39; i < 43; ++i) p[i] = '\xff';
             p.back() =
                 static_cast<char>(ZVInteractDataUtil::getCheckCode(std::string_view(p).substr(0, p.size() - 1)));
             return request(kTablet, {ZVBase64::encodeBase64Data(p)});
         },
         XmppIqAnswer::BadRequest, 0, 1, 0},
        {"oversized packet text",
         [&] {
             // Unlike a short packet, overlong text is found before any packet is handled: the
             // first one is valid, yet no pull is posted.
             return request(kTablet, {pkt(7, pull), std::string(70 * 1024, 'A')});
         },
         XmppIqAnswer::BadRequest, 0, 1, 0},
        {"nine packets", [&] { return request(kTablet, std::vector<std::string>(9, pkt(7, pull))); },
         XmppIqAnswer::BadRequest, 0, 1, 0},
        {"oversized stanza",
         [&] {
             XmppElement iq = request(kTablet, {pkt(7, pull)});
             // The content is complete and valid; the mark alone must be enough to refuse the
             // stanza before its packets are looked at.
             iq.markOversized();
             return iq;
         },
         XmppIqAnswer::BadRequest, 0, 1, 0},
        {"invitation command 2", [&] { return request(kTablet, {pkt(6, R"({"command": 2, "parameters": {}})")}); },
         XmppIqAnswer::Handled, 0, 0, 1},
        {"invitation unparsable", [&] { return request(kTablet, {pkt(6, "{'command': 1}")}); }, XmppIqAnswer::Handled,
         0, 0, 1},
        {"invitation of kind 4",
         [&] { return request(kTablet, {pkt(6, R"({"command": 1, "parameters": {"type": 4}})")}); },
         XmppIqAnswer::Handled, 0, 0, 1},
        {"unknown type skipped",
         [&] {
             // A type the client does not know is passed over without a refusal, and the packet
             // after it is still obeyed.
             return request(kTablet, {pkt(99, "x"), pkt(7, pull)});
         },
         XmppIqAnswer::Handled, 1, 0, 0},
        {"request from a bare address", [&] { return request("alice@example.test", {pkt(7, pull)}); },
         XmppIqAnswer::Forbidden, 0, 1, 0},
    };
    // Taken before the loop and compared after it, since requests of any kind must leave the
    // stored list of online devices alone.
    auto prefsBefore = ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        posted.clear();
        logLines.clear();
        sent.clear();
        EXPECT_EQ(client().didReceiveIQ(r.iq()), r.answer);
        EXPECT_EQ(named(zvxmpp::kGetPullScreen).size(), r.pulls);
        EXPECT_EQ(linesContaining("xmpp: refused"), r.refusals);
        auto replies = sentIqs();
        EXPECT_EQ(replies.size(), r.replies);
        // An invitation that cannot be carried out, because of a wrong command, a body that is not
        // strict JSON or kind 4, is answered with result 0 and message "4", so the sender need not
        // wait for its time-out.
        for (const auto& reply : replies) {
            auto body = core::json::parse(decode(packetOf(reply)).body);
            ASSERT_TRUE(body);
            EXPECT_EQ((*body)["parameters"]["message"], "4");
            EXPECT_EQ((*body)["parameters"]["result"], 0);
        }
        // The word "command" occurs in the JSON bodies of these packets, so a log line containing
        // it would mean that a body had been written to the log.
        for (const auto& l : logLines) EXPECT_EQ(l.find("command"), std::string::npos) << "payload logged: " << l;
        EXPECT_TRUE(named(zvxmpp::kGetPushScreen).empty());
    }
    EXPECT_EQ(ZVPreferenceUtil::getGlobalArrayKey(zvpref::kXmppFriendList), prefsBefore);
}

// Every answer here carries the right id and sender, so it ends the pending command even when its
// body cannot be used. The bodies are read with different strictness: single quotes are accepted
// in a pull answer but not in a push answer, and a missing message makes a push answer a bad
// request but is passed over in silence for a refused pull.
TEST_F(ClientTest, AnswerTable) {
    online();
    // The match rows carry a 4-byte number, high byte first: 1 gives "YES", while 2 or a body of
    // only two bytes gives "NO". notification is the only one of the three names that may be
    // posted, and message is compared only where the row sets it.
    struct Row {
        const char* name;
        uint8_t type;
        std::string body;
        XmppIqAnswer answer;
        const char* notification;  // nullptr: none
        std::string result;
        std::optional<Json> message;
    } rows[] = {
        {"match 1", 129, std::string("\0\0\0\1", 4), XmppIqAnswer::Handled, zvxmpp::kServerMatch, "YES", {}},
        {"match 2", 129, std::string("\0\0\0\2", 4), XmppIqAnswer::Handled, zvxmpp::kServerMatch, "NO", {}},
        {"match short", 129, std::string("\0\1", 2), XmppIqAnswer::Handled, zvxmpp::kServerMatch, "NO", {}},
        {"push accepted", 134, R"({"command": 1, "parameters": {"result": 1, "message": ""}})", XmppIqAnswer::Handled,
         zvxmpp::kPushScreenResp, "YES", Json("")},
        {"push declined", 134, R"({"command": 1, "parameters": {"result": 0, "message": "3"}})", XmppIqAnswer::Handled,
         zvxmpp::kPushScreenResp, "NO", Json("3")},
        {"push without message",
         134,
         R"({"command": 1, "parameters": {"result": 1}})",
         XmppIqAnswer::BadRequest,
         nullptr,
         "",
         {}},
        {"push in single quotes",
         134,
         "{'command': 1, 'parameters': {'result': 1, 'message': ''}}",
         XmppIqAnswer::Handled,
         nullptr,
         "",
         {}},
        {"pull nothing playing", 135, R"({"command": 2, "parameters": {"result": 0, "message": "1"}})",
         XmppIqAnswer::Handled, zvxmpp::kPullScreenResp, "NO", Json("1")},
        {"pull not shared in single quotes", 135, "{'command': 2, 'parameters': {'result': 0, 'message': '2'}}",
         XmppIqAnswer::Handled, zvxmpp::kPullScreenResp, "NO", Json("2")},
        {"pull refused without message",
         135,
         R"({"command": 2, "parameters": {"result": 0}})",
         XmppIqAnswer::Handled,
         nullptr,
         "",
         {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        posted.clear();
        // Rows of type 129 also run against a pending push, because an answer is looked up by its
        // id and sender before its content counts.
        if (r.type == 135) client().xmppPullScreenWithFriend(kTablet);
        else client().xmppPushScreen(ZVBoxContent(channel("ch1")), "", 1, 0, kTablet);
        // Must be read before the answer goes in, which removes the entry.
        std::string id = pendingId();
        EXPECT_EQ(client().didReceiveIQ(answer(kTablet, id, r.type, r.body)), r.answer);
        EXPECT_TRUE(client().sendCommandTimeoutList()->empty());
        size_t total = 0;
        // Counts all three names together, so an answer posted under a wrong name fails as well.
        for (const char* n : {zvxmpp::kServerMatch, zvxmpp::kPushScreenResp, zvxmpp::kPullScreenResp})
            total += named(n).size();
        EXPECT_EQ(total, r.notification ? 1u : 0u);
        if (!r.notification) continue;
        const auto info = named(r.notification)[0].userInfo;
        EXPECT_EQ(*core::infoGet<std::string>(info, "result"), r.result);
        EXPECT_EQ(*core::infoGet<std::string>(info, "from"), kTablet);
        EXPECT_EQ(*core::infoGet<std::string>(info, "id"), id);
        if (r.message) {
            EXPECT_EQ(*core::infoGet<Json>(info, "message"), *r.message);
        }
    }
    // An answer that nobody asked for stops the dispatch with YES.
    posted.clear();
    // With nothing pending under "999" the body is never judged, although it lacks the parameters
    // that a push answer needs.
    EXPECT_EQ(client().didReceiveIQ(answer(kTablet, "999", 134, R"({"command": 1})")), XmppIqAnswer::Handled);
    EXPECT_TRUE(posted.empty());
}

// ---- senders -------------------------------------------------------------------------

TEST_F(ClientTest, SenderTable) {
    portal.answer("getGroupInfoList", zvtest::Answer::ok(Json{{"groupInfo", Json::array({Json{{"groupID", "g1"}}})}}));
    portal.answer("getFriendsByGroupID",
                  zvtest::Answer::ok(Json{{"friendsList", Json::array({Json{{"userName", "Bob"}}})}}));
    online();
    // The portal gives only the name "Bob"; the client makes it lower case and adds its own
    // domain. That full address is what senders are compared with, so the same name on another
    // domain is not family.
    EXPECT_EQ(client().familyMembers(), std::set<std::string>{"bob@example.test"});
    const std::string pull = XmppTestPeer::packet(7, Json{{"command", 2}, {"parameters", Json::object()}});
    struct Row {
        std::string from;
        XmppIqAnswer answer;
        size_t pulls;
    } rows[] = {
        {kTablet, XmppIqAnswer::Handled, 1},                     // own account, other device
        {"bob@example.test/3_x", XmppIqAnswer::Handled, 1},      // family member
        {"carol@example.test/3_x", XmppIqAnswer::Forbidden, 0},  // no family: refused (refreshed < 30 s ago)
        {"evil@other.test/3_x", XmppIqAnswer::Forbidden, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        posted.clear();
        logLines.clear();
        EXPECT_EQ(client().didReceiveIQ(request(r.from, {pull})), r.answer);
        EXPECT_EQ(named(zvxmpp::kGetPullScreen).size(), r.pulls);
        EXPECT_EQ(linesContaining("xmpp: refused request"), r.pulls ? 0u : 1u);
    }

    // Carol joins a family after login: after 30 s her request starts one
    // refresh and is obeyed when it ends; meanwhile at most 8 wait.
    portal.answer("getFriendsByGroupID",
                  zvtest::Answer::ok(
                      Json{{"friendsList", Json::array({Json{{"userName", "bob"}}, Json{{"userName", "carol"}}})}}));
    // Takes the clock past the 30 s within which a stranger cannot start another member fetch.
    core::RunLoop::main().runFor(31);
    core::dispatch::setHoldGlobalWork(true);
    posted.clear();
    size_t before = portal.requestsFor("getGroupInfoList").size();
    // All nine arrive while the fetch is held. The first starts it and the first eight wait, each
    // reported as handled; the ninth, with i equal to 8, finds the queue full and is forbidden at
    // once.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(client().didReceiveIQ(request("carol@example.test/3_x", {pull})),
                  i < 8 ? XmppIqAnswer::Handled : XmppIqAnswer::Forbidden);
    EXPECT_TRUE(named(zvxmpp::kGetPullScreen).empty());
    // One job for nine requests: those that come while a fetch is running join it and do not start
    // their own.
    EXPECT_EQ(core::dispatch::runHeldGlobalWork(), 1u);
    core::dispatch::setHoldGlobalWork(false);
    core::RunLoop::main().runUntilIdle();
    EXPECT_EQ(portal.requestsFor("getGroupInfoList").size(), before + 1);
    // The eight waiting requests are obeyed after the fetch without being sent again; the ninth is
    // not among them.
    EXPECT_EQ(named(zvxmpp::kGetPullScreen).size(), 8u);

    // With the group service down only the own account's devices count.
    portal.answer("getGroupInfoList", zvtest::Answer::http(500));
    client().refreshFamilyMembers();
    // A failed fetch replaces the members with an empty set and does not keep the last known ones,
    // so bob and carol lose their access until a later fetch succeeds.
    core::RunLoop::main().runUntil([&] { return client().familyMembers().empty(); });
    EXPECT_TRUE(client().familyMembers().empty());
}

// ---- mapping ----------------------------------------------------------------------------

TEST_F(ClientTest, MappingTable) {
    online();
    auto first = channel("c1");
    auto second = channel("c2");
    auto noUrls = channel("c3", "200", 500, false);
    auto otherNumber = channel("c4", "106");
    // The order of this list decides the expected results. c1 and c2 share number 105 and
    // frequency 411: live takes the first of them, catch-up and time-shift take the last. c4 has
    // the same frequency but number 106, so a lookup by frequency alone would find the wrong
    // channel.
    source->list = {otherNumber, noUrls, first, second};
    // Only c1 has a current programme, so a unit built for c2 must carry none.
    auto cur = std::make_shared<ZVCurrentEpg>();
    cur->channelID = "c1";
    source->current = {cur};
    // The two programmes meet at 10:00. A time of exactly 10:00:00 belongs to the first, 10:30
    // falls into the second, and 12:00 is outside both and makes the whole catch-up request count
    // as not found.
    source->guide = {programme("20260101090000", "20260101100000"), programme("20260101100000", "20260101110000")};
    source->item = std::make_shared<ZVVodItem>();
    source->item->movieAssetID = "a1";
    source->item->movieProviderID = "p1";

    // An empty type means that the description maps to nothing; the notification is still posted,
    // but without a type. A null live, an epg of -1 and the other defaults switch off the checks
    // that do not apply.
    struct Row {
        const char* name;
        Json params;
        std::string type;  // "" → not found
        ZVLiveInfoPtr live;
        int epg = -1;  // index into the guide
        bool offset = false;
    } rows[] = {
        {"live first match", {{"type", 1}, {"tv_ProgramNumber", 105}, {"tv_freq", 411}}, "1", first},
        {"live as texts", {{"type", "1"}, {"tv_ProgramNumber", "105"}, {"tv_freq", "411"}}, "1", first},
        {"live without play URLs", {{"type", 1}, {"tv_ProgramNumber", 200}, {"tv_freq", 500}}, "", nullptr},
        {"live unknown frequency", {{"type", 1}, {"tv_ProgramNumber", 105}, {"tv_freq", 1}}, "", nullptr},
        {"vod", {{"type", 2}, {"assetID", "a1"}, {"providerID", "p1"}, {"offset_time", 12}}, "2", nullptr, -1, true},
        {"vod without offset", {{"type", 2}, {"assetID", "a1"}, {"providerID", "p1"}}, "2", nullptr},
        {"vod unknown", {{"type", 2}, {"assetID", "zz"}, {"providerID", "p1"}}, "", nullptr},
        {"catch-up last match, programme holding the time",
         {{"type", 3},
          {"tv_ProgramNumber", 105},
          {"tv_freq", 411},
          {"startTime", "20260101090000"},
          {"absoluteTime", "20260101103000"}},
         "3",
         second,
         1},
        {"catch-up at a programme's end",
         {{"type", 3},
          {"tv_ProgramNumber", 105},
          {"tv_freq", 411},
          {"startTime", "20260101090000"},
          {"absoluteTime", "20260101100000"}},
         "3",
         second,
         0},
        {"catch-up outside every programme",
         {{"type", 3},
          {"tv_ProgramNumber", 105},
          {"tv_freq", 411},
          {"startTime", "20260101090000"},
          {"absoluteTime", "20260101120000"}},
         "",
         nullptr},
        {"time-shift last match",
         {{"type", 5}, {"tv_ProgramNumber", 105}, {"tv_freq", 411}, {"absoluteTime", "20260101101500"}},
         "5",
         second},
    };
    // An invitation and the answer to a pull describe what is playing in the same form, so each
    // row runs through both. The name of the notification tells the client which it is, and only
    // the pull answer has a "YES" or "NO" result.
    for (bool pull : {false, true}) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(r.name) + (pull ? " (pull answer)" : " (invitation)"));
            posted.clear();
            const std::string name = pull ? zvxmpp::kPullScreenResp : zvxmpp::kGetPushScreen;
            core::dispatch::setHoldGlobalWork(true);
            client().mapPlayingDescription(kTablet, me, "m1", r.params, name);
            EXPECT_TRUE(named(name).empty());  // mapped on a global queue
            core::dispatch::runHeldGlobalWork();
            core::dispatch::setHoldGlobalWork(false);
            core::RunLoop::main().runUntilIdle();
            // Exactly one notification in every case, found or not, so a waiting caller always
            // gets an end.
            ASSERT_EQ(named(name).size(), 1u);
            const auto info = named(name)[0].userInfo;
            EXPECT_EQ(*core::infoGet<std::string>(info, "from"), kTablet);
            if (pull) {
                EXPECT_EQ(*core::infoGet<std::string>(info, "result"), r.type.empty() ? "NO" : "YES");
            }
            auto type = core::infoGet<std::string>(info, "type");
            EXPECT_EQ(type ? *type : "", r.type);
            if (r.live) {
                auto unit = core::infoGet<ZVLiveInfoWithCurrentEpgPtr>(info, "live");
                ASSERT_TRUE(unit);
                EXPECT_EQ((*unit)->liveInfo, r.live);
                // Compares pointers: the unit must hold the very object the source supplied, or
                // null for c2.
                EXPECT_EQ((*unit)->currentEpg, r.live == first ? cur : nullptr);
            }
            if (r.epg >= 0) {
                EXPECT_EQ(*core::infoGet<ZVEpgPtr>(info, "epg"), source->guide[r.epg]);
            }
            if (r.type == "2") {
                EXPECT_EQ(*core::infoGet<ZVVodItemPtr>(info, "vod"), source->item);
            }
            // The key is left out when the description had no offset, so a receiver can tell "not
            // given" from 0.
            EXPECT_EQ(info.count("offsetTime"), r.offset ? 1u : 0u);
        }
    }
    // Another kind: a pull answer is posted at once with "NO"; an invitation
    // is answered "4" and posts nothing.
    posted.clear();
    // The assertion follows without running the loop, which shows that this answer does not pass
    // through the global queue like the rows above.
    client().mapPlayingDescription(kTablet, me, "m2", Json{{"type", 4}}, zvxmpp::kPullScreenResp);
    ASSERT_EQ(named(zvxmpp::kPullScreenResp).size(), 1u);
    sent.clear();
    client().mapPlayingDescription(kTablet, me, "m3", Json{{"type", 4}}, zvxmpp::kGetPushScreen);
    core::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(named(zvxmpp::kGetPushScreen).empty());
    ASSERT_EQ(sentIqs().size(), 1u);
}

}  // namespace

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A server that accepts the connection and never speaks: the attempt ends
// after the 10 s connect time-out with login failed and no retry; a second
// login in between replaces the stream and the first one's events are gone.
TEST_F(ClientTest, SilentServerTimesOut) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 8), 0);  // the kernel completes the handshakes
    // Port 0 was asked for, so the kernel chose a free one, and this call reads it back for the
    // setting below. A number written into the test could already be in use.
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    core::settings::set("xmpp.port", ntohs(addr.sin_port));
    core::settings::set("xmpp.allowPlainConnection", true);

    ASSERT_TRUE(client().connectWithUserName(std::string("alice"), std::string("pw")));
    // Kept only to compare addresses; the second login replaces this stream, so the pointer must
    // not be followed afterwards.
    net::XmppStream* first = client().xmppStream();
    core::RunLoop::main().runFor(5);
    ASSERT_TRUE(client().connectWithUserName(std::string("alice"), std::string("pw")));
    EXPECT_NE(client().xmppStream(), first);
    // The second attempt begins at 5 s and therefore ends at 15 s. This reaches 14.9 s, well past
    // the 10 s at which the first attempt would have reported, and the next step of 0.2 s passes
    // the limit of the second.
    core::RunLoop::main().runFor(9.9);
    EXPECT_TRUE(named(zvxmpp::kLoginFailed).empty());  // the first attempt's time-out is gone with it
    core::RunLoop::main().runFor(0.2);
    EXPECT_EQ(named(zvxmpp::kLoginFailed).size(), 1u);
    EXPECT_EQ(client().xmppStream()->plannedRetryDelay(), 0);
    // Two more minutes without another login-failed notification confirm that no retry was
    // started, in line with the planned delay of 0.
    core::RunLoop::main().runFor(120);
    EXPECT_EQ(named(zvxmpp::kLoginFailed).size(), 1u);
    ::close(fd);
}

}  // namespace

#include "vod/ZVVodUtil.h"

namespace {

// Without a content source of its own the receiver asks the portal's
// catalogue, as the box link does.
TEST_F(ClientTest, InvitationMappedThroughThePortal) {
    // The catalogue object is shared by the whole process, so it is reset before and after the
    // test to keep its state from passing between tests.
    ZVVodUtil::resetSharedSingleton();
    // Removes the source that SetUp installed; with one in place the portal would not be asked.
    client().setContentSource(nullptr);
    portal.answer(
        "getProgramInfoItem",
        zvtest::Answer::ok({{"programItems", Json::array({{{"programItemID", "i1"}, {"movieAssertID", "a1"}}})}}));
    online();
    // Held so that the request is seen to be accepted before the lookup has run: the return value
    // says only that the packet was understood, and the result follows as a notification.
    core::dispatch::setHoldGlobalWork(true);
    Json invite = {{"command", 1},
                   {"appUrl", ""},
                   {"parameters", {{"type", 2}, {"assetID", "a1"}, {"providerID", "p1"}, {"offset_time", 30}}}};
    EXPECT_EQ(client().didReceiveIQ(request(kTablet, {XmppTestPeer::packet(6, invite)})), XmppIqAnswer::Handled);
    core::dispatch::runHeldGlobalWork();
    core::dispatch::setHoldGlobalWork(false);
    core::RunLoop::main().runUntilIdle();
    auto pushed = named(zvxmpp::kGetPushScreen);
    ASSERT_EQ(pushed.size(), 1u);
    auto item = core::infoGet<ZVVodItemPtr>(pushed[0].userInfo, "vod");
    // Checks both the optional and the pointer inside it, since a null item could be stored under
    // the key.
    ASSERT_TRUE(item && *item);
    EXPECT_EQ((*item)->programItemID, "i1");
    // The offset is handed on as the JSON value from the packet, so it has to be read as Json and
    // not as a number type.
    EXPECT_EQ(*core::infoGet<Json>(pushed[0].userInfo, "offsetTime"), 30);
    // The whole parameter set is compared: the two ids come from the invitation, and the keys it
    // cannot fill are sent as empty texts and not left out.
    EXPECT_EQ(portal.lastRequest("getProgramInfoItem")->parameters(),
              Json({{"programId", ""}, {"assetID", "a1"}, {"providerID", "p1"}, {"episodeID", ""}}));
    ZVVodUtil::resetSharedSingleton();
}

}  // namespace
