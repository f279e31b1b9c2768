// Push registration and resources against the fake push endpoints on loopback.
#include "home/ZVApnsUtil.h"

#include <gtest/gtest.h>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

constexpr const char* kInsert = "/push/httpservice/terminal/insert";
constexpr const char* kResource = "/push/httpservice/push/getPushResource";

// Each test gets a fresh environment. The helpers run the main loop until the completion has
// arrived, so the tests can treat the asynchronous calls as ordinary functions that return a
// result.
class ApnsUtilTest : public ::testing::Test {
protected:
    void SetUp() override { env_ = std::make_unique<zvtest::PortalTestEnvironment>(); }
    void TearDown() override { env_.reset(); }
    zvtest::FakePortal& portal() { return env_->portal(); }
    static ZVApnsUtil& util() { return ZVApnsUtil::sharedSingleton(); }

    // What the completion delivered. calls is counted so that a completion run twice shows up as a
    // failure instead of just overwriting the first result.
    struct Registered {
        int calls = 0;
        bool success = false;
        std::optional<std::string> message;
    };
    // The lambda writes into a local through a reference, so the helper has to wait for the
    // completion before it returns.
    Registered registerToken(const std::optional<std::string>& user, const std::optional<std::string>& token,
                             const std::string& caCard = "") {
        Registered out;
        util().deviceTokenRegister(user, token, caCard, [&out](bool ok, std::optional<std::string> message) {
            ++out.calls;
            out.success = ok;
            out.message = std::move(message);
        });
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return out.calls > 0; }, 10));
        // Runs whatever is still queued after the first call; a second completion would raise
        // calls to 2 here and break the tests that expect exactly 1.
        core::RunLoop::main().runUntilIdle();
        return out;
    }
    struct Looked {
        int calls = 0;
        ZVResourceUtilPtr resource;
        std::optional<std::string> message;
    };
    // Works like registerToken, with the same wait and the same drain for a repeated completion.
    Looked lookUp(const std::optional<std::string>& id) {
        Looked out;
        util().getPushResource(id, [&out](ZVResourceUtilPtr r, std::optional<std::string> message) {
            ++out.calls;
            out.resource = std::move(r);
            out.message = std::move(message);
        });
        EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return out.calls > 0; }, 10));
        core::RunLoop::main().runUntilIdle();
        return out;
    }
    // Counts recorded requests by path alone, whatever their method, up to the last clearRecord.
    size_t posts(const char* path) {
        size_t n = 0;
        for (const auto& r : portal().requests())
            if (r.path == path) ++n;
        return n;
    }
    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
};

// Returns the keys in iteration order without sorting, so comparing them with a list checks the
// order as well as the names.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

TEST_F(ApnsUtilTest, RegistrationBodyInOrder) {
    portal().serveHttp(kInsert, Answer::http(200, R"({"retCode": "0000"})", "application/json"));
    // The sample has an empty part, "county=", which must be sent as an empty text, and a "gps"
    // part, which must replace the whole location text stored under that key.
    core::Preferences::shared().setString(
        "currentLocation", "gps=120.1,30.2&province=浙江&city=杭州&county=&latitude=30.2&longitude=120.1");
    auto out = registerToken("alice", "abc123", "CA-9");
    EXPECT_TRUE(out.success);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.message, std::nullopt);
    auto sent = portal().lastRequest()->request;
    std::vector<std::string> keys = keysOf(sent);
    // appIp only when the device has an address; every other optional key has its source here.
    keys.erase(std::remove(keys.begin(), keys.end(), "appIp"), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"userName", "deviceToken", "appType", "deviceId", "serial", "gps",
                                              "province", "city", "county", "latitude", "longitude", "caCard"}));
    EXPECT_EQ(sent["userName"], "alice");
    // The expected value comes from the same function, so this only proves that the scrambled
    // token is sent and not the plain one. The scrambling itself is checked against fixed values
    // in ScramblerRoundTripAndEscapes.
    EXPECT_EQ(sent["deviceToken"], *ZVApnsUtil::getPassword("abc123"));
    // "3" is the value for a device that is not a pad, so this relies on the environment reporting
    // such a device.
    EXPECT_EQ(sent["appType"], "3");
    EXPECT_EQ(sent["deviceId"], zvtest::PortalTestEnvironment::kVendorIdentifier);
    // Only the value of the "gps" part is left, not the full preference text.
    EXPECT_EQ(sent["gps"], "120.1,30.2");
    EXPECT_EQ(sent["province"], "浙江");
    EXPECT_EQ(sent["county"], "");
    EXPECT_EQ(sent["caCard"], "CA-9");

    // No location and no card: those keys are absent.
    core::Preferences::shared().removeObjectForKey("currentLocation");
    registerToken("freeuser", "abc");
    sent = portal().lastRequest()->request;
    EXPECT_FALSE(sent.contains("gps"));
    EXPECT_FALSE(sent.contains("caCard"));
    EXPECT_FALSE(sent.contains("province"));
}

// Covers the refusals that happen before any request: each must complete once, without success and
// without a message.
TEST_F(ApnsUtilTest, RefusedBeforeSending) {
    // The endpoint would answer with success if it were reached, so a failure below can only come
    // from the local checks.
    portal().serveHttp(kInsert, Answer::http(200, R"({"retCode": "0000"})", "application/json"));
    struct Case {
        const char* name;
        std::optional<std::string> user, token;
        const char* location;
        const char* key;  // nullptr: the default
    };
    // The last key is 34 bytes long, "\x01" plus 33 digits, so its length passes and only the
    // printable check can refuse it. The literal is split because a hex escape would otherwise
    // swallow the digits that follow it.
    const Case cases[] = {
        {"empty token", "u", "", nullptr, nullptr},
        {"no token", "u", std::nullopt, nullptr, nullptr},
        {"empty user", "", "t", nullptr, nullptr},
        {"location part without =", "u", "t", "gps=1&province", nullptr},
        {"key too short", "u", "t", nullptr, "short"},
        {"key not printable", "u", "t", nullptr,
         "\x01"
         "234567890123456789012345678901234"},
    };
    for (const auto& c : cases) {
        // The location and the key are set or cleared in every round, so a case does not inherit
        // them from the one before.
        if (c.location) core::Preferences::shared().setString("currentLocation", c.location);
        else core::Preferences::shared().removeObjectForKey("currentLocation");
        core::settings::set(ZVApnsUtil::kScrambleKeySetting, c.key ? Json(c.key) : Json());
        auto out = registerToken(c.user, c.token);
        EXPECT_EQ(out.calls, 1) << c.name;
        EXPECT_FALSE(out.success) << c.name;
        EXPECT_EQ(out.message, std::nullopt) << c.name;
        // The record is not cleared between rounds, so zero here also confirms that the earlier
        // cases sent nothing.
        EXPECT_EQ(posts(kInsert), 0u) << c.name;
    }
}

// Separates a refusal by the service, which carries a message, from an answer that cannot be used,
// which carries none.
TEST_F(ApnsUtilTest, RegistrationReplies) {
    struct Case {
        const char* name;
        Answer answer;
        bool success;
        std::optional<std::string> message;
    };
    // A retMsg next to "0000" is dropped. The numeric code 0 is not the text "0000", so it fails
    // with the fallback text. An empty object, an array, HTML and a 500 all give failure without a
    // message.
    const Case cases[] = {
        {"0000", Answer::http(200, R"({"retCode": "0000", "retMsg": "ok"})", "application/json"), true, std::nullopt},
        {"other code with message", Answer::http(200, R"({"retCode": "0001", "retMsg": "重复"})", "application/json"),
         false, "重复"},
        {"other code without message", Answer::http(200, R"({"retCode": "9"})", "application/json"), false, "失败"},
        {"code as a number", Answer::http(200, R"({"retCode": 0})", "application/json"), false, "失败"},
        {"empty dictionary", Answer::http(200, "{}", "application/json"), false, std::nullopt},
        {"array", Answer::http(200, "[1]", "application/json"), false, std::nullopt},
        {"no JSON", Answer::http(200, "<html>", "text/html"), false, std::nullopt},
        {"500", Answer::http(500, "", "text/plain"), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Sets the answer for the same path again in each round, before the request is made.
        portal().serveHttp(kInsert, c.answer);
        auto out = registerToken("u", "t");
        EXPECT_EQ(out.calls, 1) << c.name;
        EXPECT_EQ(out.success, c.success) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
    }
}

TEST_F(ApnsUtilTest, ScramblerRoundTripAndEscapes) {
    // No key has been set in this test yet, so this is expected to be the default one.
    const std::string key = *ZVApnsUtil::scrambleKey();
    ASSERT_EQ(key.size(), 34u);
    // 64 characters against a key of 34, so the key wraps: characters 34 to 63 use key characters
    // 0 to 29 again.
    const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_EQ(ZVApnsUtil::scramble(ZVApnsUtil::scramble(token, key), key), token);
    // Each output character is escaped unless it is A-Z a-z 0-9 - . _
    const std::string escaped = *ZVApnsUtil::getPassword(token);
    // "%" is accepted as well because it starts each escape.
    for (char c : escaped)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '-' || c == '.' || c == '_')
            << escaped;
    // A token character equal to its key character gives NUL, sent as "%00".
    EXPECT_EQ(ZVApnsUtil::getPassword(std::string(1, key[0])), "%00");
    // A key of our own: a known value.
    core::settings::set(ZVApnsUtil::kScrambleKeySetting, std::string(34, 'A'));
    // 'a' ^ 'A' = 0x20 (blank), '~' ^ 'A' = '?', 'B' ^ 'A' = 0x03
    EXPECT_EQ(ZVApnsUtil::getPassword("a~B"), "%20%3F%03");
    // A null value removes the test key, so later reads fall back to the default.
    core::settings::set(ZVApnsUtil::kScrambleKeySetting, Json());
}

TEST_F(ApnsUtilTest, ResourceTypes) {
    struct Case {
        const char* content;
        long long type;  // -1: no resource
    };
    // Type 7 and a missing type both give 6, kOther. The text "2" is read as the number 2. An
    // array or an object as type gives no resource at all.
    const Case cases[] = {
        {R"({"type": 1, "pid": "p", "aid": "a"})", 1},
        {R"({"type": "2"})", 2},
        {R"({"type": 3, "lfType": "x", "lfid": "y", "templateId": "t", "templateUrl": "u"})", 3},
        {R"({"type": 4})", 4},
        {R"({"type": 5, "noticeId": "n", "ip": "1.2.3.4"})", 5},
        {R"({"type": 7})", 6},
        {R"({"pid": "p"})", 6},
        {R"({"type": [1]})", -1},
        {R"({"type": {"a": 1}})", -1},
    };
    for (const auto& c : cases) {
        auto resource = ZVApnsUtil::toresourceUtil(Json::parse(c.content));
        EXPECT_EQ(resource ? resource->resourceType : -1, c.type) << c.content;
    }
    // The rows are picked by position, here and below, so a row inserted into the table shifts
    // these indexes.
    auto vod = ZVApnsUtil::toresourceUtil(Json::parse(cases[0].content));
    EXPECT_EQ(vod->vodInfo->pid, "p");
    EXPECT_EQ(vod->vodInfo->aid, "a");
    auto life = ZVApnsUtil::toresourceUtil(Json::parse(cases[2].content));
    EXPECT_EQ(life->lifeInfo->templateUrl, "u");
    auto notice = ZVApnsUtil::toresourceUtil(Json::parse(cases[4].content));
    EXPECT_EQ(notice->noticeInfo->noticeId, "n");
    EXPECT_EQ(notice->noticeInfo->ip, "1.2.3.4");
    // Type 7 yields a resource, but no record is attached to it.
    EXPECT_FALSE(ZVApnsUtil::toresourceUtil(Json::parse(cases[5].content))->noticeInfo);
}

// Checks both outcomes of a lookup over the fake endpoint, then the body that was sent and the
// refusal of an empty id.
TEST_F(ApnsUtilTest, ResourceLookup) {
    struct Case {
        const char* name;
        Answer answer;
        long long type;
        std::optional<std::string> message;
    };
    // "no code" does carry a valid content, which must be ignored because retCode decides first.
    // Empty or non-object content after "0000" gives no resource and no message, the same outcome
    // as the 404.
    const Case cases[] = {
        {"found",
         Answer::http(200, R"({"retCode": "0000", "content": {"type": 5, "noticeId": "n"}})", "application/json"), 5,
         std::nullopt},
        {"empty content", Answer::http(200, R"({"retCode": "0000", "content": {}})", "application/json"), -1,
         std::nullopt},
        {"content not an object", Answer::http(200, R"({"retCode": "0000", "content": "x"})", "application/json"), -1,
         std::nullopt},
        {"other code", Answer::http(200, R"({"retCode": "1", "retMsg": "无"})", "application/json"), -1, "无"},
        {"no code", Answer::http(200, R"({"content": {"type": 1}})", "application/json"), -1, "失败"},
        {"404", Answer::http(404, "", "text/plain"), -1, std::nullopt},
    };
    for (const auto& c : cases) {
        portal().serveHttp(kResource, c.answer);
        auto out = lookUp("r-1");
        EXPECT_EQ(out.calls, 1) << c.name;
        // -1 stands for a null resource, so one column covers both outcomes.
        EXPECT_EQ(out.resource ? out.resource->resourceType : -1, c.type) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
    }
    // Compares the whole body, so an additional key would fail the test too.
    EXPECT_EQ(portal().lastRequest()->request, Json({{"resourceId", "r-1"}}));
    // Without this the requests of the loop above would still be counted by posts below.
    portal().clearRecord();
    auto none = lookUp("");
    EXPECT_FALSE(none.resource);
    EXPECT_EQ(posts(kResource), 0u);
}

}  // namespace
