/*
 * Tests the path from a spoken phrase to the box: the dictation's results go to the voice utility,
 * which matches them against channel names, aliases and services and reports to its delegate,
 * normally the remote screen, which sends the packet and shows a notice. The speech SDK, the
 * portal and the box are scripted, so answers have to be queued before the step that uses them.
 * pump lets the pending portal and upload work run, while the driver's clock ends dictations and
 * notices. The keyword tests cover the alias file and the upload that has to finish before a
 * dictation may start.
 */
#include <gtest/gtest.h>

#include "foundation/ZVProgressHud.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/FileLocations.h"
#include "remoteui/testing/RemoteTestFixture.h"
#include "shell/ZVPlist.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVThemeManager.h"

namespace {

using namespace zvremotetest;
using core::Json;
using sdk::SpeechSdk;
using zvtest::Answer;

Json channel(const std::string& id, const std::string& name) {
    return Json{{"channelID", id},
                {"channelName", name},
                {"channelType", Json::array({"5"})},
                {"channelUrl", Json::array({{{"hd", "http://s/" + id}}})}};
}

// Puts every text into one batch as a result of its own, so several texts are several candidates
// of a single dictation.
sdk::SpeechSdk::Dictation spoken(const std::vector<std::string>& texts) {
    sdk::SpeechSdk::Dictation d;
    std::vector<sdk::SpeechResult> batch;
    for (const auto& t : texts) batch.push_back(sdk::SpeechResult{{t, 90}});
    d.batches.push_back(batch);
    return d;
}

// The version is text, as in the reply, so a test can also pass one that is not a number.
Json keywordReply(const std::string& version, Json words) {
    return Json{{"version", version}, {"keyWords", std::move(words)}};
}

// Records what the voice utility reports, in order.
class VoiceRecorder : public ZVVoiceXunFeiDelegate {
public:
    // One line for each report, such as push:News1:News1 for the channel and the words heard, or
    // none:1 for one result without a match.
    std::vector<std::string> calls;
    void remoteVoicePushScreen(const ZVLiveInfoWithCurrentEpgPtr& c, const std::string& t) override {
        calls.push_back("push:" + c->liveInfo->channelName.value_or("") + ":" + t);
    }
    void voiceGetResultFail(const std::string& t) override { calls.push_back("fail:" + t); }
    void voiceResultNotMatchCommed(const Json& r) override { calls.push_back("none:" + std::to_string(r.size())); }
    void remoteVoicePushBusiness(const ZVBusinessInfoPtr& s) override { calls.push_back("service:" + s->name); }
};

class VoiceTest : public RemoteTest {
protected:
    // The replies are set before any screen exists, because making the screen starts the loading.
    // The lists overlap on purpose: 体育 is an alias of two channels, and 综合 is both a channel name
    // and an alias of 体育频道.
    void SetUp() override {
        RemoteTest::SetUp();
        ZVLiveUtil::resetSharedSingleton();
        Json list = Json::array(
            {channel("c1", "News1"), channel("c2", "体育频道"), channel("c3", "CCTV-5"), channel("c4", "综合")});
        portal().answer("getChannelInfoListCoke", Answer::ok({{"channelInfos", list}}));
        portal().answer("getCurrentEPGInfo", Answer::ok({{"currentEpgInfos", Json::array()}}));
        portal().answer("getConfig", Answer::ok({{"2", "http://box/live.html"}}));
        portal().answer("getLiveVoiceKeyWords",
                        Answer::ok(keywordReply("3", {{"体育频道", "体育,综合"}, {"CCTV-5", "体育,五套"}})));
    }
    // The remote screen made and paired, its channels and keywords loaded and the user words uploaded.
    void openVoice() {
        // The screen starts its requests when it is made; pump then completes them, so the four
        // channels and the upload's id can be asserted before going on.
        openPaired();
        pump();
        ASSERT_EQ(remote->arrLiveInfoAndEpgListAll().size(), 4u);
        voice = ZVVoiceXunFeiUtil::sharedSingleton();
        ASSERT_EQ(voice->grammerId(), std::optional<std::string>(SpeechSdk::kDefaultUploadId));
        // The voice page is made only when its cell is chosen, so the switcher is opened and the
        // cell with tag 103 tapped.
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
        driver.advance(0.5);
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchBg()->viewWithTag(103)));
        driver.advance(0.5);
        ASSERT_NE(remote->viewVoiceMode(), nullptr);
    }
    // An empty text becomes an empty object, a result that holds no words.
    static Json results(const std::vector<std::string>& texts) {
        Json out = Json::array();
        for (const auto& t : texts) out.push_back(t.empty() ? Json::object() : Json{{t, 90}});
        return out;
    }
    // Counts station pushes alone, recognised by tag 103, so discoveries and other packets do not
    // disturb the count.
    int pushes() {
        int n = 0;
        for (const auto& d : box.received()) n += d.tag() == 103;
        return n;
    }
    std::shared_ptr<ZVVoiceXunFeiUtil> voice;
};

// Replaces the screen as delegate with a recorder, so what is checked is the utility's decision
// and not what the screen makes of it.
TEST_F(VoiceTest, MatchingTriesExactNamesThenAliasesAndSkipsEmptyResults) {
    openVoice();
    auto recorder = std::make_shared<VoiceRecorder>();
    voice->setDelegateVoiceXunFei(recorder);
    struct Case {
        std::vector<std::string> texts;
        const char* expected;
    };
    // Blanks and the full stop are dropped first, so "News 1。" finds News1, but case counts and
    // news1 finds nothing. 体育 goes to 体育频道 although CCTV-5 lists it too, and 综合 goes to the
    // channel of that name before the alias. Results without a match are passed over until one
    // fits; if no words are left in any result, the report is a failure with empty text.
    const std::vector<Case> cases = {
        {{"News 1。"}, "push:News1:News1"},
        {{"news1"}, "none:1"},
        {{"体育"}, "push:体育频道:体育"},
        {{"综合"}, "push:综合:综合"},
        {{"五套"}, "push:CCTV-5:五套"},
        {{"abc", "", "News1"}, "push:News1:News1"},
        {{"", "。 "}, "fail:"},
        {{"abc"}, "none:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        recorder->calls.clear();
        voice->playWithVoiceControl(results(c.texts));
        EXPECT_EQ(recorder->calls, std::vector<std::string>{c.expected});
    }
    // Services (nothing fills the list in the client): name, then alias.
    auto svc = std::make_shared<ZVBusinessInfo>();
    svc->name = "五套";
    // The service is named exactly like an alias of CCTV-5, and the channel still wins: channel
    // aliases are tried before service names.
    voice->setArrServiceList({svc});
    recorder->calls.clear();
    voice->playWithVoiceControl(results({"五套"}));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"push:CCTV-5:五套"});
    // No channels yet: nothing matches.
    voice->setArrLiveInfoAndEpg({});
    recorder->calls.clear();
    voice->playWithVoiceControl(results({"News1"}));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"none:1"});
}

// Runs the whole way with the real delegate: tap, dictation, match, packet and notice, then the
// three ways in which a dictation ends without a channel.
TEST_F(VoiceTest, ASpokenChannelSwitchesTheBoxAndSaysSoInTheVoicePage) {
    openVoice();
    // Queued before the tap, since the recogniser takes its script when it runs; with nothing
    // queued it hears silence.
    SpeechSdk::queueDictation(spoken({"News 1。"}));
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    auto panel = voice->recognizerView();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isListening());
    EXPECT_EQ(panel->tag(), 1001);
    EXPECT_EQ(panel->superview(), window);
    box.clear();
    driver.advance(1.0);
    // The push looks up the live application in the portal's configuration, so that exchange has
    // to run before a packet can arrive.
    pump();
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].tag(), 103u);
    EXPECT_TRUE(showsText("News1切屏成功"));
    auto notice = driver.findText("News1切屏成功");
    // In voice mode the notice belongs inside the page, not merely somewhere in the window.
    EXPECT_TRUE(notice->isDescendantOf(remote->viewVoiceMode().get()));
    // The two steps bracket the notice's life: still there after 1.9 seconds, gone after 2.4.
    driver.advance(1.9);
    EXPECT_TRUE(showsText("News1切屏成功"));
    driver.advance(0.5);
    EXPECT_FALSE(showsText("News1切屏成功"));

    // Not found, and nothing said.
    SpeechSdk::queueDictation(spoken({"abc"}));
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    driver.advance(1.0);
    EXPECT_TRUE(showsText("'abc'未找到匹配频道"));
    driver.advance(2);
    // The full stop is removed in matching, which leaves no words, so this ends in the failure
    // notice and not in "not found".
    SpeechSdk::queueDictation(spoken({"。"}));
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    driver.advance(1.0);
    EXPECT_TRUE(showsText("语音指令暂时无法获取"));
    driver.advance(2);
    // A dictation that hears nothing reports nothing.
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    // Just over the 3000 milliseconds that the recogniser is given for vad_bos, so a silent
    // dictation has ended by now.
    driver.advance(3.1);
    EXPECT_EQ(driver.findClass("ZVHudView"), nullptr);
}

// The success notice may appear only after the command has gone to the box. Both halves speak a
// valid channel and take away one condition: first the box, then the live application's entry in
// the configuration.
TEST_F(VoiceTest, WithoutABoxOrTheLiveApplicationNoSuccessIsClaimed) {
    openVoice();
    remote->setDeviecConnectIP(std::nullopt);
    box.silent = true;
    box.clear();
    // Passes the window of earlier discoveries and prompts, so that the no-box prompt can show.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    voice->playWithVoiceControl(results({"News1"}));
    pump();
    EXPECT_TRUE(showsText("请打开机顶盒"));
    EXPECT_FALSE(showsText("News1切屏成功"));
    EXPECT_EQ(pushes(), 0);
    // The prompt stays for 1.5 seconds; waiting 2 clears it before the second half.
    driver.advance(2);

    remote->setDeviecConnectIP(std::string(kBoxHost));
    // This configuration lacks the key 2, under which the screen looks for the live application.
    portal().answer("getConfig", Answer::ok({{"306", "x"}}));
    // Without the reset, the configuration loaded earlier would still be in use and the new reply
    // would not be asked for.
    ZVSystemUtil::resetForTests();
    voice->playWithVoiceControl(results({"News1"}));
    pump();
    EXPECT_TRUE(showsText("暂不支持切屏"));
    EXPECT_FALSE(showsText("News1切屏成功"));
    // Called for its wait alone: a push already on its way would be in the record before the count
    // is taken.
    receivedBeforeMarker();
    EXPECT_EQ(pushes(), 0);
}

// Starts two dictations and expects one set of parameters on the recogniser, so the second start
// must not add to the first. The SDK itself is initialised once for both.
TEST_F(VoiceTest, TheRecogniserGetsItsParametersInOrderAndEachStartItsOwn) {
    openVoice();
    voice->showXunFeiVoicePannel();
    // Nothing is queued, so the first dictation has to run out in silence before the second can
    // start.
    driver.advance(3.1);
    voice->showXunFeiVoicePannel();
    // Compared as a list, so order and repeats both count: the last three entries are set twice in
    // each start.
    const std::vector<std::pair<std::string, std::string>> once = {{"params", ""},
                                                                   {"domain", "iat"},
                                                                   {"speech_timeout", "30000"},
                                                                   {"vad_eos", "3000"},
                                                                   {"vad_bos", "3000"},
                                                                   {"net_timeout", "20000"},
                                                                   {"sample_rate", "16000"},
                                                                   {"asr_ptt", "0"},
                                                                   {"audio_source", "1"},
                                                                   {"result_type", "plain"},
                                                                   {"asr_audio_path", "asr.pcm"},
                                                                   {"audio_source", "1"},
                                                                   {"result_type", "plain"},
                                                                   {"asr_audio_path", "asr.pcm"}};
    EXPECT_EQ(voice->recognizerView()->parameters(), once);
    EXPECT_EQ(SpeechSdk::initCalls(),
              std::vector<std::string>{"appid=" + std::string(ZVVoiceXunFeiUtil::kDefaultAppId)});
}

// A search dictation hands its raw results to whoever observes the notification. The second one
// hears nothing and must post an empty list, which shows that the first one's results were
// cleared.
TEST_F(VoiceTest, ASearchDictationPostsItsListWhichIsEmptiedAfterwards) {
    openVoice();
    std::vector<Json> seen;
    core::NotificationCenter::defaultCenter().addObserver(
        this, "noti_voice_result_get", [&](const core::Notification& n) {
            const auto* list = core::infoGet<Json>(n.userInfo, "voice_result_list");
            // A missing list is noted as a default Json, so it is not mistaken for the empty array
            // expected from the second dictation.
            seen.push_back(list ? *list : Json());
        });
    SpeechSdk::queueDictation(spoken({"体育"}));
    voice->showXunFeiVoicePannelForGetWords();
    EXPECT_EQ(voice->recognizerView()->tag(), 1002);
    driver.advance(1.0);
    voice->showXunFeiVoicePannelForGetWords();
    driver.advance(3.1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Json::array({{{"体育", 90}}})));
    EXPECT_EQ(seen[1], Json::array());
    EXPECT_TRUE(voice->arrVoiceResultOnce().empty());
    // The handler refers to the local list and must not run after the test body has ended.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// Covers the commands that are not stations: a service found by its alias, a pull of the box's
// picture, and a dictation whose words go to an observer.
TEST_F(VoiceTest, ServicesPullsAndTheRemoteWordsDictation) {
    openVoice();
    auto svc = std::make_shared<ZVBusinessInfo>();
    svc->name = "点播";
    svc->url = "http://box/vod";
    voice->setArrServiceList({svc});
    // Written after the utility has loaded, so a match shows that the alias is looked up in the
    // file as it now stands: 看电影 leads to 点播 and its URL.
    ASSERT_TRUE(ZVPlist::writeFile(ZVVoiceXunFeiUtil::keywordFilePath(), Json{{"点播", "看电影"}}));
    box.clear();
    voice->playWithVoiceControl(results({"看电影"}));
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].type(), 109);
    EXPECT_TRUE(showsText("点播启动成功"));
    // Waits out the service notice, so the next one is seen alone.
    driver.advance(2.1);
    box.clear();
    remote->remoteVoicePullScreen();
    ASSERT_TRUE(box.waitForDatagrams(1));
    EXPECT_EQ(box.received()[0].tag(), 102u);
    EXPECT_TRUE(showsText("语音拉屏成功"));
    // Tag 1003: its own notification, no matching and no not-ready message.
    int posted = 0;
    core::NotificationCenter::defaultCenter().addObserver(this, "noti_voice_remote_result_get",
                                                          [&](const core::Notification&) { ++posted; });
    // A real channel name, so the absence of a push shows that this kind of dictation skips
    // matching and not that the match failed.
    SpeechSdk::queueDictation(spoken({"News1"}));
    voice->showXunFeiVoicePannelForRemoteGetWords();
    EXPECT_EQ(voice->recognizerView()->tag(), 1003);
    box.clear();
    driver.advance(1.0);
    EXPECT_EQ(posted, 1);
    pump();
    EXPECT_EQ(pushes(), 0);
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// The remote's pages as pictures, into ZV_PNG_DIR when set.
TEST_F(VoiceTest, PicturesOfTheRemotesPages) {
    const char* env = std::getenv("ZV_PNG_DIR");
    // A variable that is set but empty counts as unset, and the pictures then go to a temporary
    // directory.
    const std::string dir = env && *env ? env : core::files::makeTempDir("remote-png");
    auto png = [&](const std::string& name) { EXPECT_TRUE(driver.writePng(dir + "/" + name)) << name; };
    // Expects the switcher to be closed, since its first tap is the one that opens it. The waits
    // let both slides finish, and pump loads what the chosen page asks for.
    auto choose = [&](int tag) {
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
        driver.advance(0.5);
        ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchBg()->viewWithTag(tag)));
        driver.advance(0.5);
        pump();
    };
    openPaired();
    pump();
    png("remote_keypad.png");
    remote->viewTraditionMode()->pageControlDidStopAtIndex(1);
    driver.advance(0.5);
    png("remote_keypad_numbers.png");
    remote->viewTraditionMode()->pageControlDidStopAtIndex(2);
    driver.advance(0.5);
    ASSERT_TRUE(driver.tap(remote->viewTraditionMode()->tfMessage()));
    ASSERT_TRUE(driver.type("你好"));
    driver.advance(0.5);
    png("remote_keypad_typing.png");
    remote->viewTraditionMode()->hidekeyboardResumeFrame();
    driver.advance(0.5);
    ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
    driver.advance(0.5);
    png("remote_switcher_open.png");
    // A second tap on the handle closes the switcher again, as choose needs it.
    ASSERT_TRUE(driver.tap(remote->viewRemoteSwitchTouch()));
    driver.advance(0.5);
    choose(101);
    png("remote_stations.png");
    choose(102);
    driver.swipe(remote->viewTouchMode()->ctrSwipePage(), ui::SwipeLeft);
    png("remote_gestures.png");
    driver.advance(1);
    choose(104);
    ASSERT_TRUE(driver.tap(remote->viewTouchPadMode()->btSensorOn()));
    png("remote_touchpad.png");
    choose(105);
    png("remote_gamepad.png");
    choose(103);
    png("remote_voice.png");
    SpeechSdk::queueDictation(spoken({"News1"}));
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    // Stops early in the dictation to catch the prompt; the 0.9 seconds that follow make up the
    // full second after which the result is in.
    driver.advance(0.1);
    png("remote_voice_prompt.png");
    driver.advance(0.9);
    pump();
    png("remote_voice_result.png");
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
    driver.advance(2.5);
    SpeechSdk::queueDictation(spoken({"新闻联播"}));
    ASSERT_TRUE(driver.tap(remote->viewVoiceMode()->button()));
    driver.advance(1.0);
    png("remote_voice_not_found.png");
    driver.advance(2);
    choose(100);
    remote->viewTraditionMode()->pageControlDidStopAtIndex(0);
    driver.advance(0.5);
    // Unpairs through the notification. The fake box is then silenced as well, so that the
    // discovery set off by the key cannot pair it again before the picture.
    core::NotificationCenter::defaultCenter().post("noti_server_matched", {}, {{"result", std::string("NO")}});
    // Lets the window end, so the tap below may show the no-box prompt again.
    driver.advance(ZVUdpUtil::kReceiveWindow);
    box.silent = true;
    ASSERT_TRUE(driver.tap(remote->viewTraditionMode()->button("Confirm")));
    png("remote_no_box.png");
    driver.advance(2);
    // Overrides the reachability status to bring up the mobile-network alert without a real change
    // of network.
    net::Reachability::shared().setStatusOverride(net::Reachability::ReachableViaWWAN);
    driver.advance(0.5);
    png("remote_network_alert.png");
}

class VoiceKeywordsTest : public VoiceTest {
protected:
    // Drops the shared utility and makes a new one, which asks for keywords and uploads them as it
    // would at start-up. pump carries both through, unless the test holds the upload back.
    std::shared_ptr<ZVVoiceXunFeiUtil> freshUtility() {
        ZVVoiceXunFeiUtil::resetForTests();
        auto v = ZVVoiceXunFeiUtil::sharedSingleton();
        pump();
        return v;
    }
    // Reads the stored file itself, so the tests check what was written and not what the utility
    // keeps in memory.
    std::optional<Json> file() const { return ZVPlist::readFile(ZVVoiceXunFeiUtil::keywordFilePath()); }
};

// Two conditions must both hold before the file and the stored version change: a higher version
// number and at least one keyword.
TEST_F(VoiceKeywordsTest, TheFileIsReplacedOnlyByANewerNonEmptyList) {
    const Json old = {{"旧台", "旧"}};
    struct Case {
        const char* name;
        const char* stored;
        Answer reply;
        bool replaced;
        const char* versionAfter;
    };
    // Against the stored 3, a reply of 3 changes nothing and 4 replaces both file and version. The
    // text x counts as 0, and 9 without keywords leaves the version at 3, so a later list numbered
    // 4 would still be taken.
    const std::vector<Case> cases = {
        {"same version", "3", Answer::ok(keywordReply("3", {{"体育频道", "体育"}})), false, "3"},
        {"newer", "3", Answer::ok(keywordReply("4", {{"体育频道", "体育,综合"}, {"CCTV-5", "体育,五套"}})), true, "4"},
        {"not a number", "3", Answer::ok(keywordReply("x", {{"体育频道", "体育"}})), false, "3"},
        {"no keywords", "3", Answer::ok(keywordReply("9", Json::object())), false, "3"},
        {"portal error", "3", Answer::soapFault(), false, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // File and version are put back for every case, because the "newer" case replaces them.
        ASSERT_TRUE(ZVPlist::writeFile(ZVVoiceXunFeiUtil::keywordFilePath(), old));
        ZVPreferenceUtil::setGlobalKey(ZVVoiceXunFeiUtil::kVersionKey, c.stored);
        portal().answer("getLiveVoiceKeyWords", c.reply);
        // The record of uploads runs on over the cases, so each case checks for one more than
        // before.
        const size_t uploadsBefore = SpeechSdk::uploads().size();
        freshUtility();
        EXPECT_EQ(file(), c.replaced ? Json({{"体育频道", "体育,综合"}, {"CCTV-5", "体育,五套"}}) : old);
        EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(ZVVoiceXunFeiUtil::kVersionKey), c.versionAfter);
        // The upload follows in every case.
        EXPECT_EQ(SpeechSdk::uploads().size(), uploadsBefore + 1);
        const auto request = portal().lastRequest("getLiveVoiceKeyWords");
        ASSERT_TRUE(request && request->parameters());
        // The request carries the version stored before the reply, also in the case that ends with
        // 4.
        EXPECT_EQ((*request->parameters())["version"], "3");
    }
    // An equal version is logged with the same "less than" wording, hence 3 against 3; the 0 comes
    // from the reply whose version is x.
    EXPECT_GE(logged("versionFromPortal(3) less than version(3) location"), 1);
    EXPECT_GE(logged("versionFromPortal(0) less than version(3) location"), 1);
}

// Follows the upload through its states: held, failed, repeated and done. Only one may run at a
// time, and a finished one is not repeated.
TEST_F(VoiceKeywordsTest, TheUserWordDocumentAndOneUploadAtATime) {
    ASSERT_TRUE(
        ZVPlist::writeFile(ZVVoiceXunFeiUtil::keywordFilePath(), Json{{"体育频道", "体育,,综合"}, {"CCTV-5", "五套"}}));
    // The words are 拉屏 and then the aliases in the order of the file; the channel names are not
    // added. The two commas in 体育,,综合 leave an empty word, which is kept.
    EXPECT_EQ(ZVVoiceXunFeiUtil::userWordDocument(),
              R"({"userword":[{"name":"live_channels","words":["拉屏","体育","","综合","五套"]}]})");
    // A held upload: a second request waits, a dictation is not ready.
    portal().answer("getLiveVoiceKeyWords", Answer::ok(keywordReply("0", Json::object())));
    SpeechSdk::queueUploadAnswer({"", 0, true});
    auto v = freshUtility();
    ASSERT_EQ(SpeechSdk::uploads().size(), 1u);
    const auto up = SpeechSdk::uploads()[0];
    EXPECT_EQ(up.name, "userwords");
    EXPECT_EQ(up.parameters,
              (std::vector<std::pair<std::string, std::string>>{{"subject", "iat"}, {"dtt", "userword"}}));
    EXPECT_TRUE(v->isUploadingKeywords());
    // Asking again while the upload is held only writes a log line; the count stays at one.
    v->requestUpload();
    pump();
    EXPECT_EQ(SpeechSdk::uploads().size(), 1u);
    EXPECT_GE(logged("正在上传或者已上传"), 1);
    // A dictation asked for during the upload ends in an error notice, and the recogniser is not
    // started.
    v->showXunFeiVoicePannel();
    EXPECT_EQ(ZVProgressHud::sharedSingleton()->kind(), ZVProgressHud::Kind::Error);
    EXPECT_EQ(SpeechSdk::dictationsStarted(), 0u);
    // It fails: the next request uploads again, and succeeds.
    ASSERT_TRUE(SpeechSdk::answerHeldUpload("", 10114));
    EXPECT_FALSE(v->isUploadingKeywords());
    EXPECT_GE(logged("上传失败，错误码:10114"), 1);
    // Removes the error notice left by the refused dictation, so the check below sees only what
    // the next call shows.
    ZVProgressHud::sharedSingleton()->dismiss();
    driver.advance(1);
    // This kind of dictation shows no error while the words are not ready, yet it still asks for
    // the upload, which brings the count to two.
    v->showXunFeiVoicePannelForRemoteGetWords();
    EXPECT_NE(ZVProgressHud::sharedSingleton()->kind(), ZVProgressHud::Kind::Error);
    pump();
    EXPECT_EQ(SpeechSdk::uploads().size(), 2u);
    EXPECT_EQ(v->grammerId(), std::optional<std::string>(SpeechSdk::kDefaultUploadId));
    EXPECT_TRUE(v->isUploadedKeywords());
    // Once uploaded, no more uploads this run.
    v->requestUpload();
    pump();
    EXPECT_EQ(SpeechSdk::uploads().size(), 2u);
}

// Without the panel the results are requested as json instead of plain, and they must reach the
// delegate in the same form.
TEST_F(VoiceTest, TheHeadlessRecogniserRunsTheSameDictationWithoutAPanel) {
    openVoice();
    auto recorder = std::make_shared<VoiceRecorder>();
    voice->setDelegateVoiceXunFei(recorder);
    voice->setUsesRecognizerView(false);
    SpeechSdk::queueDictation(spoken({"体育频道"}));
    voice->showXunFeiVoicePannel();
    ASSERT_NE(voice->headlessRecognizer(), nullptr);
    EXPECT_TRUE(voice->headlessRecognizer()->isListening());
    // Either no panel was ever made or it is not on screen; both are accepted.
    EXPECT_TRUE(!voice->recognizerView() || !voice->recognizerView()->superview());
    const auto& params = voice->headlessRecognizer()->parameters();
    EXPECT_NE(std::find(params.begin(), params.end(), std::make_pair(std::string("result_type"), std::string("json"))),
              params.end());
    driver.advance(1.1);
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"push:体育频道:体育频道"});
    // The utility is shared, so the setting is put back to using the panel.
    voice->setUsesRecognizerView(true);
}

// The handler cancels the dictation: the phrase queued here is a valid channel, yet it is never
// reported, even after the time in which a dictation would have ended.
TEST_F(VoiceTest, TheUserWordButtonEndsTheDictationAndUploadsNothing) {
    openVoice();
    auto recorder = std::make_shared<VoiceRecorder>();
    voice->setDelegateVoiceXunFei(recorder);
    // openVoice has already uploaded once, so the count is compared with this value and not with
    // zero.
    const size_t uploads = SpeechSdk::uploads().size();
    SpeechSdk::queueDictation(spoken({"体育频道"}));
    voice->showXunFeiVoicePannel();
    ASSERT_TRUE(voice->recognizerView()->isListening());
    voice->upWordBtnHandler();
    EXPECT_FALSE(voice->recognizerView()->isListening());
    driver.advance(3.1);
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_EQ(SpeechSdk::uploads().size(), uploads);
}

}  // namespace
