#pragma once
// A fresh client state for a test that talks to the portal: an empty app home
// and preferences, default settings, a fixed device, and a running fake
// portal installed as the client's portal. Give each test its own.
#include <memory>
#include <string>

#include "testing/FakePortal.h"

namespace zvtest {

class PortalTestEnvironment {
public:
    // The vendor identifier of the fixed device.
    static constexpr const char* kVendorIdentifier = "6F1A2B3C-0000-4000-8000-00000000ABCD";

    PortalTestEnvironment();
    ~PortalTestEnvironment();

    FakePortal& portal() { return *portal_; }
    const std::string& home() const { return home_; }

    // Stores `user` as the logged-in account with its token.
    void logIn(const std::string& user, const std::string& token);

private:
    std::string home_;
    std::unique_ptr<FakePortal> portal_;
};

}  // namespace zvtest
