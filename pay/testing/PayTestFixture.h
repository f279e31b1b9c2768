#pragma once
// The pay and business services against the fake portal.
#include <gtest/gtest.h>

#include <string>

#include "pay/ZVPayUtil.h"
#include "platform/core/NotificationCenter.h"
#include "portal/ZVNetworkHostUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace paytest {

using zvtest::Answer;
using Text = ZVPayUtil::Text;

class PayTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::NotificationCenter::defaultCenter().reset();
        ZVPayUtil::resetForTests();
        pay = ZVPayUtil::sharedSingleton();
    }
    void TearDown() override {
        portal.releaseHeld();
        ZVPayUtil::resetForTests();
        core::NotificationCenter::defaultCenter().reset();
    }

    // The parameters of the last request of `method` ({} when it had none).
    core::Json sent(const std::string& method) {
        auto r = portal.lastRequest(method);
        EXPECT_TRUE(r.has_value()) << method << " was not sent";
        if (!r) return nullptr;
        return r->parameters().value_or(core::Json::object());
    }
    // The parameter keys in the order they went out.
    std::vector<std::string> sentKeys(const std::string& method) {
        std::vector<std::string> keys;
        core::Json p = sent(method);
        if (p.is_object())
            for (auto it = p.begin(); it != p.end(); ++it) keys.push_back(it.key());
        return keys;
    }

    // Points the client at a port nobody listens on.
    void portalGone() {
        zvtest::FakePortal gone;
        ASSERT_TRUE(gone.start());
        std::string address = gone.address();
        gone.stop();
        ZVNetworkHostUtil::setNetworkHost(address);
    }

    zvtest::PortalTestEnvironment env;
    zvtest::FakePortal& portal = env.portal();
    std::shared_ptr<ZVPayUtil> pay;
};

inline Answer reply(core::Json json) { return Answer::reply(std::move(json)); }

}  // namespace paytest
