/*
 * Drives the lock with a button and a label on a virtual clock, so that minutes of countdown pass
 * at once. Each test starts the lock, moves the main loop on and compares what shown() reads from
 * the two controls. Together they cover a full run, an early release, a restart and the lock's
 * destruction in mid-count.
 */
#include "payui/ZVSmsResendLock.h"

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"

namespace {

class SmsResendLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        button = ui::create<ui::Button>(ui::Rect(0, 0, 70, 30));
        label = ui::create<ui::Label>(ui::Rect(0, 0, 70, 30));
        label->setHidden(true);
        lock->attach(button, label);
    }
    // The main loop is shared by the whole process, so the system clock is put back for later
    // tests.
    void TearDown() override { core::RunLoop::main().reset(std::make_shared<core::SystemClock>()); }
    // What the user sees: "button" (usable), "locked" (disabled, hidden or
    // not) and the countdown text when shown.
    std::string shown() const {
        std::string out = button->isEnabled() ? "button" : "locked";
        if (button->isHidden()) out += " hidden";
        if (!label->isHidden()) out += " " + label->text();
        return out;
    }

    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<ZVSmsResendLock> lock = std::make_shared<ZVSmsResendLock>();
};

TEST_F(SmsResendLockTest, CountsDownOnceASecondAndGivesTheButtonBackAtZero) {
    lock->start(3);
    struct Step {
        double after;
        std::string shown;
        bool counting;
    };
    // The waits add up, so the checks fall at 0, 1, 2, 3 and 8 seconds. The button is at first
    // just disabled and is hidden from the first tick on.
    for (const auto& s : std::vector<Step>{{0, "locked 3", true},
                                           {1, "locked hidden 2", true},
                                           {1, "locked hidden 1", true},
                                           {1, "button", false},
                                           {5, "button", false}}) {
        core::RunLoop::main().runFor(s.after);
        EXPECT_EQ(shown(), s.shown);
        EXPECT_EQ(lock->isCountingDown(), s.counting);
    }
}

TEST_F(SmsResendLockTest, ARefusalOrARestartEndsTheRunningCountdown) {
    lock->start(120);
    core::RunLoop::main().runFor(2);
    lock->release();
    EXPECT_EQ(shown(), "button");
    EXPECT_FALSE(lock->isCountingDown());
    // A timer that outlived release() would hide the button again within these three seconds.
    core::RunLoop::main().runFor(3);
    EXPECT_EQ(shown(), "button");

    // A second start counts from the top with one timer, not two.
    lock->start(5);
    core::RunLoop::main().runFor(2);
    lock->start(5);
    core::RunLoop::main().runFor(1);
    // One tick after the restart leaves 5 - 1 = 4; with the first timer still running it would be
    // 3.
    EXPECT_EQ(lock->secondsLeft(), 4);
}

TEST_F(SmsResendLockTest, ALockDroppedWithItsPageStopsTicking) {
    lock->start(10);
    std::weak_ptr<ZVSmsResendLock> watch = lock;
    lock.reset();
    // Expiry here proves that the scheduled timer holds no owning reference to the lock.
    EXPECT_TRUE(watch.expired());
    core::RunLoop::main().runFor(11);
    // The destructor stops the timer but doesn't call release(), so the controls stay as start()
    // left them.
    EXPECT_EQ(shown(), "locked 10");
}

}  // namespace
