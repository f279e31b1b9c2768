#pragma once
// Family groups, friends and nearby people, through the group service.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Xmpp {
    ZV_XMPP_REQUESTS(ZV_DECLARE_REQUEST)
};
