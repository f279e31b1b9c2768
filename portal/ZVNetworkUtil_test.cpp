/*
 * Runs ZVNetworkUtil's request calls against a fake portal and checks both ends of the exchange:
 * the request the portal recorded and the ZVNetworkResult handed back. Each test scripts an answer
 * or a handler where it needs one, sends a blocking request, then checks the kind of result before
 * looking inside it. A result is JSON, nothing, or an error with a domain and code, and the tests
 * pin which failure gives which. Settings, login and host are changed before the request they
 * should affect, and a scripted hang is released before the assertions that follow it.
 */
#include "portal/ZVNetworkUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVSoapEnvelope.h"
#include "testing/PortalTestEnvironment.h"

using zvtest::Answer;

namespace {

class DoRequestTest : public ::testing::Test {
protected:
    zvtest::PortalTestEnvironment env;
    // Bound to what env hands out, so it must stay declared after env: members are initialised in
    // declaration order.
    zvtest::FakePortal& portal = env.portal();

    // Builds only the two members a caller supplies; without a second argument the parameters are
    // {} rather than absent. The client fields are left for doRequest to add.
    static core::Json request(const std::string& method, core::Json parameters = core::Json::object()) {
        return core::Json{{"method", method}, {"parameters", std::move(parameters)}};
    }
};

TEST_F(DoRequestTest, EnvelopeCarriesEveryClientFieldAndTheReplyComesBackParsed) {
    // Quotes, a backslash and Chinese must survive both JSON and XML escaping.
    const std::string user = "张三 \"q\" \\ <&>";
    env.logIn(user, "tok-123");
    core::Preferences::shared().setString("user_location_code", "0571");
    core::Json reply = {{"status", "0"}, {"errorMessage", ""}, {"data", {{"name", "频道 <1> & \"x\""}}}};
    portal.answer("getServerTime", Answer::reply(reply));

    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getServerTime", {{"key", "值"}}));

    ASSERT_TRUE(result.isDictionary());
    // Comparing the whole reply also proves the way back: the angle brackets, ampersand and quotes
    // in "name" must return unchanged.
    EXPECT_EQ(*result.json(), reply);
    auto sent = portal.lastRequest("getServerTime");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->binding, "portal");
    EXPECT_EQ(sent->soapOperation, "doRequest");
    EXPECT_EQ(sent->parameters(), (core::Json{{"key", "值"}}));
    EXPECT_EQ(sent->field("user"), user);
    EXPECT_EQ(sent->field("token"), "tok-123");
    EXPECT_EQ(sent->field("location"), "0571");
    EXPECT_EQ(sent->field("serverAddress"), portal.address());
    EXPECT_EQ(sent->field("serialNumber"), UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());
    EXPECT_EQ(sent->field("serialNumber").size(), 32u);
    EXPECT_EQ(sent->field("sessionId"), ZVNetworkUtil::sessionId());
    EXPECT_FALSE(sent->field("sessionId").empty());
    EXPECT_FALSE(sent->field("type").empty());
    EXPECT_FALSE(sent->field("version").empty());
    EXPECT_NE(sent->header("Content-Type").value_or("").find("text/xml"), std::string::npos);
    EXPECT_TRUE(sent->header("SOAPAction"));
    // Compressed replies are welcome (and the fake portal sends them compressed).
    EXPECT_NE(sent->header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(DoRequestTest, NobodyLoggedInSendsEmptyUserAndToken) {
    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getLiveCategoryList"));
    ASSERT_TRUE(result.hasJson());
    auto sent = portal.lastRequest();
    ASSERT_TRUE(sent);
    // Presence is asserted apart from the value, so that a field left out is told apart from one
    // sent empty.
    ASSERT_TRUE(sent->hasField("user"));
    ASSERT_TRUE(sent->hasField("token"));
    EXPECT_EQ(sent->field("user"), "");
    EXPECT_EQ(sent->field("token"), "");
    EXPECT_EQ(sent->field("location"), "");
}

TEST_F(DoRequestTest, ReplyShapesAndFailureKinds) {
    // Json means a parsed reply, None a result with neither JSON nor error, and Error a failure
    // that carries a code.
    enum Want { Json, None, Error };
    struct Case {
        const char* name;
        Answer answer;
        Want want;
        // Read only for Error rows, so the other rows leave it at 0.
        long code = 0;
    };
    // The rows draw the line between the kinds. An object or array counts as JSON whatever its
    // members, while a bare 5 does not. Once the portal has answered over HTTP, a fault, a 404 or
    // an unfollowed redirect gives None; only the connection closed without an answer gives an
    // Error.
    const Case cases[] = {
        {"status as text", Answer::status("1", "失败"), Json},
        {"status as number", Answer::status(0, ""), Json},
        {"null members", Answer::reply({{"status", nullptr}, {"errorMessage", nullptr}, {"data", nullptr}}), Json},
        {"missing members", Answer::reply(core::Json::object()), Json},
        {"data not an object", Answer::ok("just text"), Json},
        {"array reply", Answer::reply(core::Json::array({1, 2})), Json},
        {"non-JSON return", Answer::rawReturn("<html>oops</html>"), None},
        {"empty return", Answer::rawReturn(""), None},
        {"bare number return", Answer::rawReturn("5"), None},
        {"SOAP fault", Answer::soapFault("boom"), None},
        {"HTTP 500", Answer::http(500, "Internal Server Error"), None},
        {"HTTP 404 page", Answer::http(404, "<html/>", "text/html"), None},
        {"redirect", Answer::redirect(302, "http://127.0.0.1:1/elsewhere"), None},
        {"not an envelope", Answer::http(200, "{\"status\":\"0\"}", "application/json"), None},
        {"closed connection", Answer::closeConnection(), Error, core::urlerror::NetworkConnectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.answerOnce("getChannelInfoList", c.answer);
        ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getChannelInfoList"));
        switch (c.want) {
        case Json:
            ASSERT_TRUE(result.hasJson());
            EXPECT_EQ(*result.json(), c.answer.json);
            break;
        case None: EXPECT_TRUE(result.isNone()); break;
        case Error:
            ASSERT_TRUE(result.isError());
            EXPECT_EQ(result.error()->domain, core::kURLErrorDomain);
            EXPECT_EQ(result.error()->code, c.code);
            break;
        }
    }
}

TEST_F(DoRequestTest, AReplyOverItsLimitIsAnErrorAndNotRead) {
    // The filler alone is 5000 characters, over the first limit of 4000 and well under the second
    // of 64000. A run of one letter also compresses to far less than 4000 bytes, so for a
    // compressed reply the limit has to count the unpacked size.
    const core::Json big = {{"status", "0"}, {"data", {{"filler", std::string(5000, 'x')}}}};
    core::settings::set("portal.maxReplyBytes", 4000);
    portal.answerOnce("getServerTime", Answer::reply(big));
    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getServerTime"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error()->code, net::urlcode::DataLengthExceedsMaximum);

    // The same reply under a higher limit must parse, which shows that the size alone caused the
    // error above.
    core::settings::set("portal.maxReplyBytes", 64000);
    portal.answerOnce("getServerTime", Answer::reply(big));
    EXPECT_TRUE(ZVNetworkUtil::doRequest(request("getServerTime")).isDictionary());
}

TEST_F(DoRequestTest, SlowPortalGivesTheTimeOutError) {
    core::settings::set("portal.timeoutSeconds", 0.5);
    portal.answerOnce("getEPGInfoList", Answer::hang());
    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getEPGInfoList"));
    // Released before the assertions because a failing ASSERT returns from the test at once and
    // would skip it.
    portal.releaseHeld();
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error()->code, core::urlerror::TimedOut);
}

TEST_F(DoRequestTest, NoListenerGivesCannotConnect) {
    // A second portal is started only to obtain an address that was really in use; once it stops,
    // nothing listens there. The address is copied first, while the portal is still running.
    zvtest::FakePortal gone;
    ASSERT_TRUE(gone.start());
    std::string address = gone.address();
    gone.stop();
    ZVNetworkHostUtil::setNetworkHost(address);
    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getServerTime"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error()->code, core::urlerror::CannotConnectToHost);
}

TEST_F(DoRequestTest, UnsetAddressFailsWithoutSending) {
    ZVNetworkHostUtil::setNetworkHost("");
    ZVNetworkResult result = ZVNetworkUtil::doRequest(request("getServerTime"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error()->code, core::urlerror::BadURL);
    // The count shows that the bad address was caught before anything went to the portal.
    EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(DoRequestTest, ConcurrentRequestsEachGetTheirOwnReply) {
    // Sends each request's own parameters back as "data", so a reply can be matched to its
    // request; missing parameters come back as null.
    portal.handle("echo",
                  [](const zvtest::RecordedRequest& r) { return Answer::ok(r.parameters().value_or(nullptr)); });
    constexpr int kThreads = 8, kEach = 5;
    std::mutex m;
    int matched = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                core::Json params = {{"thread", t}, {"i", i}};
                ZVNetworkResult r = ZVNetworkUtil::doRequest(request("echo", params));
                // Locked only after the request has returned; taking the lock earlier would run
                // the requests one at a time and test no concurrency.
                std::lock_guard<std::mutex> lock(m);
                // Each thread and i pair is unique, so a reply meant for thread 3 with i 2 cannot
                // match any other request. The total must be 8 * 5 = 40.
                if (r.isDictionary() && (*r.json())["data"] == params) ++matched;
            }
        });
    }
    // Joining first makes it right to read matched without the lock.
    for (auto& th : threads) th.join();
    EXPECT_EQ(matched, kThreads * kEach);
    EXPECT_EQ(portal.requestCount(), static_cast<size_t>(kThreads * kEach));
}

TEST_F(DoRequestTest, SecretsNeverReachTheLog) {
    const std::string token = "SECRET-TOKEN-4711";
    env.logIn("alice", token);
    std::vector<std::string> lines;
    std::mutex m;
    // The sink holds references to lines and m, so it has to be reset before they go out of scope.
    // It locks because log lines may come from more than one thread.
    core::log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(m);
        lines.emplace_back(line);
    });
    core::settings::set("portal.timeoutSeconds", 0.3);
    // Three one-shot answers for the three requests below, one for each failure path that might
    // log request details: a time-out, a SOAP fault and a return that is not JSON.
    portal.answerOnce("login", Answer::hang());
    portal.answerOnce("login", Answer::soapFault("bad"));
    portal.answerOnce("login", Answer::rawReturn("garbage"));
    for (int i = 0; i < 3; ++i) ZVNetworkUtil::doRequest(request("login", {{"password", "pw-secret"}}));
    portal.releaseHeld();
    core::log::resetSink();
    // Without any captured line the loop below would pass without checking anything.
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find("pw-secret"), std::string::npos) << line;
    }
}

TEST_F(DoRequestTest, GroupServiceGetsOnlyUserAndToken) {
    struct Case {
        const char* user;
        const char* token;
        const char* wantUser;
    };
    // The row without a login must come first, since the login made for bob stays in force
    // afterwards. With nobody logged in the user is "freeuser" and the token is empty.
    const Case cases[] = {{nullptr, nullptr, "freeuser"}, {"bob", "t-9", "bob"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantUser);
        if (c.user) env.logIn(c.user, c.token);
        core::Json req = {{"method", "getGroupInfoList"}, {"parameters", {{"a", 1}}}};
        ZVNetworkResult result = ZVNetworkUtil::doRequestForXmpp(req);
        ASSERT_TRUE(result.hasJson());
        auto sent = portal.lastRequest("getGroupInfoList");
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->binding, "sns");
        EXPECT_EQ(sent->path, "/sns/services/SNS4Client");
        // The expected request is the caller's own plus two members. Whole objects are compared,
        // so an extra client field such as sessionId would fail the test.
        core::Json want = req;
        want["user"] = c.wantUser;
        want["token"] = c.token ? c.token : "";
        EXPECT_EQ(sent->request, want);
    }
}

// The client fields follow the request's own members in the order they were
// given; one the caller already set is replaced where it stands. The text
// sent is the request object's own dump, whichever way it was put together.
TEST_F(DoRequestTest, ClientFieldsFollowTheRequestsOwnMembers) {
    env.logIn("alice", "tok");
    const std::vector<std::string> fields = {"type",  "version",   "location",      "user",
                                             "token", "sessionId", "serverAddress", "serialNumber"};
    struct Case {
        const char* name;
        core::Json request;
        std::vector<std::string> ownKeys;  // before the client fields, in order
    } cases[] = {
        {"ordinary", {{"method", "m1"}, {"parameters", {{"a", 1}}}, {"z", "<&>"}}, {"method", "parameters", "z"}},
        {"empty object", core::Json::object(), {}},
        {"not an object", core::Json::array({1, 2}), {}},
        {"names a client field", {{"user", "mallory"}, {"method", "m2"}}, {"user", "method"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record so that lastRequest cannot return the request of the previous row.
        portal.clearRecord();
        // The result is ignored, as some rows have no method and only the text sent matters here.
        ZVNetworkUtil::doRequest(c.request);
        auto sent = portal.lastRequest();
        ASSERT_TRUE(sent);
        std::vector<std::string> keys;
        for (const auto& item : sent->request.items()) keys.push_back(item.key());
        // Client fields the caller already named keep their place and are not added twice. For the
        // last row, want starts as user, method and goes on with type, version, location, token,
        // because user is already there.
        std::vector<std::string> want = c.ownKeys;
        for (const auto& f : fields)
            if (std::find(want.begin(), want.end(), f) == want.end()) want.push_back(f);
        EXPECT_EQ(keys, want);
        // In the last row this shows "mallory" being replaced by the logged-in name.
        EXPECT_EQ(sent->field("user"), "alice");
        // Reads the text from the raw body, since a comparison of parsed objects would not show a
        // difference in spacing or escaping.
        auto text = portal::soap::parse(sent->body, "arg0");
        ASSERT_TRUE(text && text->value);
        EXPECT_EQ(*text->value, core::json::dump(sent->request));
    }
}

// What is worked out once (the serial number, the steady client fields, the
// envelope of the namespace in use) is worked out again when what it comes
// from changes.
TEST_F(DoRequestTest, WhatIsKeptFollowsWhatItComesFrom) {
    // Returns a blank record when nothing was sent, so that the caller's comparison fails instead
    // of dereferencing an empty value. EXPECT is used because ASSERT cannot appear in a lambda
    // that returns a value.
    auto send = [&] {
        portal.clearRecord();
        EXPECT_TRUE(ZVNetworkUtil::doRequest(request("getServerTime")).hasJson());
        auto sent = portal.lastRequest();
        return sent ? *sent : zvtest::RecordedRequest{};
    };
    const std::string first = send().field("serialNumber");
    EXPECT_EQ(first, UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());

    // Works on a copy and changes one fact, so a different serial number can only come from the
    // vendor identifier.
    core::DeviceFacts facts = core::device();
    facts.vendorIdentifier = "ANOTHER-DEVICE";
    core::setDevice(facts);
    const std::string second = send().field("serialNumber");
    EXPECT_NE(second, first);
    EXPECT_EQ(second, UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32());

    // The failover probe names another form of the address.
    portal.clearRecord();
    EXPECT_TRUE(ZVNetworkUtil::doRequestToHost(request("getServerTime"), portal.address() + "/").hasJson());
    ASSERT_TRUE(portal.lastRequest());
    EXPECT_EQ(portal.lastRequest()->field("serverAddress"), portal.address() + "/");
    // An ordinary request straight after the probe must name the configured address again, without
    // the slash.
    EXPECT_EQ(send().field("serverAddress"), portal.address());

    core::settings::set("portal.clientVersion", "9.9");
    EXPECT_EQ(send().field("version"), "9.9");
    // Setting nullptr takes the override away, so the later sends do not run with version 9.9.
    core::settings::set("portal.clientVersion", nullptr);

    core::settings::set("portal.soapNamespace", "urn:elsewhere");
    EXPECT_EQ(send().soapNamespace, "urn:elsewhere");
    core::settings::set("portal.soapNamespace", nullptr);
    // Going back to the default namespace must also rebuild the envelope; one kept from the
    // previous send would still say urn:elsewhere.
    EXPECT_EQ(send().soapNamespace, "urn:zvclient:portal");
}

}  // namespace
