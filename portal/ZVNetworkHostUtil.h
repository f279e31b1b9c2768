#pragma once
// The addresses the client talks to: the portal (a built-in default, the one
// in use and the failover between candidates), the group service and the
// XMPP server.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"

class ZVNetworkHostUtil {
public:
    // The portal address in use as a full URL ("http://host:port/…"); "" until set.
    static std::string networkHost();
    static void setNetworkHost(const std::string& address);
    // The built-in default portal address (setting "portal.defaultAddress").
    static std::string defaultNetworkHost();
    // The address in use equals the built-in default (a trailing "/" aside).
    static bool isDefaultNetworkHost();
    // The SOAP endpoint of the portal at `address` (setting "portal.endpointPath"
    // joined to it); "" for an empty address.
    static std::string portalEndpointFor(const std::string& address);
    static std::string portalEndpoint() { return portalEndpointFor(networkHost()); }

    // Failover: tries each candidate address in order with `probeRequest` and
    // makes the first that answers with JSON the address in use. Returns it,
    // or "" (the address in use unchanged) when none answers. Synchronous.
    static std::string selectNetworkHost(const std::vector<std::string>& candidates, const core::Json& probeRequest);

    // The group service's SOAP address: the global preference "sns_server"
    // when non-empty, else configuration entry "201" followed by "services/SNS4Client"
    // (one "/" between them).
    static std::string getSNSServerHost();
    // The XMPP server host: preference "xmpp_server" when non-empty, else
    // configuration entry "202".
    static std::string getXMPPServerHost();

    // The configuration dictionary belongs to the shell, which installs its
    // reader here. Until then entries are read from the stored preference "config".
    using ConfigLookup = std::function<std::optional<std::string>(const std::string& key)>;
    static void setConfigurationLookup(ConfigLookup lookup);
    static std::optional<std::string> configurationEntry(const std::string& key);
    // The entry of the stored preference "config" (what is read without a reader).
    static std::optional<std::string> storedConfigurationEntry(const std::string& key);

    // Gives the error classifier its "is the portal address the default?" and
    // "is the network reachable?" answers from this subsystem.
    static void installErrorSeams();

    static void resetForTests();
};
