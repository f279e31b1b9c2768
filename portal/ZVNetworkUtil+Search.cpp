/*
 * Defines the search requests by expanding their shared list over sendRequest.
 */
#include "portal/ZVNetworkUtil+Search.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Search, ZVNetworkUtil::sendRequest, op, wire)
ZV_SEARCH_REQUESTS(REQ)
#undef REQ
