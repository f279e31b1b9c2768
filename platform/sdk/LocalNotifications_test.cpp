/*
 * Exercises the shared scheduler on a virtual clock with a temporary home folder, so minutes of
 * waiting pass without real delay. Deliveries are gathered in delivered_ through the handler the
 * fixture installs. restart() swaps the loop's timers for those rebuilt from the file, which lets
 * a test compare the state before and after.
 */
#include "platform/sdk/LocalNotifications.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/RunLoop.h"

namespace {

class LocalNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: resetForTests() binds to the file under the current home and arms
        // timers on the current loop, so both must be in place before it runs.
        clock_ = core::RunLoop::main().resetWithVirtualClock();
        home_ = core::files::makeTempDir("zvsdk");
        core::files::setHome(home_);
        core::resetDevice();
        center().resetForTests();
        center().setDeliveryHandler([this](const sdk::LocalNotification& n) { delivered_.push_back(n); });
    }
    void TearDown() override {
        // Drops the handler, which captures this fixture; the scheduler outlives it.
        center().resetForTests();
        core::resetDevice();
        core::files::removeFile(home_);
    }

    static sdk::LocalNotifications& center() { return sdk::LocalNotifications::shared(); }

    sdk::LocalNotification make(double secondsFromNow, const std::string& programId) const {
        sdk::LocalNotification n;
        n.fireDate = core::nowWall() + secondsFromNow;
        n.alertBody = "body " + programId;
        n.soundName = sdk::LocalNotification::kDefaultSoundName;
        n.applicationIconBadgeNumber = 1;
        n.userInfo = {{"bookEpgProgramId", programId}, {"bookStatus", 0}};
        return n;
    }

    // As after a restart of the app: the loop loses its timers and the
    // scheduler reads its file again.
    void restart() {
        // Passing the same clock lets time go on from where the test stood.
        core::RunLoop::main().reset(clock_);
        center().reload();
        center().setDeliveryHandler([this](const sdk::LocalNotification& n) { delivered_.push_back(n); });
    }

    std::shared_ptr<core::VirtualClock> clock_;
    std::string home_;
    std::vector<sdk::LocalNotification> delivered_;
};

TEST_F(LocalNotificationsTest, ScheduleListCancelKeepOrderAndContent) {
    auto a = center().schedule(make(600, "A"));
    auto b = center().schedule(make(60, "B"));
    auto c = center().schedule(make(900, "C"));
    EXPECT_NE(a, b);

    auto list = center().scheduled();
    ASSERT_EQ(list.size(), 3u);
    // Scheduling order, not fire order.
    EXPECT_EQ(list[0].userInfo["bookEpgProgramId"], "A");
    EXPECT_EQ(list[1].userInfo["bookEpgProgramId"], "B");
    EXPECT_DOUBLE_EQ(list[1].fireDate, core::nowWall() + 60);
    EXPECT_TRUE(list[0].userInfo["bookStatus"].is_number());
    EXPECT_EQ(list[2].alertBody, "body C");

    EXPECT_TRUE(center().cancel(b));
    EXPECT_FALSE(center().cancel(b));
    EXPECT_FALSE(center().cancel("no-such-id"));
    ASSERT_EQ(center().scheduled().size(), 2u);

    // A cancelled notification never fires.
    core::RunLoop::main().runFor(120);
    // B was due at 60 seconds and 120 have passed, while A is not due until 600.
    EXPECT_TRUE(delivered_.empty());

    center().cancelAll();
    EXPECT_TRUE(center().scheduled().empty());
    // This ends at 1120 seconds, beyond A at 600 and C at 900.
    core::RunLoop::main().runFor(1000);
    EXPECT_TRUE(delivered_.empty());
    (void)c;
}

TEST_F(LocalNotificationsTest, DeliversAtItsFireDateOnTheVirtualClock) {
    center().schedule(make(300, "A"));
    center().schedule(make(100, "B"));
    // Starts the badge at 0, so the 1 seen later must come from B's delivery.
    center().setApplicationIconBadgeNumber(0);

    // Stops just short of B at 100 seconds. The next run reaches 100.5 and delivers B, and the
    // last one reaches 300.5 and delivers A.
    core::RunLoop::main().runFor(99.5);
    EXPECT_TRUE(delivered_.empty());
    core::RunLoop::main().runFor(1);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].userInfo["bookEpgProgramId"], "B");
    EXPECT_EQ(center().applicationIconBadgeNumber(), 1);
    // A delivered notification is no longer scheduled.
    ASSERT_EQ(center().scheduled().size(), 1u);
    EXPECT_EQ(center().scheduled()[0].userInfo["bookEpgProgramId"], "A");

    core::RunLoop::main().runFor(200);
    ASSERT_EQ(delivered_.size(), 2u);
    EXPECT_TRUE(center().scheduled().empty());
}

TEST_F(LocalNotificationsTest, PastFireDateIsDeliveredOnTheNextPass) {
    center().schedule(make(-10, "late"));
    // schedule() does not call the handler itself, even for an overdue date; the delivery waits
    // for the loop.
    EXPECT_TRUE(delivered_.empty());
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(delivered_.size(), 1u);
}

TEST_F(LocalNotificationsTest, ZeroBadgeNotificationLeavesTheBadge) {
    center().setApplicationIconBadgeNumber(5);
    auto n = make(1, "A");
    n.applicationIconBadgeNumber = 0;
    center().schedule(n);
    core::RunLoop::main().runFor(2);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(center().applicationIconBadgeNumber(), 5);
}

TEST_F(LocalNotificationsTest, StateSurvivesARestart) {
    auto a = center().schedule(make(100, "A"));
    center().schedule(make(200, "B"));
    // Has the earliest fire date, so if its cancellation were missing from the file it would show
    // up in both the list and the deliveries below.
    auto gone = center().schedule(make(50, "gone"));
    center().cancel(gone);
    center().setApplicationIconBadgeNumber(3);
    center().setAlertsAllowed(false);

    restart();

    auto list = center().scheduled();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].identifier, a);
    EXPECT_EQ(list[0].userInfo["bookEpgProgramId"], "A");
    EXPECT_EQ(list[0].alertBody, "body A");
    EXPECT_EQ(list[0].soundName, "default");
    EXPECT_EQ(center().applicationIconBadgeNumber(), 3);
    EXPECT_FALSE(center().alertsAllowed());

    // The timers are armed again after the restart.
    core::RunLoop::main().runFor(150);
    // At 150 seconds A, due at 100, has gone out and B, due at 200, still waits.
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].userInfo["bookEpgProgramId"], "A");

    // A new notification never reuses a stored identifier.
    auto c = center().schedule(make(10, "C"));
    // The first three calls took ln-1 to ln-3 and the counter was saved as 4, so C becomes ln-4.
    EXPECT_NE(c, a);
    EXPECT_NE(c, center().scheduled()[0].identifier);

    // One that came due while the app was not running is delivered at start.
    restart();
    // The clock moves on without the loop running, so B and C both fall due unseen and the second
    // restart finds them overdue.
    clock_->advance(1000);
    restart();
    core::RunLoop::main().runUntilIdle();
    // A from before, then B and C.
    EXPECT_EQ(delivered_.size(), 3u);
    EXPECT_TRUE(center().scheduled().empty());
}

TEST_F(LocalNotificationsTest, UnreadableFileGivesAnEmptySchedulerAndBadEntriesAreDropped) {
    // The first four texts yield no list: empty, not JSON, an array at the top, and a string where
    // the list belongs. In the last, a bare number, a numeric identifier, a missing date and a
    // text date are dropped; ln-7 stays and its array user info becomes an empty object.
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 0},
        {"not json", 0},
        {"[1,2,3]", 0},
        {R"({"notifications": "nope"})", 0},
        {R"({"notifications": [1, {"identifier": 5, "fireDate": 1}, {"identifier": "ln-9"},
            {"identifier": "ln-4", "fireDate": "soon"},
            {"identifier": "ln-7", "fireDate": 1767225700, "userInfo": [1]}]})",
         1},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(core::files::writeFileAtomic(center().filePath(), text));
        restart();
        auto list = center().scheduled();
        ASSERT_EQ(list.size(), expected);
        if (expected) {
            EXPECT_TRUE(list[0].userInfo.is_object());
            // The file has no counter, so it starts at 1 and ln-7 lifts it to 8. The dropped ln-9
            // does not count.
            EXPECT_NE(center().schedule(make(1, "X")), "ln-7");
        }
    }
}

TEST_F(LocalNotificationsTest, AlertPermissionFollowsTheDeviceUntilSet) {
    core::DeviceFacts facts;
    facts.notificationsAllowed = false;
    // Set after the scheduler has loaded, yet it takes effect, because the device facts are
    // consulted at the time of the question.
    core::setDevice(facts);
    EXPECT_FALSE(center().alertsAllowed());
    center().setAlertsAllowed(true);
    EXPECT_TRUE(center().alertsAllowed());
    center().setAlertsAllowed(false);
    EXPECT_FALSE(center().alertsAllowed());
}

TEST_F(LocalNotificationsTest, SchedulingFromSeveralThreadsKeepsEveryNotification) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            // The dates lie at least 1000 seconds ahead and the loop is not run, so nothing is
            // delivered and 4 times 25 entries must remain.
            for (int i = 0; i < 25; ++i) center().schedule(make(1000 + i, std::to_string(t * 100 + i)));
        });
    for (auto& th : threads) th.join();
    auto list = center().scheduled();
    ASSERT_EQ(list.size(), 100u);
    // A set drops duplicates, so a size of 100 shows that no two threads were given the same
    // identifier.
    std::set<std::string> ids;
    for (const auto& n : list) ids.insert(n.identifier);
    EXPECT_EQ(ids.size(), 100u);
    // Each write happens under the same lock as its change, so the last one must have put all 100
    // in the file.
    restart();
    EXPECT_EQ(center().scheduled().size(), 100u);
}

}  // namespace
