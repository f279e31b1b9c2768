/*
 * Defines the recommendation requests by expanding their shared list over sendRequest.
 */
#include "portal/ZVNetworkUtil+Recommend.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Recommend, ZVNetworkUtil::sendRequest, op, wire)
ZV_RECOMMEND_REQUESTS(REQ)
#undef REQ
