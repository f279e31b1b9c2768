/*
 * Gives tests that start playback full control over when the portal answers and when media opens.
 * A test sets the portal's answer with answerRight, builds an engine and passes it through watch,
 * starts it, and then calls answerStarts to let the held requests and their completions run. Until
 * that call the engine stays between asking for the right and playing, so this state can be
 * inspected too. Delegate operations and the observed notifications share one log, which shows
 * their order. TearDown finishes held work before it takes away the portal and backend that work
 * may still use.
 */
#pragma once
// The engine tests' fixture: a fake portal, the fake media backend, held
// global work, and a delegate that records what the engine tells its screen.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "download/HlsLocalFiles.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Preferences.h"
#include "platform/core/RunLoop.h"
#include "platform/media/testing/FakeBackend.h"
#include "platform/ui/Window.h"
#include "player/ZVLocalMedia.h"
#include "player/ZVVideoPlayer.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "testing/PortalTestEnvironment.h"
#include "vod/ZVVodUtil.h"

// The engine's private media state, for the tests that set up a case no
// operation reaches without playing a whole stream, and that read what no
// operation shows.
struct ZVVideoPlayerTestAccess {
    static int64_t totalPlayNum(const ZVVideoPlayer& e) { return e.totalPlayNum; }
    // A mutable reference: tests set the level before a call and read it afterwards to see whether
    // the call recorded one.
    static std::optional<std::string>& strBitriteInUse(ZVVideoPlayer& e) { return e.strBitriteInUse; }
    static const ZVAuthErrorInfoPtr& vodAuthErrorInfoForSave(const ZVVideoPlayer& e) {
        return e.VodAuthErrorInfoForSave;
    }
    static bool& vodPlayBackDidEnded(ZVVideoPlayer& e) { return e.vodPlayBackDidEnded; }
    static std::string& starttimeData(ZVVideoPlayer& e) { return e.starttimeData; }
    static std::vector<ZVVodItemPtr>& arrProgramItems4VodAssociation(ZVVideoPlayer& e) {
        return e.arrProgramItems4VodAssociation;
    }
    static const std::string& playbackURLForResume(const ZVVideoPlayer& e) { return e.playbackURLForResume; }
};

namespace zvenginetest {

using Log = std::vector<std::string>;
using Answer = zvtest::Answer;

// The duration stays NaN unless a test gives one. NaN compares unequal even to itself, so a check
// for it needs std::isnan.
inline media::FakeScript opensAt(double t, double duration = std::numeric_limits<double>::quiet_NaN()) {
    media::FakeScript s;
    s.readyAfter = t;
    s.duration = duration;
    return s;
}

// Stays opening until the clock moves, which these tests never do.
inline media::FakeScript slowToOpen() {
    media::FakeScript s;
    // Enough to keep the item opening, because answerStarts runs the main loop for 0 and so does
    // not advance the virtual clock.
    s.readyAfter = 1;
    return s;
}

// Records the operations a start sends, in order.
class StartDelegate : public ZVVideoPlayerDelegate {
public:
    explicit StartDelegate(Log& log) : log_(log) {}
    void ZVPlayer_resetPlayerStyleWithTypeWillPlay(ZVVideoPlayer&, int32_t type) override {
        log_.push_back("style " + std::to_string(type));
    }
    void ZVPlayer_didChangeProgressValue(ZVVideoPlayer&, double v) override {
        char buf[32];
        // Four decimals, so 0.25 becomes "progress 0.2500"; snprintf cuts an oversized value off
        // at the buffer's end instead of writing past it.
        std::snprintf(buf, sizeof buf, "progress %.4f", v);
        log_.push_back(buf);
    }
    void ZVPlayerStartLoading(ZVVideoPlayer&) override { log_.push_back("start loading"); }
    void ZVPlayerStopLoading(ZVVideoPlayer&) override { log_.push_back("stop loading"); }
    void ZVPlayerDidPlay(ZVVideoPlayer&) override { log_.push_back("did play"); }
    void ZVPlayerNeedDisappear(ZVVideoPlayer&) override { log_.push_back("need disappear"); }
    void ZVPlayerPlaythroughError(ZVVideoPlayer&) override { log_.push_back("playthrough error"); }
    void loadEpgOrProgramList() override { log_.push_back("load list"); }
    void ZVPlayerDidPause(ZVVideoPlayer&) override { log_.push_back("did pause"); }
    void ZVPlayerDidEnd(ZVVideoPlayer&) override { log_.push_back("did end"); }
    void ZVPlayerPlaythroughOK(ZVVideoPlayer&) override { log_.push_back("playthrough ok"); }
    void ZVPlayerResetTimerAutoHide(ZVVideoPlayer&) override { log_.push_back("reset auto hide"); }
    void ZVPlayerDidDisappear(ZVVideoPlayer&) override { log_.push_back("did disappear"); }

private:
    // Refers to the fixture's log, which must outlive this delegate.
    Log& log_;
};

// Base for tests that start engines. Process-wide singletons, the media backend and the dispatch
// setting are put in place before a test and restored after it, so tests do not depend on the
// order they run in.
class StartTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::RunLoop::main().resetWithVirtualClock();
        env = std::make_unique<zvtest::PortalTestEnvironment>();
        ZVSystemUtil::resetForTests();
        ZVLiveUtil::resetSharedSingleton();
        ZVVodUtil::resetSharedSingleton();
        ZVDBUtil::resetSharedSingleton();
        // Points the play-right requests at the fake portal. The address is joined to "auth"
        // without a separator, so it has to end in a slash for the request to reach the "/auth"
        // path that answerRight serves and rightRequests counts.
        env->portal().answer("getConfig", Answer::ok({{"4", env->portal().address() + "auth"}, {"42", 14400}}));
        core::Preferences::shared().setDictionary("supported_resolution", core::Json{{"sd", 1}, {"hd", 3}});
        backend = std::make_shared<media::FakeBackend>();
        media::Backend::setCurrent(backend);
        // From here on, global work waits until runHeldGlobalWork is called, which makes the
        // moment of a portal answer the test's choice.
        core::dispatch::setHoldGlobalWork(true);
        core::NotificationCenter::defaultCenter().addObserver(this, "", [this](const core::Notification& n) {
            if (n.name == "hideLiveRechargeAlertView" || n.name.rfind("noti_player_check_right", 0) == 0)
                log.push_back(n.name);
        });
    }
    void TearDown() override {
        // Removed first, so notices posted while the leftover work below is finished no longer
        // reach the log.
        core::NotificationCenter::defaultCenter().removeObserver(this);
        // Work a test left waiting is run while the portal and backend still exist. The main loop
        // is then drained for its completions, and only after that are the backend, singletons and
        // environment taken down.
        core::dispatch::runHeldGlobalWork();
        core::dispatch::setHoldGlobalWork(false);
        core::RunLoop::main().runFor(0);
        media::Backend::setCurrent(nullptr);
        core::resetDevice();
        ZVDBUtil::resetSharedSingleton();
        ZVVodUtil::resetSharedSingleton();
        ZVLiveUtil::resetSharedSingleton();
        ZVSystemUtil::resetForTests();
        env.reset();
        core::RunLoop::main().resetWithVirtualClock();
    }

    // Sets what the portal answers on the play-right path, as key-value text. Call it before
    // answerStarts, since the request is sent there and not when the engine starts. The preview
    // duration is fixed at 30.
    void answerRight(const std::string& code, const std::string& appendix, const std::string& preview = "?pv=1") {
        env->portal().serveHttp("/auth", zvtest::FakePortal::keyValueText({{"errorCode", code},
                                                                           {"strPlayAppending", appendix},
                                                                           {"strPreviewAppending", preview},
                                                                           {"previewDuration", "30"}}));
    }
    size_t rightRequests() {
        size_t n = 0;
        for (const auto& r : env->portal().requests())
            if (r.path == "/auth") ++n;
        return n;
    }
    // Runs the play-right requests, then their completions on the main queue.
    void answerStarts() {
        // The order matters: the requests queue their completions on the main loop, so running the
        // loop first would find nothing to deliver. Running it for 0 delivers what is due without
        // moving the clock.
        core::dispatch::runHeldGlobalWork();
        core::RunLoop::main().runFor(0);
    }
    std::shared_ptr<ZVVideoPlayer> watch(std::shared_ptr<ZVVideoPlayer> e) {
        // The fixture holds the delegate because the engine does not keep it alive. Watching a
        // second engine replaces this pointer, after which the first engine has no delegate to
        // report to.
        delegate = std::make_shared<StartDelegate>(log);
        e->setDelegateZVVideoPlayer(delegate);
        return e;
    }
    static ZVLiveInfoWithCurrentEpgPtr channel(const char* id, core::Json urls) {
        auto c = std::make_shared<ZVLiveInfoWithCurrentEpg>();
        c->liveInfo->channelID = id;
        c->liveInfo->channelUrl = std::move(urls);
        return c;
    }
    static std::string liveUrl(const std::shared_ptr<ZVVideoPlayer>& e) {
        // Each step may be missing before a stream is opened; an absent controller, player or item
        // gives an empty text instead of a crash.
        auto p = e->playerLiveController ? e->playerLiveController->viewLiveAVPlayer->player() : nullptr;
        return p && p->currentItem() ? p->currentItem()->url() : "";
    }
    static ZVLiveInfoPtr catchUpChannel() {
        auto ch = std::make_shared<ZVLiveInfo>();
        ch->channelID = "C3";
        return ch;
    }
    // 10:00 to 11:00, recorded in one file that starts at 09:50.
    static ZVEpgPtr recordedProgramme() {
        auto epg = std::make_shared<ZVEpg>();
        epg->programID = "E7";
        epg->startTime = "20260101100000";
        epg->endTime = "20260101110000";
        // The file starts ten minutes before the programme, so the programme's first second lies
        // 600 seconds into the recording. The level key has to be one of the names stored in
        // supported_resolution.
        epg->historyUrl = core::Json{{"hd", "http://127.0.0.1:9/rec/20260101095000.mp4"}};
        return epg;
    }
    // The URLs are keyed by level name, "sd" or "hd" under this fixture's settings, and are moved
    // into the item.
    static ZVVodItemPtr episode(const char* program, const char* episodeId, core::Json urls) {
        auto item = std::make_shared<ZVVodItem>();
        item->programID = program;
        item->episodeID = episodeId;
        item->movieUrl = std::move(urls);
        return item;
    }

    std::unique_ptr<zvtest::PortalTestEnvironment> env;
    std::shared_ptr<media::FakeBackend> backend;
    std::shared_ptr<StartDelegate> delegate;
    Log log;
};

}  // namespace zvenginetest
