/*
 * Checks the version comparison and reply parsing on their own, then the whole check against a
 * scripted portal. The fixture serves a lookup reply built from published, sets the running
 * version to 1.4.2 and collects offered versions through the handler. Tests move the main run loop
 * forward to make the next check due, so no real waiting is needed.
 */
#include "shell/ZVAppUpdateChecker.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/core/Settings.h"
#include "shell/testing/ShellTestFixture.h"

namespace {

using zvtest::Answer;

TEST(AppUpdateVersionTest, ComparesDottedNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", 0},  {"1.10", "1.9", 1}, {"2", "10", -1},     {"1.2.3b", "1.2.3", 0},
        {"v2.0", "1.9.9", 1}, {"", "0", 0},       {"1.0.1", "1.0", 1}, {" 3.1 ", "3.1", 0},
        {"1..2", "1.0.2", 0}, {"-1", "0", 0},     {"0.9", "1", -1},
    };
    // Each pair is compared both ways, since swapping the arguments must flip the sign and leave 0
    // as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(ZVAppUpdateChecker::compareVersion(c.a, c.b), c.expected);
        EXPECT_EQ(ZVAppUpdateChecker::compareVersion(c.b, c.a), -c.expected);
    }
}

TEST(AppUpdateVersionTest, ReadsTheLookupReply) {
    auto plain = ZVAppUpdateChecker::parseLookupReply(R"({"version":"2.1","url":"https://u.example/app"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->version, "2.1");
    EXPECT_EQ(plain->url, "https://u.example/app");
    auto listed =
        ZVAppUpdateChecker::parseLookupReply(R"({"resultCount":1,"results":[{"version":"3.0","trackViewUrl":"t"}]})");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->version, "3.0");
    EXPECT_EQ(listed->url, "t");
    // Replies that must give no release, among them an empty list, a "results" that is not a list
    // and a version given as a number.
    for (const char* bad : {"", "[]", "{}", R"({"results":[]})", R"({"version":2})", R"({"results":"x"})", "not json"})
        EXPECT_FALSE(ZVAppUpdateChecker::parseLookupReply(bad)) << bad;
}

class AppUpdateCheckTest : public zvshelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The reply is put together on each request, so a test can change published between two
        // checks.
        portal().serveHttp("/lookup", [this](const zvtest::RecordedRequest&) {
            ++lookups;
            return Answer::http(
                200, R"({"results":[{"version":")" + published + R"(","trackViewUrl":"https://u.example/a"}]})",
                "application/json");
        });
        core::settings::set("shell.versionLookupUrl", portal().address() + "lookup");
        core::settings::set("shell.appVersion", "1.4.2");
        ZVAppUpdateChecker::setNewerReleaseHandler(
            [this](const ZVAppUpdateChecker::Release& r) { offered.push_back(r.version); });
    }
    // Starts the check directly and lets its queued work finish. The result is dropped, because
    // some calls are meant to start nothing.
    void becomeActive() {
        ZVAppUpdateChecker::checkIfDue();
        pump();
    }
    // Atomic, so the route may count from whichever thread answers the request.
    std::atomic<int> lookups{0};
    std::string published = "1.5.0";
    std::vector<std::string> offered;
};

TEST_F(AppUpdateCheckTest, LooksAtMostEveryTwelveHours) {
    becomeActive();
    EXPECT_EQ(lookups, 1);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "1.5.0");

    // Eleven hours are still under the interval. The further hour below makes it twelve, and a
    // check is due as soon as the elapsed time is no longer less than the interval.
    core::RunLoop::main().runFor(11 * 3600.0);
    becomeActive();
    EXPECT_EQ(lookups, 1);

    core::RunLoop::main().runFor(3600.0);
    becomeActive();
    EXPECT_EQ(lookups, 2);
}

TEST_F(AppUpdateCheckTest, OffersOnlyANewerVersion) {
    // Equal, then older because 1.4 reads as 1.4.0, then older in its second part, 3 against 4.
    for (const char* version : {"1.4.2", "1.4", "1.3.9"}) {
        published = version;
        core::RunLoop::main().runFor(ZVAppUpdateChecker::kCheckInterval);
        becomeActive();
    }
    // Shows that all three lookups took place, so the empty list comes from the comparison and not
    // from checks that were skipped.
    EXPECT_EQ(lookups, 3);
    EXPECT_TRUE(offered.empty());
}

TEST_F(AppUpdateCheckTest, AReplyLongerThanItsLimitOffersNothing) {
    // The notes alone fill the default limit of 1024 * 1024 bytes, and the JSON around them goes
    // over it. Version 9.0 is newer than 1.4.2, so only the length can keep it from being offered.
    portal().serveHttp("/lookup", Answer::http(200,
                                               R"({"results":[{"version":"9.0","trackViewUrl":"https://u.example/a",)"
                                               R"("notes":")" +
                                                   std::string(1 << 20, 'n') + R"("}]})",
                                               "application/json"));
    becomeActive();
    EXPECT_TRUE(offered.empty());
}

TEST_F(AppUpdateCheckTest, NoLookupAddressNoCheck) {
    core::settings::set("shell.versionLookupUrl", "");
    // False comes back before the date is stored, so a check without an address does not use up
    // the interval.
    EXPECT_FALSE(ZVAppUpdateChecker::checkIfDue());
    pump();
    EXPECT_EQ(lookups, 0);
}

TEST_F(AppUpdateCheckTest, TheDefaultOfferOpensTheUpdatePage) {
    // Removes the handler set by SetUp, so the release goes to the built-in alert.
    ZVAppUpdateChecker::setNewerReleaseHandler(nullptr);
    // Gives the alert a visible key window in which its button can be tapped.
    auto window = ui::create<ui::Window>();
    window->makeKeyAndVisible();
    becomeActive();
    ASSERT_EQ(ui::DialogBase::visibleDialogs().size(), 1u);
    ASSERT_TRUE(driver.tapText("前往更新"));
    driver.advance(0.5);
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(ui::Application::shared().openedURLs()[0], "https://u.example/a");
}

}  // namespace
