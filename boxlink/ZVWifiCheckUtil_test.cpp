/*
 * Checks the order of the matched list and the choice of the network's name. The fixture feeds the
 * singleton from a string, so a test changes network by assigning ssid and leaves Wi-Fi by
 * clearing it. The second test removes that source and drives the real lookup through faked
 * interfaces, Wi-Fi links and settings.
 */
#include "boxlink/ZVWifiCheckUtil.h"

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"

namespace {

using core::Json;

class WifiTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::files::setHome(core::files::makeTempDir("boxwifi"));
        core::Preferences::shared().resetForTests();
        core::settings::reset();
        ZVWifiCheckUtil::resetForTests();
        wifi().setInfoSource([this]() -> std::optional<Json> {
            if (ssid.empty()) return std::nullopt;
            return Json{{"SSID", ssid}, {"BSSID", "AA:BB"}};
        });
    }
    // The source installed in SetUp() captures this fixture, while the singleton is static and
    // would outlive it, so it is dropped here.
    void TearDown() override { ZVWifiCheckUtil::resetForTests(); }
    ZVWifiCheckUtil& wifi() { return ZVWifiCheckUtil::sharedSingleton(); }
    std::string ssid;
};

TEST_F(WifiTest, MatchedNetworksKeepTheMostRecentFirstAndOnce) {
    EXPECT_FALSE(wifi().getCurrentWifiSSID());
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect());
    wifi().saveCurrentWifiAsDefaultSelect();
    EXPECT_TRUE(wifi().isNoDefaultWifi()) << "nothing to save without a network";

    ssid = "home";
    EXPECT_EQ(wifi().getCurrentWifiMAC(), "AA:BB");
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect());
    wifi().saveCurrentWifiAsDefaultSelect();
    // The second save must leave the list as it was, since the name already in it is skipped when
    // the list is rebuilt.
    wifi().saveCurrentWifiAsDefaultSelect();
    EXPECT_EQ(wifi().getMatchedWifiSSIDList(), Json::array({"home"}));
    EXPECT_TRUE(wifi().currentWifiIsDefaultSelect());

    ssid = "office";
    // This check also replaces the remembered "home" with "office"; without it the save below
    // would store "home" again.
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect());
    wifi().saveCurrentWifiAsDefaultSelect();
    EXPECT_EQ(wifi().getMatchedWifiSSIDList(), Json::array({"office", "home"}));
    ssid = "home";
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect()) << "listed, but not first";
}

TEST_F(WifiTest, TheNetworksNameIsTheWifisOrTheWiredHomeNetworksNeverAnInterfaces) {
    // A null source leaves the std::function empty, which makes fetchSSIDInfo() fall back to the
    // platform's lookup.
    wifi().setInfoSource(nullptr);
    auto& reach = net::Reachability::shared();
    net::InterfaceAddress wlan, eth;
    wlan.name = "wlan0", wlan.address = "192.168.1.5", wlan.up = wlan.running = true;
    eth.name = "eth0", eth.address = "10.0.0.2", eth.up = eth.running = true;
    struct Case {
        const char* what;
        net::InterfaceAddress link;
        std::vector<net::WifiLink> wifi;
        const char* wiredHome;
        const char* ssidSetting;
        std::optional<std::string> ssid;
    } cases[] = {
        {"associated Wi-Fi", wlan, {{"wlan0", "HomeNet"}}, "", "", "HomeNet"},
        {"wired", eth, {}, "", "", std::nullopt},
        {"wired, a network name set", eth, {}, "", "lab", std::nullopt},
        {"wired, named the home network", eth, {}, "lan", "", "lan"},
        {"Wi-Fi, not associated", wlan, {{"wlan0", ""}}, "", "lab", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a reset, so no interface, Wi-Fi link or override carries over from
        // the one before.
        reach.resetForTests();
        reach.setInterfaceSource([link = c.link] { return std::vector<net::InterfaceAddress>{link}; });
        reach.setWifiSource([wifi = c.wifi] { return wifi; });
        core::settings::set(net::Reachability::kWiredHomeNetworkSetting, c.wiredHome);
        core::settings::set(ZVWifiCheckUtil::kSSIDSetting, c.ssidSetting);
        EXPECT_EQ(wifi().getCurrentWifiSSID(), c.ssid);
    }
    // A network the platform cannot name takes the setting's name.
    reach.setStatusOverride(net::Reachability::ReachableViaWiFi);
    // The last case left the setting at "lab" and gave no name. Only the forced Wi-Fi status
    // differs now, and it turns nullopt into "lab".
    EXPECT_EQ(wifi().getCurrentWifiSSID(), "lab");
    // Reachability is shared by the whole process and TearDown() does not reset it, so the
    // override is removed here.
    reach.resetForTests();
}

}  // namespace
