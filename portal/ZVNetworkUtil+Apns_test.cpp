/*
 * Runs the two push-service calls against a fake portal and checks what goes out and what comes
 * back. Each test hands over a completion that fills an Outcome, then turns the main run loop
 * until it is filled, since the answer arrives through the main queue. The cases cover a JSON
 * reply, three kinds of failure and a missing service address.
 */
#include "portal/ZVNetworkUtil+Apns.h"

#include <gtest/gtest.h>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"
#include "portal/ZVNetworkHostUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using zvtest::Answer;

class PushServiceTest : public ::testing::Test {
protected:
    zvtest::PortalTestEnvironment env;
    // Bound to env's portal, so it must stay declared after env: members are initialised in
    // declaration order.
    zvtest::FakePortal& portal = env.portal();

    struct Outcome {
        // Kept apart from reply and error, since an answer that is not JSON leaves both of those
        // empty.
        bool called = false;
        bool onMain = false;
        std::optional<core::Json> reply;
        core::ErrorPtr error;
    };

    // Captures out by reference, so the Outcome must live until the completion has run.
    ZVNetworkUtil_Apns::Completion recordInto(Outcome& out) {
        return [&out](std::optional<core::Json> reply, core::ErrorPtr error) {
            out.called = true;
            out.onMain = core::dispatch::isMainThread();
            out.reply = std::move(reply);
            out.error = std::move(error);
        };
    }
    void waitFor(const Outcome& out) {
        ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return out.called; }, 10));
    }
};

TEST_F(PushServiceTest, PostsJsonToEachPathAndAnswersOnTheMainQueue) {
    struct Case {
        const char* path;
        void (*op)(const core::Json&, ZVNetworkUtil_Apns::Completion);
        core::Json params;
    };
    const Case cases[] = {
        {"/push/httpservice/terminal/insert",
         &ZVNetworkUtil_Apns::deviceTokenRegister,
         {{"deviceToken", "abc"}, {"serialNumber", "s"}}},
        {"/push/httpservice/push/getPushResource", &ZVNetworkUtil_Apns::getPushResource, {{"resourceId", "r-1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        portal.serveHttp(c.path, Answer::http(200, R"({"code":"0","名":"值"})", "application/json"));
        Outcome out;
        c.op(c.params, recordInto(out));
        // The completion can't have run yet: it comes through the main queue, which is not turned
        // until waitFor.
        EXPECT_FALSE(out.called);  // returns at once
        waitFor(out);
        EXPECT_TRUE(out.onMain);
        EXPECT_FALSE(out.error);
        ASSERT_TRUE(out.reply);
        EXPECT_EQ((*out.reply)["名"], "值");
        auto sent = portal.lastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->binding, "push");
        EXPECT_EQ(sent->httpMethod, "POST");
        EXPECT_EQ(sent->request, c.params);
        EXPECT_NE(sent->header("Content-Type").value_or("").find("application/json"), std::string::npos);
    }
}

TEST_F(PushServiceTest, FailuresGiveNoReply) {
    struct Case {
        const char* name;
        Answer answer;
        bool wantError;
    };
    // An HTTP error status counts as an error here, while a 200 whose body is not JSON gives
    // neither reply nor error.
    const Case cases[] = {
        {"dropped", Answer::closeConnection(), true},
        {"HTTP 503", Answer::http(503, "busy"), true},
        {"not JSON", Answer::http(200, "<html/>", "text/html"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.serveHttp("/push/httpservice/push/getPushResource", c.answer);
        Outcome out;
        ZVNetworkUtil_Apns::getPushResource({{"resourceId", "1"}}, recordInto(out));
        waitFor(out);
        EXPECT_FALSE(out.reply);
        EXPECT_EQ(static_cast<bool>(out.error), c.wantError);
    }
}

TEST_F(PushServiceTest, UnknownPushAddressFailsWithoutSending) {
    // With no configuration entry there is no address to post to; the error still arrives through
    // the completion.
    ZVNetworkHostUtil::setConfigurationLookup([](const std::string&) { return std::nullopt; });
    Outcome out;
    ZVNetworkUtil_Apns::deviceTokenRegister({{"deviceToken", "x"}}, recordInto(out));
    waitFor(out);
    EXPECT_FALSE(out.reply);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, core::urlerror::BadURL);
    EXPECT_EQ(portal.requestCount(), 0u);
}

}  // namespace
