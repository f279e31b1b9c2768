#pragma once
// The state the player screen's view tests start from: the live screens'
// test state (shell, theme with the default skin, fake portal, bookings, a
// settable wall clock in the demo zone), a landscape phone or pad, and a
// recording play-bar delegate, the interface turned to landscape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "liveui/testing/LiveUiTestFixture.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Preferences.h"
#include "playerui/ZVPlayerPlayBar.h"

namespace zvplayeruitest {

class PlayBarRecorder : public ZVPlayerPlayBarDelegate {
public:
    void onHitChangeUrlSizeButton(const std::string& level) override { calls.push_back("level " + level); }
    void onHitPlaybackButtonInEpgPannel(const ZVEpgPtr& e) override { calls.push_back("playback " + name(e)); }
    void onHitTimeMoveButtonInEpgPannel(const ZVEpgPtr& e) override { calls.push_back("timemove " + name(e)); }
    void onHitPlayLivingButtonInEpgPannel(const ZVEpgPtr& e) override { calls.push_back("living " + name(e)); }
    void onHitLiveBookingButtonInEpgPannel(const ZVEpgPtr& e, bool booked) override {
        calls.push_back(std::string("booking ") + name(e) + (booked ? " booked" : " free"));
    }
    void onHitSimilarVodInEpgPannel(const ZVVodInfoPtr& v) override {
        calls.push_back("similar " + v->programName.value_or(""));
    }
    void touchOnPlayBar() override { calls.push_back("touch"); }
    std::vector<std::string> calls;

private:
    static std::string name(const ZVEpgPtr& e) { return e ? e->programName.value_or("") : "-"; }
};

class PlayerUiTest : public zvliveuitest::LiveUiTest {
protected:
    void SetUp() override {
        LiveUiTest::SetUp();
        useDevice("phone");
        // The player's interface stands in landscape.
        ui::Application::shared().setOrientation(ui::Orientation::LandscapeRight);
    }
    // A device of that idiom.
    void useDevice(const std::string& idiom) {
        core::DeviceFacts facts = core::device();
        facts.idiom = idiom;
        if (idiom == "pad") {
            facts.screenWidth = 768;
            facts.screenHeight = 1024;
        } else {
            facts.screenWidth = 320;
            facts.screenHeight = 568;
        }
        core::setDevice(facts);
    }
    static void setSupportedResolutions(const core::Json& levels) {
        core::Preferences::shared().setDictionary("supported_resolution", levels);
    }
};

}  // namespace zvplayeruitest
