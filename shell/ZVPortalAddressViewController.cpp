/*
 * Puts the network host in use on the first row and adds a row for each candidate that differs
 * from it, so the host in use is not listed twice.
 */
#include "shell/ZVPortalAddressViewController.h"

#include "portal/ZVNetworkHostUtil.h"
#include "shell/ZVSystemUtil.h"

std::vector<std::string> ZVPortalAddressViewController::lines() const {
    std::vector<std::string> out{"当前地址：" + ZVNetworkHostUtil::networkHost()};
    for (const std::string& a : ZVSystemUtil::sharedSingleton().portalAddressCandidates())
        if (a != ZVNetworkHostUtil::networkHost()) out.push_back("备用地址：" + a);
    return out;
}
