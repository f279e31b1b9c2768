/*
 * Defines the cloud requests by expanding their shared list over sendRequest.
 */
#include "portal/ZVNetworkUtil+Cloud.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Cloud, ZVNetworkUtil::sendRequest, op, wire)
ZV_CLOUD_REQUESTS(REQ)
#undef REQ
