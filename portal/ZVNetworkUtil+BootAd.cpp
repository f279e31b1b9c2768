/*
 * Defines the start-up picture request from the same macro list that declares it in the header.
 */
#include "portal/ZVNetworkUtil+BootAd.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_BootAd, ZVNetworkUtil::sendRequest, op, wire)
#define EMPTY(op, wire) ZV_DEFINE_EMPTY_REQUEST(ZVNetworkUtil_BootAd, ZVNetworkUtil::sendRequest, op, wire)
ZV_BOOTAD_REQUESTS(REQ, EMPTY)
#undef EMPTY
#undef REQ
