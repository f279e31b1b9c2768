#pragma once
// Which Wi-Fi the phone is on, and the Wi-Fi networks on which a box was
// matched (most recent first). Without a network name the box link does not
// broadcast a discovery.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"

class ZVWifiCheckUtil {
public:
    // The network's name while on Wi-Fi where the platform offers none (it
    // reads the associated network's name, or the wired home network's).
    static constexpr const char* kSSIDSetting = "boxlink.wifiSSID";
    static constexpr const char* kMatchedListKey = "arr_wifi_can_use";

    using InfoSource = std::function<std::optional<core::Json>()>;

    static ZVWifiCheckUtil& sharedSingleton();
    static void resetForTests();

    // {"SSID", "BSSID"} of the current network, or nullopt.
    std::optional<core::Json> fetchSSIDInfo() const;
    std::optional<std::string> getCurrentWifiSSID() const;
    std::optional<std::string> getCurrentWifiMAC() const;
    core::Json getMatchedWifiSSIDList() const;
    void saveMatchedWifiSSIDList(const core::Json& list);
    bool currentWifiIsDefaultSelect();
    void saveCurrentWifiAsDefaultSelect();
    bool isNoDefaultWifi() const;

    const std::optional<std::string>& curWifiSSID() const { return curWifiSSID_; }
    std::string launchSSID;

    // Tests: where the current network's information comes from.
    void setInfoSource(InfoSource source) { source_ = std::move(source); }

private:
    std::optional<std::string> curWifiSSID_;
    InfoSource source_;
};
