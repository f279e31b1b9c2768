/*
 * Defines the operator-service requests from the shared list, and addServiceInfo by hand for its
 * case without parameters.
 */
#include "portal/ZVNetworkUtil+Business.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Business, ZVNetworkUtil::sendRequest, op, wire)
#define EMPTY(op, wire) ZV_DEFINE_EMPTY_REQUEST(ZVNetworkUtil_Business, ZVNetworkUtil::sendRequest, op, wire)
ZV_BUSINESS_REQUESTS(REQ, EMPTY)
#undef EMPTY
#undef REQ

ZVNetworkResult ZVNetworkUtil_Business::addServiceInfo(const ZVRequestParameters& parameters) {
    // A JSON null counts as nothing too. The empty object still gets the client fields in
    // doRequest, so the text sent starts {"type":... and holds no "method".
    if (!parameters || parameters->is_null()) return ZVNetworkUtil::doRequest(core::Json::object());
    return ZVNetworkUtil::sendRequest("addServiceInfo", parameters);
}
