#pragma once
// Address helpers shared by the sockets.
#include <string>
#include <utility>

#include <sys/socket.h>

namespace net::detail {

struct SockAddr {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
};

// host empty, "0.0.0.0" or "::" is the wildcard of that family; family
// AF_UNSPEC takes the first address the resolver gives. Returns errno-like
// failure through the bool only.
bool resolve(const std::string& host, int port, int family, SockAddr& out, bool passive);
std::pair<std::string, int> describe(const sockaddr* addr);
int localPortOf(int fd);

}  // namespace net::detail
