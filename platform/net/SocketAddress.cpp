/*
 * Converts between host and port pairs and socket addresses, for IPv4 and IPv6. resolve() fills in
 * wildcard addresses by itself and leaves the rest to getaddrinfo, while describe() goes the other
 * way and localPortOf() uses it to read a bound socket's port.
 */
#include "platform/net/SocketAddress.h"

#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

namespace net::detail {

bool resolve(const std::string& host, int port, int family, SockAddr& out, bool passive) {
    if (port < 0 || port > 65535) return false;
    std::string h = host;
    // Brackets come off a literal such as [::1], which getaddrinfo wouldn't accept with them.
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h.empty() || h == "0.0.0.0" || h == "::" || h == "*") {
        out = SockAddr{};
        // The host :: gives an IPv6 wildcard whatever family was asked for; the other wildcards
        // give IPv4 unless the family is AF_INET6.
        if (family == AF_INET6 || h == "::") {
            auto* a = reinterpret_cast<sockaddr_in6*>(&out.storage);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_any;
            a->sin6_port = htons(static_cast<uint16_t>(port));
            out.length = sizeof(sockaddr_in6);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&out.storage);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_ANY);
            a->sin_port = htons(static_cast<uint16_t>(port));
            out.length = sizeof(sockaddr_in);
        }
        return true;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (::getaddrinfo(h.c_str(), service.c_str(), &hints, &list) != 0 || !list) return false;
    // Only the first result is used. On failure out keeps its old contents, since it is written
    // only after the size check.
    bool ok = list->ai_addrlen <= sizeof(out.storage);
    if (ok) {
        out = SockAddr{};
        std::memcpy(&out.storage, list->ai_addr, list->ai_addrlen);
        out.length = static_cast<socklen_t>(list->ai_addrlen);
    }
    ::freeaddrinfo(list);
    return ok;
}

std::pair<std::string, int> describe(const sockaddr* addr) {
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr->sa_family == AF_INET) {
        auto* a = reinterpret_cast<const sockaddr_in*>(addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        return {text, ntohs(a->sin_port)};
    }
    if (addr->sa_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        return {text, ntohs(a->sin6_port)};
    }
    return {"", 0};
}

int localPortOf(int fd) {
    SockAddr a;
    // getsockname reads the length as the buffer's capacity and then overwrites it with the
    // address size.
    a.length = sizeof a.storage;
    if (fd < 0 || ::getsockname(fd, a.get(), &a.length) != 0) return 0;
    return describe(a.get()).second;
}

}  // namespace net::detail
