/*
 * Checks how the client's service addresses are chosen, joined and compared, with fake portals
 * from the test environment for the failover. The address in use, the configuration reader and the
 * error probes are static state, so tests set or clear what they depend on before checking. The
 * last test follows the address and network state through to the error kinds of ZVErrorUtil.
 */
#include "portal/ZVNetworkHostUtil.h"

#include <gtest/gtest.h>

#include "foundation/ZVErrorUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "portal/ZVReachabilityUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

class HostUtilTest : public ::testing::Test {
protected:
    zvtest::PortalTestEnvironment env;
};

TEST_F(HostUtilTest, AddressIsEmptyUntilSetAndComparesWithTheDefaultIgnoringTheTrailingSlash) {
    ZVNetworkHostUtil::resetForTests();
    EXPECT_EQ(ZVNetworkHostUtil::networkHost(), "");
    EXPECT_FALSE(ZVNetworkHostUtil::isDefaultNetworkHost());
    core::settings::set("portal.defaultAddress", "http://10.0.0.1:8080/portal/");
    // The path is part of the comparison: the same host and port without "/portal" is a different
    // address, while only the closing slash may differ.
    const std::pair<const char*, bool> cases[] = {
        {"http://10.0.0.1:8080/portal/", true},
        {"http://10.0.0.1:8080/portal", true},
        {"http://10.0.0.1:8080/", false},
        {"http://10.0.0.2:8080/portal/", false},
    };
    for (const auto& [address, isDefault] : cases) {
        SCOPED_TRACE(address);
        ZVNetworkHostUtil::setNetworkHost(address);
        EXPECT_EQ(ZVNetworkHostUtil::networkHost(), address);
        EXPECT_EQ(ZVNetworkHostUtil::isDefaultNetworkHost(), isDefault);
    }
}

TEST_F(HostUtilTest, EndpointJoinsTheAddressAndThePathWithOneSlash) {
    core::settings::set("portal.endpointPath", "/services/Portal4Client");
    EXPECT_EQ(ZVNetworkHostUtil::portalEndpointFor("http://h:1/"), "http://h:1/services/Portal4Client");
    EXPECT_EQ(ZVNetworkHostUtil::portalEndpointFor("http://h:1"), "http://h:1/services/Portal4Client");
    EXPECT_EQ(ZVNetworkHostUtil::portalEndpointFor(""), "");
}

// Three candidates cover the outcomes in order: nobody listening, an answer that is not JSON, and
// a proper answer. Only the last may be chosen.
TEST_F(HostUtilTest, FailoverTakesTheFirstCandidateThatAnswers) {
    // Starting and stopping a portal yields a well-formed address where nothing answers any more.
    zvtest::FakePortal dead;
    ASSERT_TRUE(dead.start());
    std::string deadAddress = dead.address();
    dead.stop();
    zvtest::FakePortal second;
    ASSERT_TRUE(second.start());
    second.answer("getServerTime", zvtest::Answer::ok("20260101120000"));
    env.portal().answer("getServerTime", zvtest::Answer::rawReturn("not json"));
    // A recognisable address is set first, so that a successful failover visibly replaces it and a
    // failed one visibly leaves it alone.
    ZVNetworkHostUtil::setNetworkHost("http://unchanged/");

    core::Json probe = {{"method", "getServerTime"}};
    EXPECT_EQ(ZVNetworkHostUtil::selectNetworkHost({deadAddress, env.portal().address(), second.address()}, probe),
              second.address());
    EXPECT_EQ(ZVNetworkHostUtil::networkHost(), second.address());
    auto sent = second.lastRequest("getServerTime");
    ASSERT_TRUE(sent);
    // The probe names the candidate being tried as its server address, not the address in use,
    // which is still the unchanged one at that moment.
    EXPECT_EQ(sent->field("serverAddress"), second.address());

    ZVNetworkHostUtil::setNetworkHost("http://unchanged/");
    EXPECT_EQ(ZVNetworkHostUtil::selectNetworkHost({deadAddress}, probe), "");
    EXPECT_EQ(ZVNetworkHostUtil::networkHost(), "http://unchanged/");
}

TEST_F(HostUtilTest, GroupAndXmppHostsPreferTheStoredAddressOverTheConfiguration) {
    std::map<std::string, std::string> config = {{"201", "http://sns.example:9/"}, {"202", "xmpp.example"}};
    // The reader captures the map by reference, so the edits to config further down take effect
    // without installing it again.
    ZVNetworkHostUtil::setConfigurationLookup([&](const std::string& key) -> std::optional<std::string> {
        auto it = config.find(key);
        if (it == config.end()) return std::nullopt;
        return it->second;
    });
    auto& prefs = core::Preferences::shared();
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "http://sns.example:9/services/SNS4Client");
    EXPECT_EQ(ZVNetworkHostUtil::getXMPPServerHost(), "xmpp.example");
    // A stored empty text counts as no preference, so the configuration entry is still used.
    prefs.setString("sns_server", "");
    prefs.setString("xmpp_server", "");
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "http://sns.example:9/services/SNS4Client");
    // The stored address already carries the service path and comes back as it is, without a
    // second one appended.
    prefs.setString("sns_server", "http://mine/services/SNS4Client");
    prefs.setString("xmpp_server", "xmpp.mine");
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "http://mine/services/SNS4Client");
    EXPECT_EQ(ZVNetworkHostUtil::getXMPPServerHost(), "xmpp.mine");
    prefs.removeObjectForKey("sns_server");
    prefs.removeObjectForKey("xmpp_server");
    // The entry now lacks its closing slash, yet the result equals the one with it.
    config["201"] = "http://sns.example:9";
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "http://sns.example:9/services/SNS4Client");
    config.clear();
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "");
    EXPECT_EQ(ZVNetworkHostUtil::getXMPPServerHost(), "");
}

TEST_F(HostUtilTest, WithoutAnInstalledReaderTheStoredConfigurationIsRead) {
    // A null reader switches back to the stored "config" dictionary, where "202" is a number, to
    // show that it is returned as text.
    ZVNetworkHostUtil::setConfigurationLookup(nullptr);
    core::Preferences::shared().setDictionary("config", {{"201", "http://cfg/"}, {"202", 5222}});
    EXPECT_EQ(ZVNetworkHostUtil::getSNSServerHost(), "http://cfg/services/SNS4Client");
    EXPECT_EQ(ZVNetworkHostUtil::getXMPPServerHost(), "5222");
}

// The same two errors are classified under different conditions, so a changed result can only come
// from the probes.
TEST_F(HostUtilTest, ErrorKindsFollowTheAddressInUseAndTheNetworkState) {
    ZVNetworkHostUtil::installErrorSeams();
    auto timedOut = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::TimedOut);
    auto refused = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::CannotConnectToHost);

    // A timeout has its own kind when the address in use is the default portal; any other address
    // gives the plain one.
    ZVNetworkHostUtil::setNetworkHost(ZVNetworkHostUtil::defaultNetworkHost());
    EXPECT_EQ(ZVErrorUtil::handleNSError(timedOut), ZVErrorUtil::TimedOutOnDefaultPortal);
    ZVNetworkHostUtil::setNetworkHost("http://127.0.0.1:1/other/");
    EXPECT_EQ(ZVErrorUtil::handleNSError(timedOut), ZVErrorUtil::TimedOut);

    // Override 0 stands for no network and 2 for a reachable one; a refused connection is
    // classified as offline or online accordingly.
    net::Reachability::shared().setStatusOverride(0);
    ZVReachabilityUtil::resetForTests();
    EXPECT_EQ(ZVErrorUtil::handleNSError(refused), ZVErrorUtil::CannotConnectOffline);
    net::Reachability::shared().setStatusOverride(2);
    EXPECT_EQ(ZVErrorUtil::handleNSError(refused), ZVErrorUtil::CannotConnectOnline);

    // The override and the probes outlive the fixture, so they are taken back here to keep later
    // tests independent of this one.
    net::Reachability::shared().resetForTests();
    ZVReachabilityUtil::resetForTests();
    ZVErrorUtil::setPortalHostProbe(nullptr);
    ZVErrorUtil::setReachabilityProbe(nullptr);
}

}  // namespace
