#pragma once
// Search: hot words and results.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Search {
    ZV_SEARCH_REQUESTS(ZV_DECLARE_REQUEST)
};
