/*
 * Runs the relay client against a fake relay server started afresh for each test, and checks both
 * ends of the exchange. One end is what the server recorded: paths, signatures, bodies and
 * packets. The other is what the client keeps and tells the app: the box list, the keychain, the
 * preferences, the log and the notifications. Requests are asynchronous, so a test starts one and
 * then runs the main run loop until its completion is called. The last test swaps the relay for a
 * portal with canned answers, because it needs replies of odd shapes.
 */
#include "boxlink/ZVInteractHTTPUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVBase64.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Keychain.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "shell/ZVPreferenceUtil.h"
#include "testing/FakeBox.h"
#include "testing/FakePortal.h"
#include "testing/FakeRelay.h"

using core::Json;
using testing_peers::FakeBox;
using testing_peers::FakeRelay;

namespace {

// Given both to the fake relay and to the client's token setting. The relay checks signatures with
// its own copy, so signatureValid holds just as long as the two agree.
constexpr const char* kToken = "T0ken1234567ab";

// Gives each test an empty home folder, preferences, keychain and settings, a running relay, and a
// client pointed at it. Notifications and log lines are gathered in posted and logged, which tests
// clear or search themselves.
class RelayTest : public ::testing::Test {
protected:
    // The client is reset last, when the settings, the emptied stores, the log sink and the
    // observer are in place. A new client reads the stored boxes and announces the default one, so
    // one built earlier could see leftovers from another test.
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        core::NotificationCenter::defaultCenter().reset();
        core::files::setHome(core::files::makeTempDir("boxrelay"));
        core::Preferences::shared().resetForTests();
        core::Keychain::shared().resetForTests();
        core::settings::reset();
        core::DeviceFacts facts;
        facts.vendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";
        core::setDevice(facts);
        ASSERT_TRUE(relay.start());
        core::settings::set(ZVInteractHTTPUtil::kInteractBaseUrlSetting, relay.baseUrl());
        core::settings::set(ZVInteractHTTPUtil::kTokenSetting, kToken);
        core::log::setSink([this](std::string_view line) { logged += std::string(line) + "\n"; });
        // The empty name lets this one observer receive the notifications of every name the tests
        // expect. Each becomes one string: its name, then those of the four keys that hold a
        // string, in this fixed order, as in "HttpMatchedDevice caNumber=card1". The expected
        // strings below depend on that order.
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            std::string s = n.name;
            for (const char* k : {"result", "serverIP", "caNumber", "cardNo"})
                if (auto* v = core::infoGet<std::string>(n.userInfo, k)) s += std::string(" ") + k + "=" + *v;
            posted.push_back(s);
        });
        ZVInteractHTTPUtil::resetForTests();
    }
    // The client goes first, so that a reply still on its way finds no instance. The log sink and
    // the observer both hold a pointer to this fixture and must be removed before it is destroyed.
    void TearDown() override {
        ZVInteractHTTPUtil::resetForTests();
        relay.stop();
        core::log::resetSink();
        core::settings::reset();
        core::resetDevice();
        core::NotificationCenter::defaultCenter().reset();
    }
    struct Outcome {
        bool done = false;
        std::optional<Json> reply;
        core::ErrorPtr error;
    };
    // Runs one request to its completion.
    template <class F>
    Outcome run(F start) {
        // Shared with the callback, so a completion that comes after the wait has given up still
        // writes to live memory and not to a stack frame that is gone.
        auto out = std::make_shared<Outcome>();
        start([out](const std::optional<Json>& reply, core::ErrorPtr error) {
            out->done = true;
            out->reply = reply;
            out->error = std::move(error);
        });
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value. After a timeout the outcome comes back with no error set, so a caller's check for
        // no error would pass; the test has already been marked failed here.
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return out->done; }, 10.0));
        return *out;
    }
    // Teaches the relay the captcha first, then matches with the same one. The box is named after
    // its card, so "card1" is stored as "box card1".
    Outcome match(const std::string& card, const std::string& captcha = "c0de") {
        relay.setCaptcha(card, captcha);
        return run([&](auto cb) { util().matchWithCardNo(card, captcha, "box " + card, "phone", cb); });
    }
    // Looked up on every use, because resetForTests drops the instance and a reference kept across
    // it would dangle.
    ZVInteractHTTPUtil& util() { return ZVInteractHTTPUtil::sharedUtil(); }
    // Card numbers in list order, which the tests rely on: the box matched last stands first.
    std::vector<std::string> cards() {
        std::vector<std::string> out;
        for (const auto& d : util().interactDeviceList()) out.push_back(d->cardNo);
        return out;
    }

    FakeRelay relay{kToken};
    std::vector<std::string> posted;
    std::string logged;
};

// The digest covers the token, the rounded time and the nonce, joined without separators: "tok",
// then 1767225601 for 1767225600.6, then 1000000007. The query must carry the same rounded time,
// or a server that recomputes the digest from the query would get another value.
TEST_F(RelayTest, SigningQueryRoundsTheTimeInDigestAndQuery) {
    core::settings::set(ZVInteractHTTPUtil::kTokenSetting, "tok");
    EXPECT_EQ(ZVInteractHTTPUtil::signingQuery(1767225600.6, 1000000007),
              "signature=" + FakeRelay::sha1Hex("tok17672256011000000007") + "&timestamp=1767225601&nonce=1000000007");
    // The upper bound checked is lower than the one asked for: 1000000000 plus 0xFFFFFFFF is
    // 5294967295, not 9999999999. So the offset added to the lower end has to fit in 32 bits.
    for (int i = 0; i < 50; ++i) {
        long long n = ZVInteractHTTPUtil::getRandomNumber(1000000000LL, 9999999999LL);
        EXPECT_GE(n, 1000000000LL);
        EXPECT_LE(n, 1000000000LL + 0xFFFFFFFFLL);
    }
}

TEST_F(RelayTest, MatchStoresTheBoxWithItsKeyInTheKeychain) {
    Outcome o = match("card1");
    ASSERT_FALSE(o.error);
    ASSERT_EQ(cards(), std::vector<std::string>{"card1"});
    auto key = relay.keyFor("card1");
    ASSERT_TRUE(key);
    EXPECT_EQ(util().interactDeviceList()[0]->key, *key);
    EXPECT_EQ(util().defaultDevice(), "card1");
    // The whole list is compared, so the order counts: the default box is announced before the
    // match itself.
    EXPECT_EQ(posted, (std::vector<std::string>{"noti_server_matched result=YES serverIP=card1 cardNo=card1",
                                                "HttpMatchedDevice caNumber=card1"}));
    auto r = relay.requests().at(0);
    EXPECT_TRUE(r.signatureValid);
    EXPECT_EQ(r.path, "/mobile/match");
    EXPECT_EQ(r.query.at("cardno"), "card1");
    EXPECT_EQ(r.json["action"], "match");
    EXPECT_EQ(r.json["deviceid"], UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());
    // The time in the body is the same string as the one signed in the query, not a second reading
    // of the clock.
    EXPECT_EQ(r.json["timestamp"], r.query.at("timestamp"));
    EXPECT_NE(r.contentType, std::optional<std::string>("application/json"));

    // Preferences keep the card and the name, never the key.
    auto stored = ZVPreferenceUtil::getGlobalArrayKey(ZVInteractHTTPUtil::kMatchedListKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, Json::parse(R"([{"cardNo":"card1","boxName":"box card1"}])"));
    EXPECT_EQ(core::Keychain::shared().get(ZVInteractHTTPUtil::kKeychainService, "card1"), key);
    // The sink has been collecting since SetUp, so the search covers the whole match: the key
    // issued, the captcha and the signing token must not appear in any line.
    for (const std::string& secret : {*key, std::string("c0de"), std::string(kToken)})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;

    // After a restart the stored default is announced, with its key back.
    posted.clear();
    // The next util() call builds a new client from what was stored: the list from the
    // preferences, the key from the keychain. That building posts the announcement, so posted is
    // cleared before the reset and checked after the list has been read.
    ZVInteractHTTPUtil::resetForTests();
    EXPECT_EQ(util().interactDeviceList().at(0)->key, *key);
    EXPECT_EQ(posted, std::vector<std::string>{"noti_server_matched result=YES serverIP=card1 cardNo=card1"});
}

// Follows the list of three through both changes. With c3, c2, c1 held, c4 goes in front and c1
// drops off the end; matching c2 again then turns c4, c3, c2 into c2, c4, c3, with nothing
// dropped.
TEST_F(RelayTest, AFourthMatchUnmatchesTheOldestAndARematchMovesToTheFront) {
    for (const char* c : {"c1", "c2", "c3"}) ASSERT_FALSE(match(c).error);
    posted.clear();
    ASSERT_FALSE(match("c4").error);
    EXPECT_EQ(cards(), (std::vector<std::string>{"c4", "c3", "c2"}));
    // The relay forgets the card before its answer reaches the client, which then
    // announces it: both are waited for, so the announcement cannot land later.
    const auto announced = [&] {
        return std::find(posted.begin(), posted.end(), "HttpUnmatchedDevice caNumber=c1") != posted.end();
    };
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !relay.keyFor("c1") && announced(); }, 10.0));
    auto reqs = relay.requests();
    auto unmatch = std::find_if(reqs.begin(), reqs.end(), [](auto& r) { return r.path == "/mobile/unmatch"; });
    ASSERT_NE(unmatch, reqs.end());
    // The unmatch request for the dropped box is signed with that box's own key, so the key must
    // still be at hand when the request is built, although the card has already left the list.
    EXPECT_TRUE(unmatch->hmacValid);
    EXPECT_EQ(unmatch->query.at("cardno"), "c1");

    posted.clear();
    ASSERT_FALSE(match("c2").error);
    EXPECT_EQ(cards(), (std::vector<std::string>{"c2", "c4", "c3"}));
    EXPECT_EQ(util().interactDeviceList()[0]->key, *relay.keyFor("c2")) << "the new key replaces the old";
    EXPECT_EQ(posted, std::vector<std::string>{"HttpMatchedDevice caNumber=c2"});
}

// While a box remains, unmatching posts just the one notification for the card and leaves a
// default that is still in the list. When the last one goes, the default becomes the empty string,
// a second notification says result=NO, and the keychain entry is gone too.
TEST_F(RelayTest, UnmatchingMovesTheDefaultAndAnnouncesTheLastBoxGone) {
    ASSERT_FALSE(match("a").error);
    ASSERT_FALSE(match("b").error);
    posted.clear();
    ASSERT_FALSE(run([&](auto cb) { util().unmatchWithCardNo("b", cb); }).error);
    EXPECT_EQ(util().defaultDevice(), "a");
    EXPECT_EQ(posted, std::vector<std::string>{"HttpUnmatchedDevice caNumber=b"});
    posted.clear();
    ASSERT_FALSE(run([&](auto cb) { util().unmatchWithCardNo("a", cb); }).error);
    EXPECT_EQ(util().defaultDevice(), "");
    EXPECT_EQ(posted, (std::vector<std::string>{"HttpUnmatchedDevice caNumber=a", "noti_server_matched result=NO"}));
    EXPECT_FALSE(core::Keychain::shared().get(ZVInteractHTTPUtil::kKeychainService, "a"));
}

// The caller names no action: the client derives it from the packet, along with the content type.
// An answer packet is announced only if it is intact and belongs to the packet sent, so the same
// accepted answer counts for the push and is ignored for the key.
TEST_F(RelayTest, MessagesCarryTheSignedPacketAndTheBoxAnswer) {
    ASSERT_FALSE(match("card1").error);
    const std::string id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    const std::string key = FakeBox::frame(108, 2, FakeBox::numberBody(65), id);
    const std::string text = FakeBox::frame(110, 3, "hi", id);
    const std::string push = FakeBox::frame(103, 6, "{}", id);
    const std::string accepted =
        FakeBox::frame(103, 134, R"({"command":1,"parameters":{"result":1,"message":"OK"}})", "box");
    struct Case {
        const char* name;
        std::string packet;
        const char* action;
        bool jsonContentType;
        std::string answer;
        bool announced;
    };
    const std::vector<Case> cases = {
        {"key", key, "key", false, "", false},
        {"text", text, "string", true, "", false},
        {"push accepted", push, "msg", true, accepted, true},
        {"an answer to another packet is not taken", key, "key", false, accepted, false},
        {"a corrupt answer is not taken", push, "msg", true, FakeBox::corrupt(accepted, FakeBox::Corruption::BadSum),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        relay.setAnswerPacket(c.answer);
        // The relay's record grows over the match and all cases, so the count taken beforehand is
        // the index of this case's own request.
        size_t before = relay.requests().size();
        Outcome o = run([&](auto cb) { util().sendInteractCommand("card1", "ignored", c.packet, cb); });
        // Holds for the foreign and the corrupt answer as well: the relay took the message, so the
        // request succeeded, and a bad answer merely goes unannounced.
        ASSERT_FALSE(o.error);
        auto r = relay.requests().at(before);
        EXPECT_EQ(r.path, "/mobile/msg");
        EXPECT_TRUE(r.signatureValid);
        EXPECT_TRUE(r.hmacValid) << "the listed key wins over the given one";
        EXPECT_EQ(r.json["action"], c.action);
        // Compares two truth values, so a case fails both when the JSON content type is missing
        // and when it is there unasked.
        EXPECT_EQ(r.contentType == std::optional<std::string>("application/json"), c.jsonContentType);
        EXPECT_EQ(r.packet, c.packet);
        EXPECT_EQ(!posted.empty() && posted[0] == "noti_push_screen_resp result=YES", c.announced);
    }
}

TEST_F(RelayTest, RepliesThatComeAfterAResetGoNowhere) {
    // The instance a request belonged to is dropped before its reply is read:
    // the reply must neither reach the dropped instance (a use after free
    // under the address sanitizer) nor complete, nor change the fresh one.
    ASSERT_FALSE(match("card1").error);
    const std::string id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    const std::string push = FakeBox::frame(103, 6, "{}", id);
    relay.setAnswerPacket(FakeBox::frame(103, 134, R"({"command":1,"parameters":{"result":1,"message":"OK"}})", "box"));
    relay.setCaptcha("card2", "c0de");
    struct Case {
        const char* name;
        std::function<void(ZVInteractHTTPUtil&, ZVInteractHTTPUtil::Completion)> start;
    };
    const std::vector<Case> cases = {
        {"match", [](auto& u, auto cb) { u.matchWithCardNo("card2", "c0de", "box 2", "phone", cb); }},
        {"unmatch", [](auto& u, auto cb) { u.unmatchWithCardNo("card1", cb); }},
        {"command", [&](auto& u, auto cb) { u.sendInteractCommand("card1", "", push, cb); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        posted.clear();
        const size_t before = relay.requests().size();
        bool completed = false;
        c.start(util(), [&](const std::optional<Json>&, core::ErrorPtr) { completed = true; });
        // Dropped before the run loop has turned since the start, so the completion can't have
        // been delivered on the main queue yet. The request itself still goes out.
        ZVInteractHTTPUtil::resetForTests();
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return relay.requests().size() > before; }, 10.0));
        // Waits for background work and then lets the main queue run, so the reply has had its
        // chance to arrive. Without both, the checks below could pass simply because they came too
        // early.
        ASSERT_TRUE(core::dispatch::waitForGlobalWork(10.0));
        core::RunLoop::main().runFor(1);
        EXPECT_FALSE(completed);
        EXPECT_TRUE(posted.empty());
        // Comes after the check of posted, because reading the list builds a new client, which
        // announces card1. The list stays the same in every case: card2 is not added though its
        // match was sent, and card1 stays though its unmatch was, as the list changes only when a
        // reply is handled.
        EXPECT_EQ(cards(), std::vector<std::string>{"card1"});
    }
}

TEST_F(RelayTest, ARelayReplyOverItsLimitIsAnErrorAndMatchesNothing) {
    // Eight bytes is less than a match reply with a key needs. The raised limit below works
    // without resetting the client, so the setting is read again for later requests.
    core::settings::set("boxlink.maxRelayReplyBytes", 8);
    Outcome o = match("card1");
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, net::urlcode::DataLengthExceedsMaximum);
    EXPECT_FALSE(o.reply);
    EXPECT_TRUE(cards().empty());
    core::settings::set("boxlink.maxRelayReplyBytes", 4096);
    EXPECT_FALSE(match("card1").error);
}

TEST_F(RelayTest, RefusalsBecomeErrorsAndForgetUnknownCards) {
    ASSERT_FALSE(match("card1").error);
    posted.clear();
    relay.refuseNextWith(40004);
    Outcome o = run([&](auto cb) { util().sendInteractCommand("card1", "", FakeBox::frame(1, 2, "", ""), cb); });
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->domain, ZVInteractHTTPUtil::kErrorDomain);
    EXPECT_EQ(o.error->code, 40004);
    // Code 40004 means to the client that the relay no longer knows the card, so it drops the box
    // locally and posts the same two notifications as an unmatch of the last box. Code 40100
    // further down leaves the list alone.
    EXPECT_TRUE(cards().empty());
    EXPECT_EQ(posted,
              (std::vector<std::string>{"HttpUnmatchedDevice caNumber=card1", "noti_server_matched result=NO"}));

    // Another refusal keeps the list.
    ASSERT_FALSE(match("card2").error);
    relay.refuseNextWith(40100);
    o = run([&](auto cb) { util().unmatchWithCardNo("card2", cb); });
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->code, 40100);
    EXPECT_EQ(cards(), std::vector<std::string>{"card2"});

    // A wrong token is refused by the server's own check.
    core::settings::set(ZVInteractHTTPUtil::kTokenSetting, "wrong");
    o = run([&](auto cb) { util().unmatchWithCardNo("card2", cb); });
    ASSERT_TRUE(o.error);
    EXPECT_FALSE(relay.requests().back().signatureValid);

    // A server that cannot be reached is a transport error.
    core::settings::set(ZVInteractHTTPUtil::kInteractBaseUrlSetting, "http://127.0.0.1:1");
    o = run([&](auto cb) { util().unmatchWithCardNo("card2", cb); });
    ASSERT_TRUE(o.error);
    // The error domain tells the two kinds of failure apart: the relay's own refusals carry
    // kErrorDomain and its code, a failed connection the URL domain.
    EXPECT_EQ(o.error->domain, core::kURLErrorDomain);
}

TEST_F(RelayTest, CardNumbersCannotAddQueryParameters) {
    // Unescaped, the value would end at "12", a second signature parameter would follow, and "#"
    // would cut off the rest of the query. The relay must read back the whole string as one card
    // number.
    const std::string card = "12&signature=forged#x";
    relay.setCaptcha(card, "c");
    ASSERT_FALSE(run([&](auto cb) { util().matchWithCardNo(card, "c", "b", "p", cb); }).error);
    auto r = relay.requests().at(0);
    EXPECT_EQ(r.query.at("cardno"), card);
    EXPECT_TRUE(r.signatureValid);
}

TEST_F(RelayTest, TestRequestsNeedTheirSettings) {
    EXPECT_TRUE(run([&](auto cb) { util().registBox(cb); }).error);
    EXPECT_TRUE(relay.requests().empty());
    core::settings::set(ZVInteractHTTPUtil::kTestCardSetting, "8001");
    core::settings::set(ZVInteractHTTPUtil::kTestCaptchaSetting, "Ab12Cd34");
    core::settings::set(ZVInteractHTTPUtil::kTestBoxAddressSetting, "http://127.0.0.1:12345");
    EXPECT_FALSE(run([&](auto cb) { util().getQRCode(cb); }).error);
    EXPECT_FALSE(run([&](auto cb) { util().registBox(cb); }).error);
    auto reqs = relay.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The bodies are compared whole, so neither test request may carry extra fields; the ordinary
    // match also sends a device id and a time stamp. The relay records in order of sending, which
    // puts getQRCode first and registBox second.
    EXPECT_EQ(reqs[0].json, (Json{{"action", "match"}, {"cardno", "8001"}, {"captcha", "Ab12Cd34"}}));
    EXPECT_EQ(reqs[1].json, (Json{{"cardno", "8001"}, {"address", "http://127.0.0.1:12345"}}));
    EXPECT_EQ(reqs[1].path, "/login");
}

// An upload is two requests: the first sends hashes and asks what the server has, the second sends
// the missing parts. The second goes out even when nothing is missing, with a part named "NULL" in
// place of the files.
TEST_F(RelayTest, UploadsSendWhatTheFileServerLacksAndAlwaysComplete) {
    core::settings::set(ZVInteractHTTPUtil::kFileBaseUrlSetting, relay.baseUrl());
    const std::string png = *ZVBase64::decodeBase64StringToData(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    const std::string dir = core::files::makeTempDir("library");
    ASSERT_TRUE(core::files::writeFileAtomic(dir + "/photo.png", png));
    sdk::PhotoAsset asset;
    asset.filePath = dir + "/photo.png";
    // The folders and the extension must not reach the server: the id sent for this name is plain
    // "photo".
    asset.fileName = "../../photo.png";
    asset.type = sdk::PhotoAssetType::Photo;
    struct Result {
        bool done = false;
        int status = 0;
        core::ErrorPtr error;
    };
    auto upload = [&](const sdk::PhotoAsset& a) {
        auto r = std::make_shared<Result>();
        // The card number holds "&" to check escaping on this path too, and the null progress
        // block shows that callers may leave it out.
        util().uploadFile(a, "card&1", nullptr, [r](int status, const std::optional<Json>&, core::ErrorPtr e) {
            r->done = true;
            r->status = status;
            r->error = std::move(e);
        });
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return r->done; }, 10.0));
        return *r;
    };
    Result first = upload(asset);
    ASSERT_FALSE(first.error);
    EXPECT_EQ(first.status, 200);
    auto reqs = relay.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, "/media/find");
    EXPECT_TRUE(reqs[0].signatureValid);
    // The SHA-1 of the original bytes, so the copy that gets hashed must be identical to the
    // library's file. The server finds the file by this hash later.
    EXPECT_EQ(reqs[0].form.at("media[0][hash]"), FakeRelay::sha1Hex(png));
    EXPECT_EQ(reqs[0].form.at("media[0][id]"), "photo");
    EXPECT_EQ(reqs[1].path, "/media/upload");
    EXPECT_TRUE(reqs[1].signatureValid);
    EXPECT_EQ(reqs[1].query.at("cardno"), "card&1");
    EXPECT_NE(reqs[1].body.find("name=\"media\""), std::string::npos);
    EXPECT_NE(reqs[1].body.find("name=\"thumb\""), std::string::npos);
    EXPECT_TRUE(relay.holds(FakeRelay::sha1Hex(png)));
    // The local copy stays inside its folder whatever the asset is called.
    for (const auto& e : std::filesystem::directory_iterator(core::files::tmp()))
        EXPECT_TRUE(e.path().filename() == "uploadVideo" || !e.is_regular_file()) << e.path();

    // The second time the server holds both, so only the placeholder part goes.
    Result second = upload(asset);
    ASSERT_FALSE(second.error);
    reqs = relay.requests();
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[3].body.find("name=\"media\""), std::string::npos);
    EXPECT_NE(reqs[3].body.find("name=\"NULL\""), std::string::npos);

    // An asset that cannot be read still ends with the completion.
    asset.filePath = dir + "/gone.png";
    Result gone = upload(asset);
    EXPECT_TRUE(gone.error);
    // Still four: the failure is found while preparing the local copy, before the server is asked
    // anything.
    EXPECT_EQ(relay.requests().size(), 4u);
}

// The file server's list of what it holds may carry entries of any kind; one
// that is no object names nothing held, and the upload goes on to its end.
TEST_F(RelayTest, UploadsReadAnyListOfWhatTheFileServerHolds) {
    zvtest::FakePortal files;
    ASSERT_TRUE(files.start());
    // The base address has a path of its own here, and the client's "/media/find" and
    // "/media/upload" are appended to it, giving "/files/media/find".
    core::settings::set(ZVInteractHTTPUtil::kFileBaseUrlSetting, files.address() + "files");
    files.serveHttp("/files/media/upload", zvtest::Answer::http(200, R"({"result": "success"})", "application/json"));
    const std::string png = *ZVBase64::decodeBase64StringToData(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
    const std::string dir = core::files::makeTempDir("library");
    ASSERT_TRUE(core::files::writeFileAtomic(dir + "/photo.png", png));
    sdk::PhotoAsset asset;
    asset.filePath = dir + "/photo.png";
    asset.fileName = "photo.png";
    asset.type = sdk::PhotoAssetType::Photo;
    // The lists mix objects with numbers, strings, nulls, arrays and booleans. Reading a field
    // from an entry without checking that it is an object would fail on these.
    for (const char* list : {R"([{"id": "photo"}, 3])", R"(["photo"])", "[null]", "[[1, 2]]",
                             R"([{"id": "photo", "hash": "true", "thumb": "true"}, true])"}) {
        SCOPED_TRACE(list);
        files.serveHttp("/files/media/find",
                        zvtest::Answer::http(200, std::string(R"({"result": "success", "media": )") + list + "}",
                                             "application/json"));
        // Forgets the previous list's requests, so that each round can expect exactly two: the
        // question and the upload.
        files.clearRecord();
        bool done = false;
        int status = 0;
        core::ErrorPtr error;
        util().uploadFile(asset, "8001", nullptr, [&](int s, const std::optional<Json>&, core::ErrorPtr e) {
            done = true;
            status = s;
            error = std::move(e);
        });
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return done; }, 10.0));
        EXPECT_FALSE(error);
        EXPECT_EQ(status, 200);
        auto uploads = files.requests();
        ASSERT_EQ(uploads.size(), 2u);
        EXPECT_EQ(uploads[1].path, "/files/media/upload");
    }
}

}  // namespace
