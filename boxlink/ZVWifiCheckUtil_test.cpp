#include "boxlink/ZVWifiCheckUtil.h"

#include <gtest/gtest.h>

#include "platform/core/FileLocations.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"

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
    wifi().saveCurrentWifiAsDefaultSelect();
    EXPECT_EQ(wifi().getMatchedWifiSSIDList(), Json::array({"home"}));
    EXPECT_TRUE(wifi().currentWifiIsDefaultSelect());

    ssid = "office";
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect());
    wifi().saveCurrentWifiAsDefaultSelect();
    EXPECT_EQ(wifi().getMatchedWifiSSIDList(), Json::array({"office", "home"}));
    ssid = "home";
    EXPECT_FALSE(wifi().currentWifiIsDefaultSelect()) << "listed, but not first";
}

TEST_F(WifiTest, ANetworkNameCanComeFromTheSettings) {
    wifi().setInfoSource(nullptr);
    core::settings::set(ZVWifiCheckUtil::kSSIDSetting, "lab");
    EXPECT_EQ(wifi().getCurrentWifiSSID(), "lab");
}

}  // namespace
