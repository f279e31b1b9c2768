#pragma once
// Cloud synchronisation of favourites, history, reminders and channel favourites.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Cloud {
    ZV_CLOUD_REQUESTS(ZV_DECLARE_REQUEST)
};
