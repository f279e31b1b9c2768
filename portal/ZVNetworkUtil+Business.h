#pragma once
// The business hall's operator services.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Business {
    ZV_BUSINESS_REQUESTS(ZV_DECLARE_REQUEST, ZV_DECLARE_EMPTY_REQUEST)
    // Given nothing, the request goes out without method and parameters.
    static ZVNetworkResult addServiceInfo(const ZVRequestParameters& parameters = std::nullopt);
};
