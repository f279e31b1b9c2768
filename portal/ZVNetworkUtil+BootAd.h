#pragma once
// The start-up picture; the reply's "data" holds "pictures".
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_BootAd {
    ZV_BOOTAD_REQUESTS(ZV_DECLARE_REQUEST, ZV_DECLARE_EMPTY_REQUEST)
};
