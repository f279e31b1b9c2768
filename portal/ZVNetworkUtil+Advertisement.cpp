/*
 * Defines the advertisement requests, each sent through ZVNetworkUtil::sendRequest.
 */
#include "portal/ZVNetworkUtil+Advertisement.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Advertisement, ZVNetworkUtil::sendRequest, op, wire)
ZV_ADVERTISEMENT_REQUESTS(REQ)
#undef REQ
