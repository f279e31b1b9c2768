#pragma once
// The machine's interface addresses, read from getifaddrs.
#include <map>
#include <string>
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

}  // namespace net
