/*
 * Keeps two lists under one mutex: what is announced now and everything announced since the last
 * reset. An announcement enters both with a fresh id, and a withdrawal takes it out of the first
 * alone. Readers get copies, so they need no lock afterwards.
 */
#include "platform/sdk/ServiceAnnouncer.h"

#include <algorithm>

namespace sdk {

ServiceAnnouncer& ServiceAnnouncer::shared() {
    // Never destroyed: servers held by other singletons withdraw their announcement
    // as the process exits, after function-local statics made later are gone.
    static ServiceAnnouncer* instance = new ServiceAnnouncer;
    return *instance;
}

long long ServiceAnnouncer::announce(const std::string& type, const std::string& name, const std::string& domain,
                                     int port) {
    if (type.empty() || port <= 0 || port > 65535) return 0;
    std::lock_guard lock(mutex_);
    ServiceAnnouncement a{nextId_++, type, name, domain, port};
    current_.push_back(a);
    history_.push_back(a);
    return a.id;
}

bool ServiceAnnouncer::withdraw(long long id) {
    std::lock_guard lock(mutex_);
    return std::erase_if(current_, [id](const ServiceAnnouncement& a) { return a.id == id; }) > 0;
}

std::vector<ServiceAnnouncement> ServiceAnnouncer::announced() const {
    std::lock_guard lock(mutex_);
    return current_;
}

std::vector<ServiceAnnouncement> ServiceAnnouncer::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

// The id counter runs on, so an id from before the reset cannot match a later announcement.
void ServiceAnnouncer::resetForTests() {
    std::lock_guard lock(mutex_);
    current_.clear();
    history_.clear();
}

}  // namespace sdk
