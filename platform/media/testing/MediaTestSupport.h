#pragma once
// What the media tests share: a harness per backend that names the same
// programmes (an 8 s VOD programme, an MP4, a missing playlist, a truncated file,
// an EVENT and a sliding live window, a programme that stalls), so one table of
// cases runs against the scripted fake and the real core alike.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/core/FileLocations.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Settings.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/Reaper.h"
#include "platform/media/testing/FakeBackend.h"
#include "testing/streams/StreamOrigin.h"
#include "testing/streams/TestMedia.h"

namespace media::testing {

class Harness {
public:
    virtual ~Harness() = default;
    virtual std::shared_ptr<Backend> backend() = 0;
    virtual bool real() const = 0;
    virtual std::string vodHls() = 0;
    virtual std::string mp4() = 0;
    virtual std::string missing() = 0;
    virtual std::string truncated() = 0;
    virtual std::string event() = 0;
    virtual std::string live() = 0;
    // Moves the live window on by one segment and waits until a reload could see it.
    virtual void slide() = 0;
    // A VOD programme that runs dry at 3 s until release().
    virtual std::string stalling() = 0;
    virtual void release() = 0;
    // A programme whose origin falls silent at 3 s, for good.
    virtual std::string silent() = 0;
};

constexpr double kClipSeconds = 14;

class FakeHarness final : public Harness {
public:
    FakeHarness() : fake_(std::make_shared<FakeBackend>()) {
        FakeScript vod;
        vod.duration = kClipSeconds;
        fake_->script(vodHls(), vod);
        fake_->script(mp4(), vod);
        FakeScript trunc;
        trunc.failReason = "cannot open: Invalid data found when processing input";
        fake_->script(truncated(), trunc);
        FakeScript event;
        event.seekable = {{0, 4}};
        fake_->script(this->event(), event);
        FakeScript live;
        live.seekable = {{0, 4}};
        live.slides = true;
        fake_->script(this->live(), live);
        FakeScript stall = vod;
        stall.stallAt = 3;
        fake_->script(stalling(), stall);
        FakeScript dead = vod;
        dead.failAt = 3;
        dead.failReason = "the origin sent nothing in time";
        fake_->script(silent(), dead);
    }
    std::shared_ptr<Backend> backend() override { return fake_; }
    bool real() const override { return false; }
    std::string vodHls() override { return "http://fake/vod/playlist.m3u8"; }
    std::string mp4() override { return "http://fake/counter.mp4"; }
    std::string missing() override { return "http://fake/missing.m3u8"; }
    std::string truncated() override { return "http://fake/truncated.mp4"; }
    std::string event() override { return "http://fake/live/1/playlist.m3u8?DVR&offset=4&duration=4"; }
    std::string live() override { return "http://fake/live/1/playlist.m3u8"; }
    void slide() override { core::RunLoop::main().runFor(1.0); }
    std::string stalling() override { return "http://fake/stall/playlist.m3u8"; }
    void release() override { fake_->release(stalling()); }
    std::string silent() override { return "http://fake/silent/playlist.m3u8"; }

private:
    std::shared_ptr<FakeBackend> fake_;
};

// Media and origin are made once for the whole test program.
struct RealMedia {
    std::string folder;
    zvtest::CounterMedia counter;
    std::string truncated;
    std::unique_ptr<zvtest::StreamOrigin> origin;
    bool ok = false;

    ~RealMedia() {
        origin.reset();
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
    RealMedia() = default;
    // Only the last owner removes the folder.
    RealMedia(RealMedia&& o) noexcept
        : folder(std::exchange(o.folder, {})),
          counter(std::move(o.counter)),
          truncated(std::move(o.truncated)),
          origin(std::move(o.origin)),
          ok(o.ok) {}

    static RealMedia& shared() {
        static RealMedia m = make();
        return m;
    }

private:
    static RealMedia make() {
        RealMedia m;
        if (!zvtest::haveFfmpeg()) return m;
        m.folder = core::files::makeTempDir("zv-media");
        if (!zvtest::makeCounterMedia(m.folder, static_cast<int>(kClipSeconds), m.counter)) return m;
        if (!zvtest::makeTruncatedClip(m.counter, m.truncated)) return m;
        // The stalling and silent programmes are the VOD one under other names.
        for (const char* dir : {"stall", "silent"}) {
            std::string cmd = "cp -r '" + m.folder + "/vod' '" + m.folder + "/" + dir + "'";
            if (std::system(cmd.c_str()) != 0) return m;
        }
        m.origin = std::make_unique<zvtest::StreamOrigin>(m.folder);
        m.origin->addLiveChannel("1", "vod", static_cast<size_t>(kClipSeconds), 4);
        m.origin->setDvrAsEvent("1", true);
        m.origin->addRecording("20260101000000", "vod", static_cast<size_t>(kClipSeconds));
        std::string master;
        if (!zvtest::makeMasterPlaylist(m.counter, master)) return m;
        m.ok = true;
        return m;
    }
};

class RealHarness final : public Harness {
public:
    RealHarness() : media_(RealMedia::shared()) {
        if (!media_.ok) return;
        media_.origin->clearFaults();
        media_.origin->clearLog();
        media_.origin->requireItems({});
        media_.origin->release();
        // The window starts afresh for each test.
        media_.origin->advance("1", -1000);
        media_.origin->setFault("/stall/seg3.ts", {.stallAfter = 0});
        media_.origin->setFault("/silent/seg3.ts", {.stallAfter = 0});
        backend_ = std::make_shared<FfmpegBackend>();
    }
    ~RealHarness() override {
        if (media_.ok) media_.origin->release();
    }
    bool ok() const { return media_.ok; }
    zvtest::StreamOrigin& origin() { return *media_.origin; }
    const RealMedia& media() const { return media_; }
    std::shared_ptr<Backend> backend() override { return backend_; }
    bool real() const override { return true; }
    std::string vodHls() override { return media_.origin->url("/vod/playlist.m3u8"); }
    std::string mp4() override { return media_.origin->url("/counter.mp4"); }
    std::string missing() override { return media_.origin->url("/missing.m3u8"); }
    std::string truncated() override { return media_.origin->url("/truncated.mp4"); }
    std::string event() override { return media_.origin->url("/live/1/playlist.m3u8?DVR&offset=4&duration=4"); }
    std::string live() override { return media_.origin->url("/live/1/playlist.m3u8"); }
    void slide() override {
        size_t before = media_.origin->requestCount("/live/1/playlist.m3u8");
        media_.origin->advance("1", 1);
        // The demuxer reloads on its own timer, in real time.
        core::RunLoop::main().runUntil([&] { return media_.origin->requestCount("/live/1/playlist.m3u8") > before; },
                                       20);
    }
    std::string stalling() override { return media_.origin->url("/stall/playlist.m3u8"); }
    void release() override { media_.origin->release(); }
    std::string silent() override { return media_.origin->url("/silent/playlist.m3u8"); }

private:
    RealMedia& media_;
    std::shared_ptr<FfmpegBackend> backend_;
};

// A fresh virtual clock for each test; every stopped session is finished
// before the next test starts.
class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = core::RunLoop::main().resetWithVirtualClock();
        core::settings::reset();
        mainThread = std::this_thread::get_id();
    }
    void TearDown() override {
        Reaper::shared().drain();
        core::RunLoop::main().resetWithVirtualClock();
        core::settings::reset();
        Backend::setCurrent(nullptr);
    }
    // Every stopped session finished and every report already posted delivered:
    // after this, nothing more can arrive from what was stopped.
    void settle() {
        Reaper::shared().drain();
        core::RunLoop::main().runUntilIdle();
    }
    bool waitFor(const std::function<bool()>& pred, double seconds = 30) {
        return core::RunLoop::main().runUntil(pred, seconds);
    }
    std::shared_ptr<core::VirtualClock> clock;
    std::thread::id mainThread;
};

// A test run once per backend ("fake" or "real"); the real one is skipped where
// ffmpeg cannot make the test media.
class BackendTest : public MediaTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (GetParam() == "fake") {
            harness = std::make_unique<FakeHarness>();
        } else {
            auto real = std::make_unique<RealHarness>();
            if (!real->ok()) GTEST_SKIP() << "ffmpeg cannot make the test media";
            harness = std::move(real);
        }
        Backend::setCurrent(harness->backend());
    }
    void TearDown() override {
        harness.reset();
        MediaTest::TearDown();
    }
    std::unique_ptr<Harness> harness;
};

}  // namespace media::testing
