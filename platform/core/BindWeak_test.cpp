/*
 * Checks that a bound task reaches its object while that lives and does nothing afterwards.
 * Counter notes each call, and the fixture puts the main run loop on a virtual clock, so posted
 * and timed work runs when a test calls runFor().
 */
#include "platform/core/BindWeak.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace {

struct Counter : std::enable_shared_from_this<Counter> {
    std::vector<std::string> seen;
    void ping() { seen.push_back("ping"); }
    void add(int n, const std::string& why) { seen.push_back(why + std::to_string(n)); }
};

class BindWeakTest : public ::testing::Test {
protected:
    void SetUp() override { core::RunLoop::main().resetWithVirtualClock(); }
    // The main run loop is shared by the whole process, so later tests need the system clock back.
    void TearDown() override { core::RunLoop::main().reset(std::make_shared<core::SystemClock>()); }
};

TEST_F(BindWeakTest, RunsWhileTheObjectLivesWithMembersLambdasAndArguments) {
    auto counter = std::make_shared<Counter>();
    auto ping = core::bindWeak(counter, &Counter::ping);
    auto add = core::bindWeak(counter, &Counter::add);
    // The raw pointer form gets its weak reference through shared_from_this(), so a shared_ptr
    // must already own the object.
    auto lambda = core::bindWeak(counter.get(), [](Counter& c, int n) { c.seen.push_back("l" + std::to_string(n)); });
    ping();
    add(2, "add");
    lambda(3);
    EXPECT_EQ(counter->seen, (std::vector<std::string>{"ping", "add2", "l3"}));
}

TEST_F(BindWeakTest, APostedTaskOfAnObjectGoneMeanwhileDoesNothing) {
    // The object is destroyed between posting and running: under the address
    // sanitizer a task that used it anyway would fail here.
    int ran = 0;
    auto counter = std::make_shared<Counter>();
    core::dispatch::main().async(core::bindWeak(counter, [&ran](Counter& c) {
        ++ran;
        c.ping();
    }));
    core::RunLoop::main().schedule(1, false, core::bindWeak(counter, [&ran](Counter&, core::Timer&) { ++ran; }));
    counter.reset();
    // Two virtual seconds cover both the posted task and the timer due after one.
    core::RunLoop::main().runFor(2);
    EXPECT_EQ(ran, 0);
}

TEST_F(BindWeakTest, TheObjectIsNotKeptAliveByThePendingTask) {
    auto counter = std::make_shared<Counter>();
    std::weak_ptr<Counter> watch = counter;
    std::function<void()> task = core::bindWeak(counter, &Counter::ping);
    counter.reset();
    EXPECT_TRUE(watch.expired());
    // Calling the expired task must simply return.
    task();
}

}  // namespace
