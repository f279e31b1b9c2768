/*
 * Defines the live requests from their shared list, plus two channel lists that return the reply
 * as a document.
 */
#include "portal/ZVNetworkUtil+Live.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Live, ZVNetworkUtil::sendRequest, op, wire)
ZV_LIVE_REQUESTS(REQ)
#undef REQ

ZVNetworkDocumentResult ZVNetworkUtil_Live::getChannelInfoListCokeDocument(const ZVRequestParameters& parameters) {
    // Sends the same text as sendRequest would for this method; only the reading of the reply
    // differs.
    return ZVNetworkUtil::sendRequestForDocument("getChannelInfoListCoke", parameters);
}

ZVNetworkDocumentResult ZVNetworkUtil_Live::getChannelInfoListDocument(const ZVRequestParameters& parameters) {
    return ZVNetworkUtil::sendRequestForDocument("getChannelInfoList", parameters);
}
