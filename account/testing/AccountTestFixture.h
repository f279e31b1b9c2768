#pragma once
// A fresh account service against the fake portal, with a fixed phone address.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "account/ZVAccountUtil.h"
#include "foundation/ZVCommonUtil.h"
#include "platform/core/Keychain.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace accounttest {

using zvtest::Answer;
using Text = ZVAccountUtil::Text;

inline constexpr const char* kPhoneAddress = "192.168.1.23";

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::Keychain::shared().resetForTests();
        core::NotificationCenter::defaultCenter().reset();
        ZVAccountUtil::resetForTests();
        account = ZVAccountUtil::sharedSingleton();
        account->setDeviceIPAddressProvider([] { return Text(kPhoneAddress); });
    }
    void TearDown() override {
        portal.releaseHeld();
        ZVAccountUtil::resetForTests();
        core::NotificationCenter::defaultCenter().reset();
    }

    // The parameters of the last request of `method` ({} when it had none).
    core::Json sent(const std::string& method) {
        auto r = portal.lastRequest(method);
        EXPECT_TRUE(r.has_value()) << method << " was not sent";
        if (!r) return nullptr;
        return r->parameters().value_or(core::Json::object());
    }

    static std::string digest(const std::string& password) {
        return ZVCommonUtil::getPasswdAddDwelKeyFromMD5(password);
    }

    // The portal holds the next request of `method` past the client's time-out.
    void timeOutNext(const std::string& method) {
        core::settings::set("portal.timeoutSeconds", 0.3);
        portal.answerOnce(method, Answer::hang());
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
    std::shared_ptr<ZVAccountUtil> account;
};

// A reply object built from the members given (null members kept as null).
inline Answer reply(core::Json json) { return Answer::reply(std::move(json)); }

}  // namespace accounttest
