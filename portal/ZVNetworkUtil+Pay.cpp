/*
 * Defines the payment requests from their shared list; sendUserOrder still blocks until the
 * exchange ends, though its result is dropped.
 */
#include "portal/ZVNetworkUtil+Pay.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Pay, ZVNetworkUtil::sendRequest, op, wire)
#define EMPTY(op, wire) ZV_DEFINE_EMPTY_REQUEST(ZVNetworkUtil_Pay, ZVNetworkUtil::sendRequest, op, wire)
ZV_PAY_REQUESTS(REQ, EMPTY)
#undef EMPTY
#undef REQ

void ZVNetworkUtil_Pay::sendUserOrder(const ZVRequestParameters& parameters) {
    (void)ZVNetworkUtil::sendRequest("sendUserOrder", parameters);
}
