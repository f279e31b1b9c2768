/*
 * Covers delivery, removal and re-entry of the notification center. Each test builds its own
 * center, so no observers leak between tests. Owners are the addresses of local ints, which serve
 * purely as identities. Handlers record into locals by reference, and since post() returns only
 * after they have run, the results can be checked right away.
 */
#include "platform/core/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using core::Notification;
using core::NotificationCenter;

namespace {

struct Model {
    std::string name;
};

TEST(NotificationCenterTest, DeliversSynchronouslyWithTypedUserInfo) {
    NotificationCenter center;
    int owner = 0;
    std::string got;
    std::shared_ptr<Model> model;
    center.addObserver(&owner, "noti_push_screen_resp", [&](const Notification& n) {
        got = *core::infoGet<std::string>(n.userInfo, "result");
        model = *core::infoGet<std::shared_ptr<Model>>(n.userInfo, "model");
        EXPECT_EQ(core::infoGet<int>(n.userInfo, "result"), nullptr);  // wrong type → nothing
        EXPECT_EQ(core::infoGet<std::string>(n.userInfo, "absent"), nullptr);
    });
    // The text is wrapped in std::string because infoGet matches the exact type; a bare literal
    // would be stored as const char* and not be found.
    center.post("noti_push_screen_resp", {},
                {{"result", std::string("0")}, {"model", std::make_shared<Model>(Model{"CCTV"})}});
    EXPECT_EQ(got, "0");  // delivered before post returned
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name, "CCTV");
}

TEST(NotificationCenterTest, DeliveryHappensOnThePostingThread) {
    NotificationCenter center;
    int owner = 0;
    std::thread::id seen;
    center.addObserver(&owner, "n", [&](const Notification&) { seen = std::this_thread::get_id(); });
    std::thread poster([&] { center.post("n"); });
    // Taken before join(), since a joined thread no longer has its id.
    auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(seen, posterId);
}

TEST(NotificationCenterTest, RemovalPerNameAndForAll) {
    NotificationCenter center;
    int a = 0, b = 0;
    std::vector<std::string> log;
    center.addObserver(&a, "x", [&](const Notification&) { log.push_back("a.x"); });
    center.addObserver(&a, "y", [&](const Notification&) { log.push_back("a.y"); });
    center.addObserver(&b, "x", [&](const Notification&) { log.push_back("b.x"); });
    // Removes one of a's two observers; "a.y" must still be called by the post of "y".
    center.removeObserver(&a, "x");
    center.post("x");
    center.post("y");
    EXPECT_EQ(log, (std::vector<std::string>{"b.x", "a.y"}));
    log.clear();
    center.removeObserver(&a);
    center.post("x");
    center.post("y");
    EXPECT_EQ(log, (std::vector<std::string>{"b.x"}));
    EXPECT_EQ(center.observerCount("y"), 0u);
}

TEST(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    NotificationCenter center;
    int a = 0, b = 0;
    int bCalls = 0;
    // This observer was added first, so it runs first. By then b is already among the targets of
    // the post, and only its cleared alive flag keeps it from being called.
    center.addObserver(&a, "x", [&](const Notification&) { center.removeObserver(&b); });
    center.addObserver(&b, "x", [&](const Notification&) { ++bCalls; });
    center.post("x");
    EXPECT_EQ(bCalls, 0);
}

TEST(NotificationCenterTest, ObserverMayPostAndAddFromItsHandler) {
    NotificationCenter center;
    int a = 0;
    std::vector<std::string> log;
    center.addObserver(&a, "first", [&](const Notification&) {
        log.push_back("first");
        center.addObserver(&a, "second", [&](const Notification&) { log.push_back("second"); });
        // The nested post finds the observer added one line above and finishes before this handler
        // returns, which gives the order first, second.
        center.post("second");
    });
    center.post("first");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST(NotificationCenterTest, EmptyNameObservesEverythingAndObjectTravels) {
    NotificationCenter center;
    int a = 0;
    std::vector<std::string> names;
    const void* sender = nullptr;
    int me;
    center.addObserver(&a, "", [&](const Notification& n) {
        names.push_back(n.name);
        // The pointer form of any_cast gives null instead of throwing when the object is empty, as
        // in the post of "two", so sender keeps the address from "one".
        if (auto p = std::any_cast<int*>(&n.object)) sender = *p;
    });
    center.post("one", &me);
    center.post("two");
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(sender, &me);
}

}  // namespace
