#pragma once
// Products, orders, balance and payments.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Pay {
    ZV_PAY_REQUESTS(ZV_DECLARE_REQUEST, ZV_DECLARE_EMPTY_REQUEST)
    // Sends "sendUserOrder" and drops whatever comes back.
    static void sendUserOrder(const ZVRequestParameters& parameters = std::nullopt);
};
