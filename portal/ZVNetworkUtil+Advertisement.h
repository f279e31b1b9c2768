#pragma once
// List adverts; the reply's "data" holds "advertisements".
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Advertisement {
    ZV_ADVERTISEMENT_REQUESTS(ZV_DECLARE_REQUEST)
};
