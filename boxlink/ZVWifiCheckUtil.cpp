/*
 * Reports which Wi-Fi network the device is on and keeps a stored list of network names, the
 * latest saved one in front. Network details come from an injected source if one is set, else from
 * reachability and a setting, and pass one common check before the name and MAC getters read them.
 * The list is read from preferences at each use, while the object remembers the name its last
 * check saw, which a later save reuses.
 */
#include "boxlink/ZVWifiCheckUtil.h"

#include <memory>
#include <mutex>

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "shell/ZVPreferenceUtil.h"

using core::Json;

namespace {
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<ZVWifiCheckUtil>& instance() {
    static std::unique_ptr<ZVWifiCheckUtil> p;
    return p;
}

// Only on Wi-Fi (or on the wired LAN named the home network) is there a
// network to name; an interface's name is never taken for one.
std::optional<Json> platformInfo() {
    // One copy is taken so that status and name belong to the same moment.
    const net::Reachability::Network network = net::Reachability::shared().network();
    if (network.status != net::Reachability::ReachableViaWiFi) return std::nullopt;
    std::string ssid = network.name.empty() ? core::settings::text(ZVWifiCheckUtil::kSSIDSetting, "") : network.name;
    if (ssid.empty()) return std::nullopt;
    // There is no BSSID here, so getCurrentWifiMAC() gives nullopt unless an injected source
    // supplies one.
    return Json{{"SSID", ssid}};
}
}  // namespace

ZVWifiCheckUtil& ZVWifiCheckUtil::sharedSingleton() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    if (!instance()) instance() = std::make_unique<ZVWifiCheckUtil>();
    // The reference holds until resetForTests() destroys the object; the next call then makes a
    // new one without source or remembered name.
    return *instance();
}

void ZVWifiCheckUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instance().reset();
}

std::optional<Json> ZVWifiCheckUtil::fetchSSIDInfo() const {
    auto info = source_ ? source_() : platformInfo();
    if (!info || !info->is_object() || info->empty()) return std::nullopt;
    return info;
}

std::optional<std::string> ZVWifiCheckUtil::getCurrentWifiSSID() const {
    auto info = fetchSSIDInfo();
    const Json* v = info ? core::json::find(*info, "SSID") : nullptr;
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<std::string> ZVWifiCheckUtil::getCurrentWifiMAC() const {
    auto info = fetchSSIDInfo();
    const Json* v = info ? core::json::find(*info, "BSSID") : nullptr;
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

Json ZVWifiCheckUtil::getMatchedWifiSSIDList() const {
    auto list = ZVPreferenceUtil::getGlobalArrayKey(kMatchedListKey);
    return list && list->is_array() ? *list : Json::array();
}

void ZVWifiCheckUtil::saveMatchedWifiSSIDList(const Json& list) {
    ZVPreferenceUtil::setGlobalArrayKey(kMatchedListKey, list);
}

// Refreshes curWifiSSID_ even when the answer is false. Only entry 0 counts.
bool ZVWifiCheckUtil::currentWifiIsDefaultSelect() {
    curWifiSSID_ = getCurrentWifiSSID();
    if (!curWifiSSID_ || curWifiSSID_->empty()) return false;
    Json list = getMatchedWifiSSIDList();
    return !list.empty() && list[0].is_string() && list[0].get<std::string>() == *curWifiSSID_;
}

void ZVWifiCheckUtil::saveCurrentWifiAsDefaultSelect() {
    // A name remembered from an earlier check wins over a new lookup, so after a change of network
    // currentWifiIsDefaultSelect() has to run before this.
    if (!curWifiSSID_) curWifiSSID_ = getCurrentWifiSSID();
    if (!curWifiSSID_ || curWifiSSID_->empty()) return;
    Json list = getMatchedWifiSSIDList();
    Json out = Json::array({*curWifiSSID_});
    // Skipping the old copy moves the name instead of doubling it: on "home", ["office", "home"]
    // becomes ["home", "office"].
    for (const Json& name : list)
        if (!(name.is_string() && name.get<std::string>() == *curWifiSSID_)) out.push_back(name);
    saveMatchedWifiSSIDList(out);
}

bool ZVWifiCheckUtil::isNoDefaultWifi() const { return getMatchedWifiSSIDList().empty(); }
