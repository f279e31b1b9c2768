#pragma once
// The box the client drives: the address of the paired box the keys, texts,
// touches and pushes go to, the discovery that finds it and the bookkeeping
// of the link's "box matched" reports. One for the process, made on first use
// on the main thread; the remote screen, the player, the VOD detail page, the
// switch-screen coordinator and the media library all read the same box here.
//
// "No box" is std::nullopt; an empty address is never stored.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/NotificationCenter.h"

class ZVBoxInUse {
public:
    using Address = std::optional<std::string>;

    // Posted on the main thread whenever the box in use is set or a match
    // report is taken, even when the address stays the same.
    static constexpr const char* kChangedNotification = "boxlink.boxInUseChanged";

    // Made on first use: it follows the link's match reports from then on.
    // Reading the box sends nothing; a discovery starts only when asked.
    static std::shared_ptr<ZVBoxInUse> shared();
    static void resetForTests();

    ZVBoxInUse() = default;
    ~ZVBoxInUse();
    ZVBoxInUse(const ZVBoxInUse&) = delete;
    ZVBoxInUse& operator=(const ZVBoxInUse&) = delete;

    const Address& address() const { return address_; }
    bool hasBox() const { return address_.has_value(); }
    // The coordinator's or the player's choice; an empty address means none.
    void setAddress(Address ip);

    // A "box matched" report of the link (result YES with serverIP, or not).
    // A match for a box the link has not found is ignored; the first box of a
    // discovery round stays until the stored pairing names another.
    void takeMatchReport(const core::Notification& n);

    // Box discovery, at most once per receive window of the link.
    void startDiscovery();

private:
    void start(const std::weak_ptr<ZVBoxInUse>& self);
    void changed();
    static bool linkKnows(const std::string& ip);
    static bool linkRecordedThisRound(const std::string& ip);

    Address address_;
    double lastDiscovery_ = -1e18;
};
