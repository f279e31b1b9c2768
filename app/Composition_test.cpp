// The composition as the client starts it: every wire laid, a start refused
// with the missing wire named, and the player's adverts from the advert service.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ZVAppComposition.h"
#include "home/ZVAdvertiseUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Log.h"
#include "platform/ui/ViewController.h"
#include "remote/ZVRemoteDuties.h"
#include "screens/ZVScreens.h"
#include "shell/ZVAppDelegate.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "testing/FakeAdServer.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using core::Json;
using zvtest::Answer;

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVAdvertiseUtil::sharedSingleton().resetForTests();
        ZVAppComposition::installPlatformSeams();
        core::log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex);
            logLines.emplace_back(line);
        });
    }
    void TearDown() override {
        core::log::resetSink();
        ZVScreens::reset();
        ZVAdvertiseUtil::sharedSingleton().resetForTests();
        env.reset();
    }
    std::vector<std::string> refusals() {
        std::lock_guard lock(logMutex);
        std::vector<std::string> out;
        for (const auto& l : logLines)
            if (l.find("start-up: refused") != std::string::npos) out.push_back(l);
        return out;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

TEST_F(CompositionTest, EveryWireIsLaidAndTheStartGoesAhead) {
    EXPECT_EQ(ZVAppComposition::missingWires(), std::vector<std::string>{});
    EXPECT_TRUE(ZVAppComposition::checkWired());
    EXPECT_TRUE(refusals().empty());
}

TEST_F(CompositionTest, AWireLeftUnsetRefusesTheStartNamingIt) {
    ZVScreens missing = ZVScreens::open();
    missing.voicePanel = nullptr;
    missing.playerAdverts.pauseList = nullptr;
    ZVScreens::install(missing);
    EXPECT_EQ(ZVAppComposition::missingWires(),
              (std::vector<std::string>{"ZVScreens.voicePanel", "ZVScreens.playerAdverts.pauseList"}));
    EXPECT_FALSE(ZVAppComposition::checkWired());
    auto lines = refusals();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("ZVScreens.voicePanel is not wired"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("ZVScreens.playerAdverts.pauseList is not wired"), std::string::npos) << lines[1];

    // What a caller reaches of an unset member answers nothing, under its name.
    EXPECT_TRUE(ZVScreens::open().playerAdverts.pauseList().empty());
    std::lock_guard lock(logMutex);
    EXPECT_NE(std::find_if(logLines.begin(), logLines.end(),
                           [](const std::string& l) {
                               return l.find("screens: playerAdverts.pauseList is not wired") != std::string::npos;
                           }),
              logLines.end());
}

// The folders below the screens open them through the same members as the
// screens do: the start-up's login dialog, the play-right prompts' login and
// the title bar's remote button.
TEST_F(CompositionTest, TheShellAndThePromptsOpenLoginAndRemoteThroughTheContract) {
    std::vector<std::string> opened;
    auto remote = ui::create<ui::ViewController>();
    ZVScreens screens = ZVScreens::open();
    screens.login = [&](bool withRegister) { opened.push_back(withRegister ? "login" : "login without register"); };
    screens.remote = [&]() -> ZVScreens::Controller {
        opened.push_back("remote");
        return remote;
    };
    ZVScreens::install(screens);

    auto delegate = ZVAppDelegate::sharedSingleton();
    delegate->setServices(ZVAppComposition::makeServices());
    // A timed-out online check asks for the dialog without its register button.
    delegate->autoLoginLastUser(1, ZVAppDelegate::kTimeoutMessage);
    ZVPlayRightPrompts::shared()->showLogin();
    auto base = ui::create<ZVLogoAndRemoteViewController>();
    auto nav = ui::create<ui::NavigationController>(base);
    base->onHitRemote();
    EXPECT_EQ(nav->topViewController(), remote);
    EXPECT_EQ(opened, (std::vector<std::string>{"login without register", "login", "remote"}));
    ZVPlayRightPrompts::resetForTests();
    ZVAppDelegate::resetForTests();
}

// The player asks the advert source; the composition answers from the
// portal's advert list (kept for the process) through the advert service.
TEST_F(CompositionTest, ThePlayersAdvertsAreThePortalsLists) {
    env->portal().answer("getAdvertisement", Answer::ok(Json::parse(R"({"advertisements": [
        {"id": "r1", "type": "1"},
        {"id": "b1", "type": "2", "showUrl": "http://p/b1.png"},
        {"id": "p1", "type": "3"},
        {"id": "v1", "type": "6", "duration": 15}]})")));
    auto ids = [](const ZVPlayerAdverts::List& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a ? a->adID : "null");
        return out;
    };
    EXPECT_FALSE(ZVScreens::open().playerAdverts.isGotVideoAd())
        << "asking whether there is a video advert fetches nothing";
    EXPECT_EQ(ids(ZVScreens::open().playerAdverts.beginList()), std::vector<std::string>{"b1"});
    EXPECT_EQ(ids(ZVScreens::open().playerAdverts.pauseList()), std::vector<std::string>{"p1"});
    EXPECT_EQ(ids(ZVScreens::open().playerAdverts.videoBeginList()), std::vector<std::string>{"v1"});
    EXPECT_TRUE(ZVScreens::open().playerAdverts.isGotVideoAd());
    EXPECT_EQ(env->portal().requestsFor("getAdvertisement").size(), 1u) << "the list is fetched once";

    // A portal that fails gives the player empty lists, so play starts.
    ZVAdvertiseUtil::sharedSingleton().resetForTests();
    env->portal().answer("getAdvertisement", Answer::soapFault());
    EXPECT_TRUE(ZVScreens::open().playerAdverts.beginList().empty());
    EXPECT_TRUE(ZVScreens::open().playerAdverts.pauseList().empty());
}

// A live channel's begin advert comes from the advert server's slot for the
// channel, its picture under the creative base.
TEST_F(CompositionTest, AChannelsBeginAdvertIsTheAdvertServersSlot) {
    core::DeviceFacts phone;
    phone.idiom = "phone";
    core::setDevice(phone);
    zvtest::FakeAdServer ads;
    ASSERT_TRUE(ads.start());
    ads.installIntoConfig();
    ads.answerSlot("2", "27", Json::parse(R"({"creativeType": 1, "adList": [
        {"adId": "9", "creativeUrl": "begin.png", "duration": 5}]})"));
    auto begin = ZVScreens::open().playerAdverts.withChannelId("c1", "1");
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0]->adShowUrl, ads.creativeBase() + "/begin.png");
    EXPECT_EQ(begin[0]->adDuration, 5);
    auto asked = ads.requestsFor(zvtest::FakeAdServer::kListPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("channelId"), "c1");
    ads.releaseHeld();
    ads.stop();
    core::resetDevice();
}

}  // namespace
