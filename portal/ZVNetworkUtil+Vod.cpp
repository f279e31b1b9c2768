/*
 * Defines the video-on-demand requests by expanding their shared list over sendRequest.
 */
#include "portal/ZVNetworkUtil+Vod.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Vod, ZVNetworkUtil::sendRequest, op, wire)
ZV_VOD_REQUESTS(REQ)
#undef REQ
