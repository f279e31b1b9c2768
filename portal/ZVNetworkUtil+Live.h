#pragma once
// The live service's requests: categories, channels, guide, local and net channels, comments.
// Each operation sends its portal method (see ZVPortalMethodTable.h) with
// the caller's parameters unchanged and returns what the portal path returns.
#include "portal/ZVNetworkUtil.h"
#include "portal/ZVPortalMethodTable.h"

struct ZVNetworkUtil_Live {
    ZV_LIVE_REQUESTS(ZV_DECLARE_REQUEST)
    // The channel lists with their replies kept as read, for their models to
    // be taken straight from them (the hot replies: a list is thousands long).
    static ZVNetworkDocumentResult getChannelInfoListCokeDocument(const ZVRequestParameters& parameters);
    static ZVNetworkDocumentResult getChannelInfoListDocument(const ZVRequestParameters& parameters);
};
