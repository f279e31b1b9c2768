#pragma once
// The account service's requests.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Account {
    ZV_ACCOUNT_REQUESTS(ZV_DECLARE_REQUEST)
    // Forgets the logged-in user (global "user_current") before sending "logout".
    static ZVNetworkResult logout(const ZVRequestParameters& parameters = std::nullopt);
};
