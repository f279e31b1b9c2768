// The box in use against the link's own records: which match reports it
// takes, and the one form of "no box".
#include "boxlink/ZVBoxInUse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boxlink/ZVUdpUtil.h"
#include "platform/core/NotificationCenter.h"

namespace {

using Address = ZVBoxInUse::Address;

core::Notification match(const char* result, const char* ip = nullptr) {
    core::Notification n;
    n.name = ZVUdpUtil::kServerMatched;
    n.userInfo["result"] = std::string(result);
    if (ip) n.userInfo["serverIP"] = std::string(ip);
    return n;
}

ZVMatchedDeviceInfoPtr found(const std::string& ip) {
    auto d = std::make_shared<ZVMatchedDeviceInfo>();
    d->deviceHostIp = ip;
    return d;
}

class BoxInUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZVUdpUtil::resetSharedSingleton();
        ZVBoxInUse::resetForTests();
        token = core::NotificationCenter::defaultCenter().addObserver(this, ZVBoxInUse::kChangedNotification,
                                                                      [this](const core::Notification&) { ++changes; });
    }
    void TearDown() override {
        core::NotificationCenter::defaultCenter().removeObserver(token);
        ZVBoxInUse::resetForTests();
        ZVUdpUtil::resetSharedSingleton();
    }
    core::NotificationCenter::Token token{};
    int changes = 0;
};

TEST_F(BoxInUseTest, MatchReportsTakeOnlyBoxesTheLinkKnows) {
    struct Case {
        const char* name;
        Address before;
        std::vector<std::string> foundThisRound;
        Address paired;
        core::Notification report;
        Address after;
        bool changed;
    };
    const std::string a = "10.0.0.2", b = "10.0.0.3";
    const Case cases[] = {
        {"unknown box ignored", std::nullopt, {}, std::nullopt, match("YES", "10.0.0.2"), std::nullopt, false},
        {"found box taken", std::nullopt, {a}, std::nullopt, match("YES", "10.0.0.2"), a, true},
        {"paired box taken", std::nullopt, {}, a, match("YES", "10.0.0.2"), a, true},
        {"first of the round stays", a, {a, b}, std::nullopt, match("YES", "10.0.0.3"), a, false},
        {"the stored pairing moves it", a, {a, b}, b, match("YES", "10.0.0.3"), b, true},
        {"a lost box gives way", a, {b}, std::nullopt, match("YES", "10.0.0.3"), b, true},
        {"no address, nothing", a, {a}, std::nullopt, match("YES"), a, false},
        {"NO clears", a, {a}, std::nullopt, match("NO"), std::nullopt, true},
        {"anything but YES clears", a, {a}, std::nullopt, match("MAYBE"), std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = ZVBoxInUse::shared();
        std::vector<ZVMatchedDeviceInfoPtr> list;
        for (const auto& ip : c.foundThisRound) list.push_back(found(ip));
        ZVUdpUtil::sharedSingleton().setArrDeviceInfoList(list);
        ZVUdpUtil::sharedSingleton().setDeviceConnectIP(c.paired);
        box->setAddress(c.before);
        changes = 0;
        // Reports reach it as the link posts them.
        core::NotificationCenter::defaultCenter().post(c.report.name, {}, c.report.userInfo);
        EXPECT_EQ(box->address(), c.after);
        EXPECT_EQ(changes, c.changed ? 1 : 0);
    }
}

TEST_F(BoxInUseTest, AnEmptyAddressIsNoBox) {
    auto box = ZVBoxInUse::shared();
    box->setAddress(std::string("10.0.0.2"));
    EXPECT_TRUE(box->hasBox());
    box->setAddress(std::string());
    EXPECT_FALSE(box->hasBox());
    EXPECT_EQ(box->address(), std::nullopt);
    EXPECT_EQ(changes, 2) << "every choice is told, the clearing one too";
}

}  // namespace
