#pragma once
// Points the client's box link at a fake box on loopback: the box's port,
// discovery to 127.0.0.1, any free listening port and a Wi-Fi named "home"
// (without a network name the link sends no discovery); then a fresh link.
#include <optional>

#include "boxlink/ZVUdpUtil.h"
#include "boxlink/ZVWifiCheckUtil.h"
#include "platform/core/Settings.h"
#include "testing/FakeBox.h"

namespace zvtest {

inline void pointTheLinkAt(const testing_peers::FakeBox& box) {
    core::settings::set(ZVUdpUtil::kBoxPortSetting, box.port());
    core::settings::set(ZVUdpUtil::kDiscoveryAddressSetting, "127.0.0.1");
    core::settings::set(ZVUdpUtil::kListenPortSetting, 0);
    ZVWifiCheckUtil::resetForTests();
    ZVWifiCheckUtil::sharedSingleton().setInfoSource([]() -> std::optional<core::Json> {
        return core::Json{{"SSID", "home"}};
    });
    ZVUdpUtil::resetSharedSingleton();
}

}  // namespace zvtest
