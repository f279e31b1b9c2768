// Programme bookings on the virtual clock, with the real notification
// scheduler and the real reminder table.
#include "live/ZVProgramBookingUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/sdk/LocalNotifications.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;

// Gives each test a local portal, a virtual clock and a fixed time zone, so times can be compared
// exactly. Tests that call captureSync inspect the records in updated_ and deleted_; the others
// let ZVCloudUtil save to the real table and drive the main run loop until the save has happened.
class BookingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A portal on loopback: the cloud sync asks it for the time and takes the pushes.
        env_ = std::make_unique<zvtest::PortalTestEnvironment>();
        clock_ = std::dynamic_pointer_cast<core::VirtualClock>(core::RunLoop::main().clock());
        // The cast gives null if the main run loop is not on a virtual clock, and the set-up then
        // stops before any time is relied on.
        ASSERT_TRUE(clock_);
        // Start times are text without a zone, so a fixed zone makes their conversion to seconds
        // the same on every machine.
        core::dates::setDeviceTimeZone("Asia/Shanghai");
        ZVSystemUtil::resetForTests();
        ZVCloudUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        ZVProgramBookingUtil::resetSharedSingleton();
        center().resetForTests();
        // The handler points into this fixture and must not be called once the fixture is gone,
        // which is why TearDown resets the scheduler.
        center().setDeliveryHandler([this](const sdk::LocalNotification& n) { delivered_.push_back(n); });
    }
    // The environment goes last, so the singletons are reset while it still exists.
    void TearDown() override {
        ZVProgramBookingUtil::resetSharedSingleton();
        ZVCloudUtil::resetSharedSingleton();
        center().resetForTests();
        ZVDBUtil::resetSharedSingleton();
        core::dates::resetDeviceTimeZone();
        env_.reset();
    }

    static sdk::LocalNotifications& center() { return sdk::LocalNotifications::shared(); }
    static ZVProgramBookingUtil& booking() { return ZVProgramBookingUtil::sharedSingleton(); }
    // Setting this preference is enough to change who owns the bookings made and seen from then
    // on.
    static void logIn(const std::string& user) { core::Preferences::shared().setString("user_current", user); }
    static void logOut() { core::Preferences::shared().removeObjectForKey("user_current"); }

    // Records what would go to the cloud instead of saving it.
    void captureSync() {
        ZVProgramBookingUtil::ReminderSync sync;
        sync.updateLiveRemindInfo = [this](const ZVLiveRemindInfoPtr& r) {
            // The functions run on whichever thread books or unbooks, hence the lock around the
            // vectors.
            std::lock_guard<std::mutex> guard(mutex_);
            // Stores a copy, so a later change to the record cannot alter what the test compares.
            updated_.push_back(std::make_shared<ZVLiveRemindInfo>(*r));
        };
        sync.deleteLiveRemindInfo = [this](const ZVLiveRemindInfoPtr& r) {
            std::lock_guard<std::mutex> guard(mutex_);
            deleted_.push_back(std::make_shared<ZVLiveRemindInfo>(*r));
        };
        // With both functions set, neither bookings nor deletions go from the service to
        // ZVCloudUtil, and the service leaves the reminder table untouched.
        booking().setReminderSync(sync);
    }

    static double now() { return core::nowWall(); }
    // Cuts the fraction, as the service does when it writes a reminder time in whole seconds.
    static long long whole(double t) { return static_cast<long long>(t); }

    // startsIn counts seconds from the virtual now and may be negative. The start is kept as text,
    // so tests that need its exact value read it back with fullDateForTimeString.
    static ZVEpgPtr programme(const std::string& id, double startsIn, const std::string& name = "News") {
        auto epg = std::make_shared<ZVEpg>();
        epg->programID = id;
        epg->programName = name;
        epg->startTime = ZVTimeUtil::formatFullDateFromDate(core::nowWall() + startsIn);
        return epg;
    }
    // The two image addresses differ, so a mix-up between them shows in the results. epgSeriesName
    // is left unset, which means its key must not appear in the user information.
    static ZVLiveInfoPtr channel() {
        auto c = std::make_shared<ZVLiveInfo>();
        c->channelID = "ch1";
        c->channelName = "CCTV-1";
        c->imageUrl = "http://logo/small.png";
        c->channelImageUrl = "http://logo/real.png";
        c->epgSeriesId = "s1";
        return c;
    }
    // Overdue rows are included, so the count does not drop merely because time has passed.
    std::vector<ZVLiveRemindInfoPtr> storedReminders() {
        auto store = ZVDBUtil::sharedSingleton();
        return store ? ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*store)
                     : std::vector<ZVLiveRemindInfoPtr>{};
    }
    // Imitates a new launch inside one process: the run loop starts over on the same clock, so
    // time continues where it was, the scheduler reloads its notifications, and the database
    // singleton is dropped.
    static void restart() {
        core::RunLoop::main().reset(core::RunLoop::main().clock());
        center().reload();
        ZVDBUtil::resetSharedSingleton();
    }

    // Until the cloud sync's save (queued to the main queue) has run.
    bool waitForStored(size_t count) {
        // A count of 0 serves to wait for a deletion in the same way.
        return core::RunLoop::main().runUntil([&] { return storedReminders().size() == count; });
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env_;
    std::shared_ptr<core::VirtualClock> clock_;
    std::vector<sdk::LocalNotification> delivered_;
    // Guards updated_ and deleted_ while the sync functions write to them; the tests read them
    // without it, after the booking calls have returned.
    std::mutex mutex_;
    std::vector<ZVLiveRemindInfoPtr> updated_, deleted_;
};

// Follows one booking from the guide entry through the notification to the stored row, with the
// real cloud sync in between.
TEST_F(BookingTest, BookingSchedulesTheNotificationAndStoresTheReminder) {
    logIn("alice");
    auto epg = programme("p1", 600);
    const double start = *ZVTimeUtil::fullDateForTimeString(*epg->startTime);
    ASSERT_TRUE(booking().addProgramBookingWithEpg(epg, channel()));

    auto scheduled = center().scheduled();
    ASSERT_EQ(scheduled.size(), 1u);
    const auto& n = scheduled[0];
    // The reminder lies 300 s before the start and the notification 30 s before that: a programme
    // 600 s away fires after 270 s.
    EXPECT_DOUBLE_EQ(n.fireDate, start - 330);
    EXPECT_EQ(n.alertBody, "CCTV-1:News 即将开始播放 点击可前往观看");
    EXPECT_EQ(n.applicationIconBadgeNumber, 1);
    EXPECT_EQ(n.soundName, sdk::LocalNotification::kDefaultSoundName);
    EXPECT_EQ(n.timeZone, "");
    const std::string remind = std::to_string(whole(start) - 300) + "000";
    const Json expected{{"bookUser", "alice"},
                        {"bookEpgChannelName", "CCTV-1"},
                        {"bookEpgProgramName", "News"},
                        {"bookEpgProgramId", "p1"},
                        {"bookEpgStartTime", *epg->startTime},
                        {"bookChannelId", "ch1"},
                        {"bookEpgSeriesId", "s1"},
                        {"bookChannelImageUrl", "http://logo/real.png"},
                        {"bookChannelUrl", "http://logo/small.png"},
                        {"bookLocalModifyTime", std::to_string(whole(now())) + "000"},
                        {"bookServerModifyTime", "0"},
                        {"bookRemindTime", remind},
                        {"bookStatus", 0}};
    // Comparing the whole object also catches a key that should not be there, such as
    // bookEpgSeriesName, which this channel does not have.
    EXPECT_EQ(n.userInfo, expected);
    EXPECT_TRUE(n.userInfo["bookStatus"].is_number());

    // The cloud sync saves it (and, with nobody's cloud switch on, pushes nothing).
    ASSERT_TRUE(waitForStored(1));
    auto stored = storedReminders();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->programId, "p1");
    EXPECT_EQ(stored[0]->channelID, "ch1");
    EXPECT_EQ(stored[0]->remindTime, remind);
    EXPECT_EQ(stored[0]->status, 0);
    EXPECT_TRUE(booking().isAlreadyInBookedWithEpgProgramID("p1"));
    EXPECT_FALSE(booking().isAlreadyInBookedWithEpgProgramID("p2"));
}

// Walks both limits of the time rule. A start 331 s away leaves the reminder 31 s ahead, so the 30
// s lead fits and the notification fires in 1 s; at 330 s the lead no longer fits and it fires at
// the reminder time. At 300 s the reminder is due this instant and still accepted, while at 299 s
// it is one second past and refused.
TEST_F(BookingTest, FireDateAndPastRule) {
    captureSync();
    struct Case {
        const char* name;
        double startsIn;
        bool booked;
        // Seconds between the notification and the start; not looked at when the booking is
        // refused.
        double firesBeforeStart;
    };
    const std::vector<Case> cases = {
        {"ten minutes ahead", 600, true, 330},
        {"reminder 31 s ahead", 331, true, 330},
        {"reminder exactly 30 s ahead", 330, true, 300},
        {"reminder 20 s ahead", 320, true, 300},
        {"reminder due now", 300, true, 300},
        {"reminder a second ago", 299, false, 0},
        {"four minutes ahead", 240, false, 0},
        {"already started", -60, false, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size checked below is that of this booking alone.
        updated_.clear();
        // A fresh id for each case keeps the duplicate check from refusing it because of an
        // earlier one.
        const std::string id = "p" + std::to_string(i++);
        auto epg = programme(id, c.startsIn);
        EXPECT_EQ(booking().addProgramBookingWithEpg(epg, channel()), c.booked);
        EXPECT_EQ(booking().isAlreadyInBookedWithEpgProgramID(id), c.booked);
        // A refused booking is neither stored nor pushed.
        EXPECT_EQ(updated_.size(), c.booked ? 1u : 0u);
        if (!c.booked) continue;
        const double start = *ZVTimeUtil::fullDateForTimeString(*epg->startTime);
        // Earlier cases remain scheduled, so the newest notification is the one to look at.
        EXPECT_DOUBLE_EQ(center().scheduled().back().fireDate, start - c.firesBeforeStart);
    }

    auto unreadable = programme("bad", 600);
    // This text is no date, so the reminder time becomes "0000" and is refused as past.
    unreadable->startTime = "soon";
    EXPECT_FALSE(booking().addProgramBookingWithEpg(unreadable, channel()));
}

TEST_F(BookingTest, ReminderTimeChecks) {
    const std::string ahead = std::to_string(whole(now()) + 600) + "000";
    struct Case {
        const char* name;
        std::optional<std::string> remindTime;
        bool booked;
    };
    // "123" fails on its length alone. "abcd" is long enough, but the "a" left after dropping
    // three characters is not a number. "0000" is a valid number, 0 seconds, and is refused as
    // past.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, false}, {"empty", "", false},          {"three characters", "123", false},
        {"not a number", "abcd", false}, {"zero stamp", "0000", false}, {"ahead", ahead, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_shared<ZVLiveRemindInfo>();
        r->programId = "r" + std::to_string(i++);
        r->channelID = "ch1";
        r->remindTime = c.remindTime;
        EXPECT_EQ(booking().addProgramBookingWithLiveRemindInfo(r), c.booked);
    }
    // A reminder from the cloud has no start time: its own time is shown instead.
    auto last = center().scheduled().back();
    EXPECT_EQ(last.userInfo["bookEpgStartTime"], ZVTimeUtil::formatFullDateFromDate(whole(now()) + 600));
    EXPECT_FALSE(last.userInfo.contains("bookEpgChannelName"));
    // With neither name set, the text keeps just its separators.
    EXPECT_EQ(last.alertBody, ": 即将开始播放 点击可前往观看");
    // Scheduling an existing record stores nothing.
    EXPECT_TRUE(storedReminders().empty());
    EXPECT_FALSE(booking().addProgramBookingWithLiveRemindInfo(nullptr));
}

// The same programme can be booked once by each owner, because the duplicate check looks only at
// the current owner's notifications. Switching the user changes what is seen, not what is
// scheduled.
TEST_F(BookingTest, OwnersSeeOnlyTheirOwnBookings) {
    captureSync();
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    // Refused because freeUser already holds p1; alice can still book the same programme below.
    EXPECT_FALSE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    EXPECT_EQ(center().scheduled()[0].userInfo["bookUser"], "freeUser");

    logIn("alice");
    EXPECT_FALSE(booking().isAlreadyInBookedWithEpgProgramID("p1"));
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p2", 700), channel()));
    EXPECT_EQ(booking().getArrayBookedUserInfo().size(), 2u);

    logOut();
    EXPECT_TRUE(booking().isAlreadyInBookedWithEpgProgramID("p1"));
    EXPECT_FALSE(booking().isAlreadyInBookedWithEpgProgramID("p2"));
    ASSERT_EQ(booking().getArrayBookedUserInfo().size(), 1u);

    // An empty user name is nobody.
    logIn("");
    // The one booking seen is p1 of freeUser, the owner that applies while nobody is logged in.
    EXPECT_EQ(booking().getArrayBookedUserInfo().size(), 1u);

    logIn("bob");
    EXPECT_TRUE(booking().getArrayBookedUserInfo().empty());
    logIn("alice");
    EXPECT_TRUE(booking().isAlreadyInBookedWithEpgProgramID("p2"));
    // Every owner's notifications stay scheduled.
    EXPECT_EQ(center().scheduled().size(), 3u);
}

TEST_F(BookingTest, AlertPermissionIsAskedOnlyAfterSystemEight) {
    struct Case {
        const char* version;
        bool allowed;
        bool booked;
    };
    // On 8.0 the booking succeeds with alerts off, since permission is consulted only above that
    // version. The "10" row shows that versions compare as numbers: as plain text it would sort
    // before "8.0" and the permission would be skipped.
    const std::vector<Case> cases = {
        {"8.0", false, true}, {"7.1", false, true}, {"8.1", false, false}, {"9.0", true, true}, {"10", false, false},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        core::DeviceFacts facts;
        facts.systemVersion = c.version;
        core::setDevice(facts);
        // Set before the booking, because permission is read when the notification is scheduled.
        center().setAlertsAllowed(c.allowed);
        EXPECT_EQ(booking().addProgramBookingWithEpg(programme("p" + std::to_string(i++), 600), channel()), c.booked);
    }
}

TEST_F(BookingTest, NotificationFiresOnTheVirtualClockAndSurvivesARestart) {
    logIn("alice");
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p2", 1200), channel()));
    // Brings the badge to 0 first, so the 1 found later must come from the delivered notification.
    booking().cleanApplicationIconBadgeNumber();
    EXPECT_EQ(center().applicationIconBadgeNumber(), 0);
    // Both saves have to run before restart(), which resets the run loop they are queued on.
    ASSERT_TRUE(waitForStored(2));

    restart();
    EXPECT_TRUE(booking().isAlreadyInBookedWithEpgProgramID("p1"));
    EXPECT_EQ(booking().getArrayRemindInfoUnoverdue().size(), 2u);

    // p1 starts 600 s after booking, so its notification is due at 270 s: nothing has arrived
    // after 269 s, and exactly one after 271 s.
    core::RunLoop::main().runFor(269);
    EXPECT_TRUE(delivered_.empty());
    core::RunLoop::main().runFor(2);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_EQ(delivered_[0].userInfo["bookEpgProgramId"], "p1");
    EXPECT_EQ(delivered_[0].userInfo["bookChannelId"], "ch1");
    EXPECT_EQ(center().applicationIconBadgeNumber(), 1);
    // A fired booking no longer counts as booked; its reminder stays stored
    // and becomes past once its time has gone by.
    EXPECT_FALSE(booking().isAlreadyInBookedWithEpgProgramID("p1"));
    EXPECT_EQ(booking().getArrayRemindInfoUnoverdue().size(), 2u);
    // Brings the time to 301 s, just beyond p1's reminder at 300 s. The reminder of p2 lies at 900
    // s and stays ahead.
    core::RunLoop::main().runFor(30);
    EXPECT_EQ(booking().getArrayRemindInfoUnoverdue().size(), 1u);
    ASSERT_EQ(booking().getArrayRemindInfoOverdue().size(), 1u);
    EXPECT_EQ(booking().getArrayRemindInfoOverdue()[0]->programId, "p1");
}

TEST_F(BookingTest, UnbookingCancelsAndHandsOverTheDeletion) {
    captureSync();
    logIn("alice");
    auto epg = programme("p1", 600);
    const double start = *ZVTimeUtil::fullDateForTimeString(*epg->startTime);
    ASSERT_TRUE(booking().addProgramBookingWithEpg(epg, channel()));
    // Moves time on, so the deletion's local time can be told apart from that of the booking.
    clock_->advance(5);

    ASSERT_TRUE(booking().removeProgramBookingWithEpgProgramId("p1"));
    EXPECT_TRUE(center().scheduled().empty());
    ASSERT_EQ(deleted_.size(), 1u);
    const auto& d = *deleted_[0];
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.programId, "p1");
    EXPECT_EQ(d.channelID, "ch1");
    EXPECT_EQ(d.channelName, "CCTV-1");
    EXPECT_EQ(d.programName, "News");
    EXPECT_EQ(d.channelLogoUrl, "http://logo/real.png");
    EXPECT_EQ(d.startTime, *epg->startTime);
    // The deletion record does not take over bookChannelUrl, so this field stays unset although
    // the booking had it.
    EXPECT_FALSE(d.imageUrl);
    EXPECT_EQ(d.serverModifyTime, "0");
    EXPECT_EQ(d.localModifyTime, std::to_string(whole(now())) + "000");
    // The reminder the portal knows: start − 300 s, not the start.
    EXPECT_EQ(d.remindTime, std::to_string(whole(start) - 300) + "000");

    // The second attempt finds no notification, and as the sync was captured there is no stored
    // reminder to fall back on either.
    EXPECT_FALSE(booking().removeProgramBookingWithEpgProgramId("p1"));
    EXPECT_EQ(deleted_.size(), 1u);
}

// Alice and bob both hold p1, so a removal that matched by programme id alone would hit the wrong
// notification.
TEST_F(BookingTest, UnbookingNeverTouchesAnotherOwnersBooking) {
    captureSync();
    logIn("alice");
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p2", 600), channel()));
    logIn("bob");
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));

    ASSERT_TRUE(booking().removeProgramBookingWithEpgProgramId("p1"));
    // p2 belongs to alice, so bob has neither a notification nor a stored reminder for it.
    EXPECT_FALSE(booking().removeProgramBookingWithEpgProgramId("p2"));
    // Bob has nothing left by now; the call still returns true and hands over no further deletion.
    EXPECT_TRUE(booking().removeAllProgramBooking());
    EXPECT_EQ(deleted_.size(), 1u);
    auto left = center().scheduled();
    ASSERT_EQ(left.size(), 2u);
    for (const auto& n : left) EXPECT_EQ(n.userInfo["bookUser"], "alice");

    // The cloud's deletion cancels alice's notification only, and pushes nothing.
    logIn("alice");
    auto cloudDeleted = std::make_shared<ZVLiveRemindInfo>();
    // The removal looks at the programme id only; the status does not affect it.
    cloudDeleted->programId = "p2";
    cloudDeleted->status = -1;
    EXPECT_TRUE(booking().removeProgramBookingWithLiveRemindInfo(cloudDeleted));
    EXPECT_FALSE(booking().removeProgramBookingWithLiveRemindInfo(cloudDeleted));
    EXPECT_EQ(deleted_.size(), 1u);
    // Only p1 is left for alice, so this adds one deletion to the single one recorded before.
    EXPECT_TRUE(booking().removeAllProgramBooking());
    EXPECT_TRUE(center().scheduled().empty());
    EXPECT_EQ(deleted_.size(), 2u);
}

// Covers the second route of unbooking: with no notification to cancel, the deletion record is
// copied from the stored row.
TEST_F(BookingTest, AStoredReminderWithoutItsNotificationCanStillBeUnbooked) {
    logIn("alice");
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p1", 600), channel()));
    center().cancelAll();  // as if the system had cleared it
    ASSERT_TRUE(waitForStored(1));
    // Gives the deletion a later local time than the stored booking.
    clock_->advance(5);
    EXPECT_TRUE(booking().removeProgramBookingWithEpgProgramId("p1"));
    // The row disappears only once the run loop has carried out the deletion, so the test waits
    // for it.
    EXPECT_TRUE(waitForStored(0));
    // Now neither a notification nor a stored row is left, and the call reports that.
    EXPECT_FALSE(booking().removeProgramBookingWithEpgProgramId("p1"));
}

TEST_F(BookingTest, BookingAgainFromTheUserInformation) {
    captureSync();
    auto epg = programme("p1", 900);
    ASSERT_TRUE(booking().addProgramBookingWithEpg(epg, channel()));
    // Copied before cancelAll, because the user information is the only input for booking again.
    Json info = center().scheduled()[0].userInfo;
    // Without this the duplicate check would refuse to book p1 a second time.
    center().cancelAll();
    updated_.clear();

    ASSERT_TRUE(booking().addProgramBookingWithDicNotificationInfo(info));
    ASSERT_EQ(updated_.size(), 1u);
    EXPECT_EQ(updated_[0]->channelLogoUrl, "http://logo/real.png");
    EXPECT_EQ(updated_[0]->startTime, *epg->startTime);
    EXPECT_EQ(center().scheduled()[0].userInfo["bookEpgSeriesId"], "s1");

    // Each required key is tried first as an empty text and then as missing; both must be refused.
    for (const char* key : {"bookEpgProgramName", "bookEpgProgramId", "bookEpgStartTime", "bookChannelId",
                            "bookEpgChannelName", "bookChannelUrl"}) {
        SCOPED_TRACE(key);
        Json partial = info;
        partial[key] = "";
        EXPECT_FALSE(booking().addProgramBookingWithDicNotificationInfo(partial));
        partial.erase(key);
        EXPECT_FALSE(booking().addProgramBookingWithDicNotificationInfo(partial));
    }
    // An array has no keys to look up, so the required fields are missing and the call returns
    // false instead of throwing.
    EXPECT_FALSE(booking().addProgramBookingWithDicNotificationInfo(Json::array()));
}

// This user information has no bookRemindTime, so the reminder time has to come from the start.
TEST_F(BookingTest, DeletionRecordOfAnOlderBookingUsesItsStartTime) {
    Json info{{"bookEpgProgramId", "p9"},
              {"bookChannelId", "c9"},
              {"bookEpgStartTime", "20260101100000"},
              {"bookEpgChannelName", ""},
              {"bookStatus", 0}};
    auto d = booking().getLiveRemindInfoDeleteWithDicNotiInfo(info);
    // 10:00:00 in the fixture's time zone, taken over without subtracting 300 s.
    EXPECT_EQ(d->remindTime, std::to_string(whole(core::dates::fromComponents(2026, 1, 1, 10, 0, 0))) + "000");
    // The empty channel name is read as absent, not as an empty text.
    EXPECT_FALSE(d->channelName);
    EXPECT_EQ(d->status, -1);
    info["bookEpgStartTime"] = "garbage";
    // An unreadable start counts as 0 seconds, and the three added zeros make it "0000".
    EXPECT_EQ(booking().getLiveRemindInfoDeleteWithDicNotiInfo(info)->remindTime, "0000");
}

TEST_F(BookingTest, PastListIncludesRemindersWithoutAUsableTime) {
    logIn("alice");
    auto store = ZVDBUtil::sharedSingleton();
    ASSERT_TRUE(store);
    struct Row {
        const char* id;
        std::string remindTime;
        bool past;
    };
    // "0" and the empty text are too short to hold a time, so they count as past. A reminder due
    // exactly now is past in this list, although a new booking for that same moment would still be
    // accepted.
    const std::vector<Row> rows = {
        {"ahead", std::to_string(whole(now()) + 600) + "000", false},
        {"gone", std::to_string(whole(now()) - 600) + "000", true},
        {"due now", std::to_string(whole(now())) + "000", true},
        {"zero", "0", true},
        {"empty", "", true},
    };
    for (const auto& r : rows) {
        auto info = std::make_shared<ZVLiveRemindInfo>();
        info->channelID = "ch1";
        info->programId = r.id;
        info->remindTime = r.remindTime;
        info->localModifyTime = std::to_string(whole(now())) + "000";
        info->serverModifyTime = "0";
        // Rows are written straight to the table, because the service refuses to book a reminder
        // that is past or has no usable time.
        ZVDBUtil_LiveRemind::saveLiveRemindInfo(*store, info);
    }
    // Sets make the comparison independent of the order in which the queries return the rows.
    std::set<std::string> past, ahead;
    for (auto& r : booking().getArrayRemindInfoOverdue()) past.insert(*r->programId);
    for (auto& r : booking().getArrayRemindInfoUnoverdue()) ahead.insert(*r->programId);
    EXPECT_EQ(past, (std::set<std::string>{"gone", "due now", "zero", "empty"}));
    EXPECT_EQ(ahead, (std::set<std::string>{"ahead"}));
}

// Four threads try to book one programme id. If the duplicate check and the scheduling were not
// under one lock, several could find it free and schedule it more than once.
TEST_F(BookingTest, ConcurrentBookingsOfOneProgrammeScheduleItOnce) {
    captureSync();
    std::atomic<int> booked{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread has its own record, so the only things they contend for are the service
            // and the counter.
            auto r = std::make_shared<ZVLiveRemindInfo>();
            r->programId = "same";
            r->remindTime = std::to_string(whole(now()) + 600) + "000";
            if (booking().addProgramBookingWithLiveRemindInfo(r)) ++booked;
        });
    // The counts are final only after every thread has finished.
    for (auto& t : threads) t.join();
    EXPECT_EQ(booked.load(), 1);
    EXPECT_EQ(center().scheduled().size(), 1u);
}

TEST_F(BookingTest, WithTheCloudSwitchOnTheBookingAndItsDeletionArePushed) {
    env_->logIn("alice", "token-1");
    // With this switch off, bookings are saved but not pushed, and the wait for a request below
    // would not be met.
    ZVPreferenceUtil::setGlobalBoolKey("auto_cloud_on", true);
    auto& portal = env_->portal();
    auto epg = programme("p1", 600);
    const double start = *ZVTimeUtil::fullDateForTimeString(*epg->startTime);
    const std::string remind = std::to_string(whole(start) - 300) + "000";
    ASSERT_TRUE(booking().addProgramBookingWithEpg(epg, channel()));
    // The push does not finish within the booking call, so the run loop is driven until the portal
    // has seen a request.
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !portal.requestsFor("updateRemind").empty(); }));
    auto pushed = portal.lastRequest("updateRemind")->parameters();
    ASSERT_TRUE(pushed);
    EXPECT_EQ((*pushed)["reminds"][0]["channelId"], "ch1");
    // What is pushed is the reminder time, start minus 300 s, and not the fire date, which lies
    // another 30 s earlier.
    EXPECT_EQ((*pushed)["reminds"][0]["remindTime"], remind);

    // Lets the queued save finish first, so it cannot run after the deletion that follows.
    ASSERT_TRUE(waitForStored(1));
    clock_->advance(5);
    ASSERT_TRUE(booking().removeProgramBookingWithEpgProgramId("p1"));
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return !portal.requestsFor("deleteRemind").empty(); }));
    auto deleted = portal.lastRequest("deleteRemind")->parameters();
    ASSERT_TRUE(deleted);
    // The portal knows the reminder by channel and reminder time.
    EXPECT_EQ((*deleted)["deletes"][0]["channelId"], "ch1");
    EXPECT_EQ((*deleted)["deletes"][0]["remindTime"], remind);
}

// Checks the path from the cloud into the service: the answer to one reminder query schedules a
// notification for p7 and cancels the existing one for p8.
TEST_F(BookingTest, TheCloudReminderQueryArmsAndCancelsThroughTheService) {
    env_->logIn("alice", "token-1");
    ZVPreferenceUtil::setGlobalBoolKey("auto_cloud_on", true);
    // Keeps the booking of p8 away from ZVCloudUtil, so what the query does depends on the
    // portal's answer and not on a pending push.
    captureSync();
    ASSERT_TRUE(booking().addProgramBookingWithEpg(programme("p8", 900), channel()));
    // Connects the query to the service; its hooks do the scheduling and cancelling checked at the
    // end.
    ZVProgramBookingUtil::installIntoCloudUtil();

    const std::string ahead = std::to_string(whole(now()) + 600) + "000";
    const std::string stamp = std::to_string(whole(now())) + "000";
    // Status "0" stands for a live reminder and "-1" for a deleted one. No start time is included,
    // so the service has to fill that in itself.
    auto reminder = [&](const char* programId, const char* status) {
        return Json{{"channelId", "ch7"},        {"channelName", "CCTV-7"}, {"programId", programId},
                    {"programName", "Film"},     {"imageUrl", "http://i"},  {"localModifyTime", stamp},
                    {"serverModifyTime", stamp}, {"remindTime", ahead},     {"status", status}};
    };
    env_->portal().answer("queryRemind",
                          zvtest::Answer::ok({{"reminds", Json::array({reminder("p7", "0"), reminder("p8", "-1")})}}));
    // The callback refers to this local variable, so the test must wait for it before leaving.
    bool done = false;
    ZVCloudUtil::sharedSingleton().syncCloudDataWithSyncType(ZVCloudUtil::kSyncLiveRemind,
                                                             [&](const Json&) { done = true; });
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return done; }));

    EXPECT_TRUE(booking().isAlreadyInBookedWithEpgProgramID("p7"));
    EXPECT_FALSE(booking().isAlreadyInBookedWithEpgProgramID("p8"));
    auto booked = booking().getArrayBookedUserInfo();
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0]["bookUser"], "alice");
    // With no start time in the answer, the reminder time, 600 s from now, is shown in its place.
    EXPECT_EQ(booked[0]["bookEpgStartTime"], ZVTimeUtil::formatFullDateFromDate(whole(now()) + 600));
    EXPECT_EQ(booked[0]["bookRemindTime"], ahead);
}

}  // namespace
