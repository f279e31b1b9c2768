#include "platform/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace net {
namespace {

std::string text(const sockaddr* a) {
    if (!a) return {};
    char buf[INET6_ADDRSTRLEN] = {0};
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, buf, sizeof buf);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, buf, sizeof buf);
    return buf;
}

}  // namespace

std::vector<InterfaceAddress> interfaceAddresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_name) continue;
        int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        InterfaceAddress a;
        a.name = i->ifa_name;
        a.ipv6 = family == AF_INET6;
        a.address = text(i->ifa_addr);
        a.netmask = text(i->ifa_netmask);
        if ((i->ifa_flags & IFF_BROADCAST) && i->ifa_broadaddr) a.broadcast = text(i->ifa_broadaddr);
        a.up = i->ifa_flags & IFF_UP;
        a.running = i->ifa_flags & IFF_RUNNING;
        a.loopback = i->ifa_flags & IFF_LOOPBACK;
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

std::map<std::string, std::vector<InterfaceAddress>> addressesByInterface() {
    std::map<std::string, std::vector<InterfaceAddress>> out;
    for (auto& a : interfaceAddresses()) out[a.name].push_back(a);
    return out;
}

std::string firstNonLoopbackIPv4() {
    for (const auto& a : interfaceAddresses())
        if (!a.ipv6 && a.up && !a.loopback && !a.address.empty()) return a.address;
    return {};
}

}  // namespace net
