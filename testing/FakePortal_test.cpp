/*
 * Drives the scripted portal through the client's own code over loopback: SOAP calls go through
 * ZVNetworkUtil::doRequest, plain fetches through HttpClient. A test first scripts its answers,
 * then sends requests and checks what the client made of the replies, in places also what the
 * portal recorded or still holds. A reply that is a SOAP fault reaches the caller as a result
 * whose isNone() is true.
 */
#include "testing/FakePortal.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/FileLocations.h"
#include "platform/core/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVSoapEnvelope.h"
#include "testing/PortalTestEnvironment.h"

namespace {

class FakePortalTest : public ::testing::Test {
protected:
    zvtest::PortalTestEnvironment env;
    // Bound from env, so env must stay declared first: members are built in declaration order.
    zvtest::FakePortal& portal = env.portal();

    net::HttpResponse get(const std::string& path) {
        net::HttpRequest r;
        r.url = "http://127.0.0.1:" + std::to_string(portal.port()) + path;
        return net::HttpClient::perform(r);
    }
};

TEST_F(FakePortalTest, OnceAnswersGoFirstThenTheStandingScript) {
    portal.answer("m", zvtest::Answer::ok("standing"));
    portal.answerOnce("m", zvtest::Answer::ok("first"));
    core::Json req = {{"method", "m"}};
    EXPECT_EQ((*ZVNetworkUtil::doRequest(req).json())["data"], "first");
    EXPECT_EQ((*ZVNetworkUtil::doRequest(req).json())["data"], "standing");
    EXPECT_EQ((*ZVNetworkUtil::doRequest(req).json())["data"], "standing");
    EXPECT_EQ(portal.requestsFor("m").size(), 3u);
}

TEST_F(FakePortalTest, AnswersFromAFolderOfFixtures) {
    std::string dir = core::files::makeTempDir("zv-fixtures");
    core::files::writeFileAtomic(dir + "/getToken.json", R"({"status":"0","data":{"token":"t"}})");
    core::files::writeFileAtomic(dir + "/broken.json", "{not json");
    // The broken file counts as well; its bad content only shows as a fault when that method is
    // requested.
    EXPECT_EQ(portal.answerFromFolder(dir), 2u);
    EXPECT_EQ((*ZVNetworkUtil::doRequest({{"method", "getToken"}}).json())["data"]["token"], "t");
    EXPECT_TRUE(ZVNetworkUtil::doRequest({{"method", "broken"}}).isNone());
    core::files::removeFile(dir);
}

TEST_F(FakePortalTest, RefusesOtherOperationsAndNamespacesAsASoapStackWould) {
    // Each pair is wrong in one part only, so a server checking just the operation or just the
    // namespace fails one of the rounds.
    for (auto [operation, ns] : {std::pair{"doSomethingElse", "urn:zvclient:portal"}, {"doRequest", "urn:other"}}) {
        SCOPED_TRACE(operation);
        net::HttpRequest r;
        r.method = "POST";
        r.url = portal.address() + "services/Portal4Client";
        r.body = portal::soap::buildCall(operation, ns, "arg0", R"({"method":"x"})");
        net::HttpResponse res = net::HttpClient::perform(r);
        EXPECT_EQ(res.status, 500);
        // Status 500 alone is not enough: the refusal must still be an envelope that parses and is
        // marked as a fault.
        auto m = portal::soap::parse(res.body, "return");
        ASSERT_TRUE(m);
        EXPECT_TRUE(m->fault);
    }
}

TEST_F(FakePortalTest, RedirectChainEndsAtTheFinalFixture) {
    // The last path carries a query, which the redirect has to hand on unchanged even though
    // fixtures are matched by path alone.
    portal.redirectChain({"/probe", "/hop", "/auth?apip=10.0.0.9&apmac=aa"},
                         zvtest::FakePortal::keyValueText({{"result", "0"}, {"acl", "15"}}));
    std::vector<std::string> seen;
    net::HttpRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(portal.port()) + "/probe";
    r.onRedirect = [&](const std::string& url) {
        seen.push_back(url);
        return true;
    };
    net::HttpResponse res = net::HttpClient::perform(r);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "result=0\nacl=15\n");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen.back().find("apmac=aa"), std::string::npos);
}

TEST_F(FakePortalTest, HeldRequestsAreCountedAndReleased) {
    portal.answerOnce("slow", zvtest::Answer::hang());
    ZVNetworkResult result;
    // doRequest blocks until it is answered, so it runs on its own thread; result is read only
    // after the join.
    std::thread t([&] { result = ZVNetworkUtil::doRequest({{"method", "slow"}}); });
    EXPECT_TRUE(core::RunLoop::main().runUntil([&] { return portal.heldCount() == 1; }, 10));
    portal.releaseHeld();
    t.join();
    EXPECT_TRUE(result.isNone());  // released as a fault
    EXPECT_EQ(portal.heldCount(), 0u);
}

}  // namespace
