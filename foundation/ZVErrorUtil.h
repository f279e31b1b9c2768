#pragma once
// Sorts a transport error into the kinds list screens react to.
#include <functional>

#include "platform/core/Error.h"

class ZVErrorUtil {
public:
    enum Kind : int {
        None = 0,
        CannotConnectOffline = 1,
        TimedOut = 2,
        TimedOutOnDefaultPortal = 3,
        CannotConnectOnline = 4,
    };

    // 0 for nothing or for any error outside the URL-loading domain.
    static int handleNSError(const core::Error* error);
    static int handleNSError(const core::ErrorPtr& error) { return handleNSError(error.get()); }

    // Whether the portal address in use is the built-in default. The portal
    // layer installs its own; nullptr restores the one that compares settings
    // "portal.addressInUse" (default: the default address) with
    // "portal.defaultAddress".
    static void setPortalHostProbe(std::function<bool()> isDefaultHost);
    // Whether the network is reachable; nullptr restores net::Reachability.
    static void setReachabilityProbe(std::function<bool()> isReachable);
};
