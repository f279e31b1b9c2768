#include "portal/ZVNetworkUtil+Account.h"

#include "portal/PortalPreferences.h"

#define REQ(op, wire) ZV_DEFINE_REQUEST(ZVNetworkUtil_Account, ZVNetworkUtil::sendRequest, op, wire)
ZV_ACCOUNT_REQUESTS(REQ)
#undef REQ

ZVNetworkResult ZVNetworkUtil_Account::logout(const ZVRequestParameters& parameters) {
    // First, so the client counts as logged out even when the portal never
    // answers.
    portal::prefs::removeCurrentUser();
    return ZVNetworkUtil::sendRequest("logout", parameters);
}
