#pragma once
// The machine's interface addresses, read from getifaddrs, and its Wi-Fi
// interfaces, asked of the kernel's wireless configuration (nl80211).
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace net {

struct InterfaceAddress {
    std::string name;
    bool ipv6 = false;
    std::string address;
    std::string netmask;
    std::string broadcast;  // empty when the interface has none
    bool up = false;
    bool running = false;
    bool loopback = false;
};

std::vector<InterfaceAddress> interfaceAddresses();
// Addresses grouped by interface name.
std::map<std::string, std::vector<InterfaceAddress>> addressesByInterface();
// Empty when there is none.
std::string firstNonLoopbackIPv4();

struct WifiLink {
    std::string interface;
    std::string ssid;  // empty while not associated with a network
};

// Every Wi-Fi interface of the machine; empty where it has none or the
// kernel cannot be asked (so that nothing counts as Wi-Fi then).
std::vector<WifiLink> wifiLinks();
// The Wi-Fi interfaces named in the nl80211 interface messages of `bytes`
// (a dump's replies as they were received); what cannot be read is skipped.
std::vector<WifiLink> parseWifiInterfaceDump(std::string_view bytes, int familyId);

}  // namespace net
