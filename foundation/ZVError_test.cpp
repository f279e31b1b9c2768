/*
 * Checks error texts, error kinds and the logging of exceptions. Much of this rests on
 * process-wide state: the localization table, the probes of ZVErrorUtil, the settings, the
 * reachability override and the log sink. The tests of account and pay texts therefore set the
 * localization table before they compare, and the two fixtures undo their probes, override,
 * settings and sink after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/NSError+ZVError.h"
#include "foundation/ZVError.h"
#include "foundation/ZVErrorUtil.h"
#include "foundation/ZVLog.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"

namespace {

TEST(ZVErrorTest, MessageSlotStartsEmptyAndKeepsACopy) {
    ZVError error;
    EXPECT_FALSE(error.errorMessage().has_value());
    std::string text = "网络超时，请稍后重试";
    error.setErrorMessage(text);
    // Clearing the caller's string must leave the slot's text alone.
    text.clear();
    EXPECT_EQ(error.errorMessage(), "网络超时，请稍后重试");
    error.setErrorMessage(std::nullopt);
    EXPECT_FALSE(error.errorMessage().has_value());
}

TEST(NSErrorZVErrorTest, AccountTableRowsAndUnknownCodes) {
    // With an empty table the Chinese keys come back as the texts, so the rows can be compared
    // directly.
    core::setLocalizationTable({});
    const std::map<long, std::string> rows = {
        {-1, "未知错误"},
        {0, "成功"},
        {1, "失败"},
        {11, "信息不完整"},
        {12, "用户名已存在"},
        {13, "密码错误"},
        {21, "用户名应为4-32位字母或数字"},
        {22, "用户名应为4-32位字母或数字"},
        {23, "账户ID应为纯数字"},
        {31, "Email格式不正确"},
        {32, "Email长度不正确"},
        {41, "密码应为6-32位字母或数字"},
        {42, "密码应为6-32位字母或数字"},
        {43, "密码输入不一致"},
        {51, "设备受限"},
        {52, "账户ID不存在"},
        {53, "验证码过期，请重新获取"},
        {54, "密码不能为纯数字"},
        {55, "用户名不存在"},
        {56, "有未完成订单"},
        {57, "有未选择商品"},
        {58, "宽带错误"},
        {59, "手机号不匹配"},
        {60, "免费AP注册成功"},
        {66, "昵称无效"},
    };
    // A std::map silently drops a repeated key, so a code entered twice above would show here as a
    // smaller size.
    ASSERT_EQ(rows.size(), 25u);
    for (const auto& [code, text] : rows) {
        auto error = NSError_ZVError::accountErrorWithErrorCode(code);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "com.corvane.accountError");
        EXPECT_EQ(error->code, code);
        EXPECT_EQ(error->localizedDescription, text) << code;
    }
    // These codes lie in the gaps between rows and beyond both ends. An unknown code is not kept:
    // the error carries -1 together with that row's text.
    for (long unknown : {-2L, 2L, 10L, 24L, 61L, 65L, 67L, 999L}) {
        auto error = NSError_ZVError::accountErrorWithErrorCode(unknown);
        EXPECT_EQ(error->code, -1) << unknown;
        EXPECT_EQ(error->localizedDescription, "未知错误") << unknown;
    }
}

TEST(NSErrorZVErrorTest, AccountTextsGoThroughTheLocalizationTable) {
    // Code 13 finds a translation. Code 7 has no row and takes the text of -1, whose entry is
    // deliberately empty here to reach the fallback.
    core::setLocalizationTable({{"密码错误", "Wrong password"}, {"未知错误", ""}});
    EXPECT_EQ(NSError_ZVError::accountErrorWithErrorCode(13)->localizedDescription, "Wrong password");
    // An empty entry falls back to the key.
    EXPECT_EQ(NSError_ZVError::accountErrorWithErrorCode(7)->localizedDescription, "未知错误");
    core::setLocalizationTable({});
}

TEST(NSErrorZVErrorTest, PayErrorKeepsItsCode) {
    core::setLocalizationTable({});
    // Unlike an unknown account code, a pay code stays in the error, although its text is the
    // general one.
    auto error = NSError_ZVError::payErrorWithErrorCode(1203);
    EXPECT_EQ(error->domain, "com.corvane.payError");
    EXPECT_EQ(error->code, 1203);
    EXPECT_EQ(error->localizedDescription, "未知错误");
}

TEST(NSErrorZVErrorTest, LoginCodeTexts) {
    // Login codes have their own table: 0 means success among the account codes but gives the
    // general failure text here. 667 lies just below 668 and 669 and gets the general text too, so
    // codes match exactly and not by range.
    const std::vector<std::pair<long, std::string>> cases = {
        {693, "终端绑定设备数量超过限制，请联系客服"},
        {9984, "用户已注销，请重新注册"},
        {662, "用户名或密码错误"},
        {669, "密码错误，请重新输入"},
        {668, "用户未激活，请联系客服"},
        {0, "认证发生错误，请稍候重试"},
        {-1, "认证发生错误，请稍候重试"},
        {667, "认证发生错误，请稍候重试"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(NSError_ZVError::errorMessageFromErrorCode(code), text) << code;
}

class ZVErrorUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::files::setHome(core::files::makeTempDir("fnd-error"));
        core::settings::reset();
    }
    void TearDown() override {
        // The table test installs lambdas that refer to its loop variable, so they must not stay
        // installed after it ends.
        ZVErrorUtil::setPortalHostProbe(nullptr);
        ZVErrorUtil::setReachabilityProbe(nullptr);
        core::settings::reset();
        net::Reachability::shared().setStatusOverride(std::nullopt);
    }
};

TEST_F(ZVErrorUtilTest, KindsByDomainCodeHostAndReachability) {
    struct Case {
        const char* domain;
        long code;
        bool defaultHost;
        bool reachable;
        int kind;
    };
    // Only a timeout depends on the host, 3 for the default portal and 2 for another, whatever the
    // reachability. Only a failed connection depends on reachability, 4 when online and 1 when
    // not. Other codes of the URL domain give 0, and so do the same two code numbers under another
    // domain.
    const Case cases[] = {
        {core::kURLErrorDomain, core::urlerror::TimedOut, true, true, 3},
        {core::kURLErrorDomain, core::urlerror::TimedOut, false, true, 2},
        {core::kURLErrorDomain, core::urlerror::TimedOut, false, false, 2},
        {core::kURLErrorDomain, core::urlerror::CannotConnectToHost, true, true, 4},
        {core::kURLErrorDomain, core::urlerror::CannotConnectToHost, true, false, 1},
        {core::kURLErrorDomain, core::urlerror::CannotFindHost, true, false, 0},
        {core::kURLErrorDomain, core::urlerror::NotConnectedToInternet, true, false, 0},
        {"com.corvane.accountError", core::urlerror::TimedOut, true, true, 0},
        {"com.corvane.accountError", core::urlerror::CannotConnectToHost, true, false, 0},
    };
    for (const auto& c : cases) {
        ZVErrorUtil::setPortalHostProbe([&] { return c.defaultHost; });
        ZVErrorUtil::setReachabilityProbe([&] { return c.reachable; });
        core::Error error(c.domain, c.code);
        EXPECT_EQ(ZVErrorUtil::handleNSError(&error), c.kind) << c.domain << " " << c.code;
    }
    // An empty shared pointer goes through the second overload, which hands on a null pointer and
    // gets None.
    EXPECT_EQ(ZVErrorUtil::handleNSError(core::ErrorPtr()), 0);
}

TEST_F(ZVErrorUtilTest, DefaultProbesReadSettingsAndReachability) {
    auto timeout = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::TimedOut);
    auto refused = std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::CannotConnectToHost);

    core::settings::set("portal.defaultAddress", "http://127.0.0.1:8080/portal");
    EXPECT_EQ(ZVErrorUtil::handleNSError(timeout), 3) << "no address in use recorded: the default is in use";
    // The addresses are compared as text, so a different port alone makes this another portal.
    // Recording the default address explicitly, as done next, counts as the default again.
    core::settings::set("portal.addressInUse", "http://127.0.0.1:9090/portal");
    EXPECT_EQ(ZVErrorUtil::handleNSError(timeout), 2);
    core::settings::set("portal.addressInUse", "http://127.0.0.1:8080/portal");
    EXPECT_EQ(ZVErrorUtil::handleNSError(timeout), 3);

    // No probe is installed in this test, so the override reaches handleNSError through
    // net::Reachability. A mobile connection counts as reachable and gives 4.
    net::Reachability::shared().setStatusOverride(net::Reachability::NotReachable);
    EXPECT_EQ(ZVErrorUtil::handleNSError(refused), 1);
    net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWWAN);
    EXPECT_EQ(ZVErrorUtil::handleNSError(refused), 4);
}

class LogCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink refers to this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        core::log::setSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    void TearDown() override { core::log::resetSink(); }
    std::vector<std::string> lines;
};

TEST_F(LogCapture, PrintExceptionWritesTheOneLine) {
    ZVLog::printException(std::runtime_error("bad reply"), "ZVLiveUtil::getLiveList");
    ASSERT_EQ(lines.size(), 1u);
    // The type appears under its readable name, not the mangled one that typeid gives with GCC and
    // Clang. The spelling "exeption" is part of the expected line and has to match what the logger
    // writes.
    EXPECT_EQ(lines[0],
              "Function:[ ZVLiveUtil::getLiveList ] hasException:std::runtime_error, exeption reason:bad reply");
}

TEST_F(LogCapture, GuardReturnsTheEmptyResultAndLogs) {
    // A call that succeeds returns its own value, not the fallback, and logs nothing.
    auto ok = zvGuard("op", std::string("empty"), [] { return std::string("value"); });
    EXPECT_EQ(ok, "value");
    EXPECT_TRUE(lines.empty());

    auto failed = zvGuard("op", std::string("empty"), []() -> std::string { throw std::out_of_range("index 3"); });
    EXPECT_EQ(failed, "empty");
    // Without a fallback argument a failure gives an empty value of the return type. The thrown
    // int is no std::exception and has no reason text, so only the start of its line is checked
    // below.
    auto defaulted = zvGuard("op2", []() -> std::vector<int> { throw 42; });
    EXPECT_TRUE(defaulted.empty());
    bool ran = false;
    // The form without a result swallows the exception too, and what the callable did before
    // throwing remains.
    zvGuard("op3", [&] {
        ran = true;
        throw std::logic_error("late");
    });
    EXPECT_TRUE(ran);
    // One line for each of the three failures; the successful call added none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Function:[ op ] hasException:std::out_of_range, exeption reason:index 3");
    EXPECT_EQ(lines[1].rfind("Function:[ op2 ] hasException:", 0), 0u);
    EXPECT_EQ(lines[2], "Function:[ op3 ] hasException:std::logic_error, exeption reason:late");
}

}  // namespace
