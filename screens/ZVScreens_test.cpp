#include "screens/ZVScreens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Log.h"
#include "testing/ScreensRecorder.h"

namespace {

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZVScreens::reset();
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    }
    void TearDown() override {
        core::log::resetSink();
        ZVScreens::reset();
    }
    bool logged(const std::string& text) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Nothing installed: every member is named as unset, and a caller gets nothing back
// (a null screen, no seat, an empty list, a call that does nothing) with the member named.
TEST_F(ScreensTest, AnUnsetMemberAnswersNothingUnderItsName) {
    const auto unset = ZVScreens::unsetMembers();
    EXPECT_EQ(unset.front(), "player");
    EXPECT_EQ(unset.back(), "playerAdverts.withAbsTime");

    auto screens = ZVScreens::open();
    EXPECT_TRUE(ZVScreens::unsetMembers(screens).empty()) << "open() hands out a stand-in for every member";
    EXPECT_EQ(screens.player(), nullptr);
    EXPECT_EQ(screens.vodDetail("p1", nullptr, true), nullptr);
    EXPECT_EQ(screens.coordinator(), nullptr);
    EXPECT_FALSE(screens.playerAdverts.isGotVideoAd());
    EXPECT_TRUE(screens.playerAdverts.withAbsTime("t", "c", "1").empty());
    screens.vodColumn("12", ZVVodColumnFrom::Business);
    for (const char* name :
         {"player", "vodDetail", "coordinator", "playerAdverts.isGotVideoAd", "playerAdverts.withAbsTime", "vodColumn"})
        EXPECT_TRUE(logged(std::string("screens: ") + name + " is not wired")) << name;
    EXPECT_FALSE(logged("screens: remote is not wired")) << "only what is called is logged";
}

// What is installed is what callers reach; the test stand-ins fill every member,
// so a member added to the contract needs its stand-in too.
TEST_F(ScreensTest, TheRecorderFillsEveryMemberAndCallersReachIt) {
    zvtest::ScreensRecorder recorder;
    EXPECT_TRUE(ZVScreens::unsetMembers().empty());
    auto screens = ZVScreens::open();
    EXPECT_EQ(screens.coordinator(), &recorder.seat);
    screens.purchase("P1", true);
    screens.listPage(ZVListPage::Bookings, "预订", "b.png");
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"coordinator", "purchase P1 center", "bookings 预订 b.png"}));
    ZVScreens::reset();
    EXPECT_EQ(ZVScreens::open().purchase("P1", true), nullptr);
}

}  // namespace
