#include "portal/ZVNetworkUtil+Live.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Live, ZVNetworkUtil::sendRequest, op, wire)
ZV_LIVE_REQUESTS(REQ)
#undef REQ
