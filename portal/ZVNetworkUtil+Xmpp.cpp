/*
 * Defines the group-service requests over sendXmppRequest, which adds only "user" and "token".
 */
#include "portal/ZVNetworkUtil+Xmpp.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Xmpp, ZVNetworkUtil::sendXmppRequest, op, wire)
ZV_XMPP_REQUESTS(REQ)
#undef REQ
