#pragma once
// Service announcement on the home network where the system runs without a
// multicast responder: it keeps what would be announced, so the rest of the
// system (and its tests) can see which services are up, and sends nothing.
#include <mutex>
#include <string>
#include <vector>

namespace sdk {

struct ServiceAnnouncement {
    long long id = 0;
    std::string type;    // such as "_http._tcp."
    std::string name;    // "" is the device's default name
    std::string domain;  // "" is the default domain ("local.")
    int port = 0;
};

class ServiceAnnouncer {
public:
    static ServiceAnnouncer& shared();

    // Records the service; the id withdraws it. A type that is empty or a
    // port outside 1…65535 is refused with 0.
    long long announce(const std::string& type, const std::string& name, const std::string& domain, int port);
    // False when no announcement has that id.
    bool withdraw(long long id);

    // What is announced now, oldest first.
    std::vector<ServiceAnnouncement> announced() const;
    // Every announcement ever made (including withdrawn ones), oldest first.
    std::vector<ServiceAnnouncement> history() const;

    void resetForTests();

private:
    ServiceAnnouncer() = default;
    mutable std::mutex mutex_;
    long long nextId_ = 1;
    std::vector<ServiceAnnouncement> current_;
    std::vector<ServiceAnnouncement> history_;
};

}  // namespace sdk
