/*
 * Lists the machine's IP addresses through getifaddrs and its Wi-Fi links through a small generic
 * netlink client. For Wi-Fi, GenericNetlink sends a request and returns the raw reply bytes, which
 * forEachMessage splits into messages and forEachAttribute into attributes, both as views into
 * those bytes. wifiLinks makes two requests in a fixed order, since the nl80211 family id learned
 * from the first is the message type of the second. System call failures show up as empty results
 * rather than error codes.
 */
#include "platform/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <optional>

namespace net {
namespace {

// A null address or one of another family gives an empty string, which is how a missing netmask
// ends up empty.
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
    // The list holds one entry per address, so an interface with both IPv4 and IPv6 yields two
    // results under the same name. Entries may have no address at all, hence the null check before
    // the family is read.
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !i->ifa_name) continue;
        int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        InterfaceAddress a;
        a.name = i->ifa_name;
        a.ipv6 = family == AF_INET6;
        a.address = text(i->ifa_addr);
        a.netmask = text(i->ifa_netmask);
        // The broadcast field shares its storage with the peer address of a point-to-point link,
        // so it is read only when IFF_BROADCAST says which of the two it holds.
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

// ---- Wi-Fi interfaces through generic netlink --------------------------------------------------

namespace net {
namespace {

// The attributes of one message body, each kept as its payload.
template <typename Visit>
void forEachAttribute(std::string_view body, Visit visit) {
    // nla_len counts the header and payload but not the padding. For the name wlan0 with its NUL,
    // nla_len is 10, the payload 6 bytes and the step to the next attribute 12.
    while (body.size() >= NLA_HDRLEN) {
        nlattr a{};
        std::memcpy(&a, body.data(), sizeof a);
        // A length of zero would keep the loop in place, and one past the end would read beyond
        // the body, so either ends the walk; attributes already visited stand.
        if (a.nla_len < NLA_HDRLEN || a.nla_len > body.size()) return;
        // The top bits of nla_type are flags (nested, byte order), masked off so that the type
        // compares equal to the plain constants.
        visit(static_cast<int>(a.nla_type & NLA_TYPE_MASK), body.substr(NLA_HDRLEN, a.nla_len - NLA_HDRLEN));
        const size_t step = NLA_ALIGN(a.nla_len);
        if (step >= body.size()) return;
        body.remove_prefix(step);
    }
}

// The generic-netlink messages of `bytes` of type `type`, each given as the
// attributes after its header; false once an error or the dump's end came.
template <typename Visit>
bool forEachMessage(std::string_view bytes, int type, Visit visit) {
    while (bytes.size() >= NLMSG_HDRLEN) {
        nlmsghdr h{};
        std::memcpy(&h, bytes.data(), sizeof h);
        if (h.nlmsg_len < NLMSG_HDRLEN || h.nlmsg_len > bytes.size()) return false;
        if (h.nlmsg_type == NLMSG_DONE || h.nlmsg_type == NLMSG_ERROR) return false;
        if (static_cast<int>(h.nlmsg_type) == type && h.nlmsg_len >= NLMSG_HDRLEN + GENL_HDRLEN)
            visit(bytes.substr(NLMSG_HDRLEN + GENL_HDRLEN, h.nlmsg_len - NLMSG_HDRLEN - GENL_HDRLEN));
        const size_t step = NLMSG_ALIGN(h.nlmsg_len);
        // The last message may come without its padding, so the aligned step can exceed what is
        // left; remove_prefix must not be called with more than the view holds.
        if (step >= bytes.size()) return true;
        bytes.remove_prefix(step);
    }
    return true;
}

std::string cString(std::string_view payload) { return std::string(payload.substr(0, payload.find('\0'))); }

class GenericNetlink {
public:
    GenericNetlink() {
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        // A failed socket or bind leaves fd_ at -1, and ask() then returns nullopt without sending
        // anything.
        if (fd_ < 0) return;
        // The kernel answers at once; a bound keeps a wedged one from stalling the caller.
        timeval tv{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) close();
    }
    ~GenericNetlink() { close(); }
    GenericNetlink(const GenericNetlink&) = delete;
    GenericNetlink& operator=(const GenericNetlink&) = delete;

    // Sends one request and gathers the replies (to the dump's end when `dump`).
    std::optional<std::string> ask(int type, int command, bool dump, std::string_view attributes) {
        if (fd_ < 0) return std::nullopt;
        std::string message(NLMSG_HDRLEN + GENL_HDRLEN, '\0');
        message += attributes;
        nlmsghdr h{};
        // The length covers both headers and the attributes: the family lookup is 16 + 4 + 12 = 32
        // bytes.
        h.nlmsg_len = static_cast<uint32_t>(message.size());
        h.nlmsg_type = static_cast<uint16_t>(type);
        h.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
        h.nlmsg_seq = ++seq_;
        genlmsghdr g{};
        g.cmd = static_cast<uint8_t>(command);
        g.version = 1;
        std::memcpy(message.data(), &h, sizeof h);
        std::memcpy(message.data() + NLMSG_HDRLEN, &g, sizeof g);
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(fd_, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
            return std::nullopt;
        std::string replies;
        char buf[16384];
        for (int rounds = 0; rounds < 256; ++rounds) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // A timeout counts as failure too and drops the replies gathered so far, so a caller
            // never gets a dump broken off by it.
            if (n <= 0) return std::nullopt;
            std::string_view got(buf, static_cast<size_t>(n));
            replies.append(got);
            bool more = dump;
            // A single answer ends with its one message; a dump ends with NLMSG_DONE.
            for (std::string_view rest = got; rest.size() >= NLMSG_HDRLEN;) {
                nlmsghdr r{};
                std::memcpy(&r, rest.data(), sizeof r);
                if (r.nlmsg_type == NLMSG_DONE || r.nlmsg_type == NLMSG_ERROR) more = false;
                if (r.nlmsg_len < NLMSG_HDRLEN || NLMSG_ALIGN(r.nlmsg_len) >= rest.size()) break;
                rest.remove_prefix(NLMSG_ALIGN(r.nlmsg_len));
            }
            if (!more) return replies;
        }
        return replies;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    uint32_t seq_ = 0;
};

std::string attribute(int type, std::string_view payload) {
    nlattr a{};
    a.nla_len = static_cast<uint16_t>(NLA_HDRLEN + payload.size());
    a.nla_type = static_cast<uint16_t>(type);
    std::string out(NLA_HDRLEN, '\0');
    std::memcpy(out.data(), &a, sizeof a);
    out += payload;
    out.resize(NLA_ALIGN(out.size()), '\0');
    return out;
}

}  // namespace

std::vector<WifiLink> parseWifiInterfaceDump(std::string_view bytes, int familyId) {
    std::vector<WifiLink> links;
    forEachMessage(bytes, familyId, [&](std::string_view body) {
        WifiLink link;
        forEachAttribute(body, [&](int type, std::string_view payload) {
            // The name arrives NUL-terminated and is cut there, while an SSID is raw bytes that
            // may contain a NUL, so it is taken by length, up to the 32 bytes an SSID can have.
            if (type == NL80211_ATTR_IFNAME) link.interface = cString(payload);
            else if (type == NL80211_ATTR_SSID) link.ssid = std::string(payload.substr(0, 32));
        });
        if (!link.interface.empty()) links.push_back(std::move(link));
    });
    return links;
}

std::vector<WifiLink> wifiLinks() {
    GenericNetlink netlink;
    const std::string name("nl80211\0", 8);
    auto family = netlink.ask(GENL_ID_CTRL, CTRL_CMD_GETFAMILY, false, attribute(CTRL_ATTR_FAMILY_NAME, name));
    if (!family) return {};
    // Stays -1 when the controller replies with an error message, because forEachMessage stops
    // there without visiting anything.
    int familyId = -1;
    forEachMessage(*family, GENL_ID_CTRL, [&](std::string_view body) {
        forEachAttribute(body, [&](int type, std::string_view payload) {
            if (type == CTRL_ATTR_FAMILY_ID && payload.size() >= 2) {
                uint16_t id = 0;
                std::memcpy(&id, payload.data(), sizeof id);
                familyId = id;
            }
        });
    });
    // No Wi-Fi in the kernel at all: the family is unknown.
    if (familyId < 0) return {};
    auto dump = netlink.ask(familyId, NL80211_CMD_GET_INTERFACE, true, {});
    return dump ? parseWifiInterfaceDump(*dump, familyId) : std::vector<WifiLink>{};
}

}  // namespace net
