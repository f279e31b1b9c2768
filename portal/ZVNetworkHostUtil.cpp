/*
 * Keeps the portal address in use and the installed configuration reader as process-wide state
 * behind one mutex, and derives the other service addresses from preferences, settings and
 * configuration entries. Failover sends a probe to each candidate through ZVNetworkUtil and stores
 * the first that answers with JSON. The mutex is held only to copy or replace that state, never
 * during a request or a call to the reader.
 */
#include "portal/ZVNetworkHostUtil.h"

#include <mutex>

#include "foundation/ZVErrorUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "portal/PortalPreferences.h"
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVReachabilityUtil.h"

namespace {

// Guards both hostInUse and configLookup. It is not recursive, so a function holding it must not
// call another one here that locks it.
std::mutex& hostMutex() {
    static std::mutex m;
    return m;
}
std::string& hostInUse() {
    static std::string host;
    return host;
}
ZVNetworkHostUtil::ConfigLookup& configLookup() {
    static ZVNetworkHostUtil::ConfigLookup lookup;
    return lookup;
}

std::string withoutTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

std::string ZVNetworkHostUtil::networkHost() {
    std::lock_guard<std::mutex> lock(hostMutex());
    return hostInUse();
}

void ZVNetworkHostUtil::setNetworkHost(const std::string& address) {
    std::lock_guard<std::mutex> lock(hostMutex());
    hostInUse() = address;
}

std::string ZVNetworkHostUtil::defaultNetworkHost() {
    return core::settings::text("portal.defaultAddress", "http://127.0.0.1:8090/");
}

bool ZVNetworkHostUtil::isDefaultNetworkHost() {
    std::string inUse = withoutTrailingSlashes(networkHost());
    // An address never set is not the default, even if the default setting is itself empty.
    return !inUse.empty() && inUse == withoutTrailingSlashes(defaultNetworkHost());
}

std::string ZVNetworkHostUtil::portalEndpointFor(const std::string& address) {
    if (address.empty()) return "";
    std::string path = core::settings::text("portal.endpointPath", "services/Portal4Client");
    size_t skip = path.find_first_not_of('/');
    path = skip == std::string::npos ? std::string() : path.substr(skip);
    return withoutTrailingSlashes(address) + "/" + path;
}

std::string ZVNetworkHostUtil::selectNetworkHost(const std::vector<std::string>& candidates,
                                                 const core::Json& probeRequest) {
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        // A candidate that answers, but not with JSON, is passed over like one that cannot be
        // reached.
        if (ZVNetworkUtil::doRequestToHost(probeRequest, candidate).hasJson()) {
            setNetworkHost(candidate);
            return candidate;
        }
    }
    return "";
}

void ZVNetworkHostUtil::setConfigurationLookup(ConfigLookup lookup) {
    std::lock_guard<std::mutex> lock(hostMutex());
    configLookup() = std::move(lookup);
}

std::optional<std::string> ZVNetworkHostUtil::configurationEntry(const std::string& key) {
    // The reader is copied under the lock and called after its release, so it may itself use this
    // class without a deadlock.
    ConfigLookup lookup;
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        lookup = configLookup();
    }
    if (lookup) return lookup(key);
    return storedConfigurationEntry(key);
}

std::optional<std::string> ZVNetworkHostUtil::storedConfigurationEntry(const std::string& key) {
    auto config = core::Preferences::shared().dictionaryForKey("config");
    if (!config) return std::nullopt;
    const core::Json* v = core::json::find(*config, key);
    // A stored null counts as a missing entry. Other values are turned into text, so the number
    // 5222 is returned as "5222".
    if (!v || v->is_null()) return std::nullopt;
    return core::json::stringValue(*v);
}

std::string ZVNetworkHostUtil::getSNSServerHost() {
    std::string pref = portal::prefs::globalText("sns_server");
    // The preference is taken as the complete address; the service path is appended only to the
    // configuration entry.
    if (!pref.empty()) return pref;
    auto entry = configurationEntry("201");
    if (!entry || entry->empty()) return "";
    // An entry written without its closing "/" would otherwise run the
    // path into the host name.
    return *entry + (entry->back() == '/' ? "" : "/") + "services/SNS4Client";
}

std::string ZVNetworkHostUtil::getXMPPServerHost() {
    std::string pref = portal::prefs::globalText("xmpp_server");
    if (!pref.empty()) return pref;
    return configurationEntry("202").value_or("");
}

void ZVNetworkHostUtil::installErrorSeams() {
    // The probes are evaluated when the classifier asks, so later changes of address or network
    // state count without installing them again.
    ZVErrorUtil::setPortalHostProbe([] { return ZVNetworkHostUtil::isDefaultNetworkHost(); });
    ZVErrorUtil::setReachabilityProbe(
        [] { return ZVReachabilityUtil::sharedSingleton().networkStatus() != ZVReachabilityUtil::NotReachable; });
}

// Clears the address and the reader; the probes given to ZVErrorUtil stay installed.
void ZVNetworkHostUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(hostMutex());
    hostInUse().clear();
    configLookup() = nullptr;
}
