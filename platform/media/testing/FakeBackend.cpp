/*
 * Plays scripted sessions on the main run loop's clock. A new session copies the script for its
 * URL and registers with the backend; start() arms a timer that ends in readiness or failure, and
 * after that one rearmed timer drives frames, stall, end and mid-play failure. The position is
 * pos_ plus the clock time since base_ while running_ is set, so code that moves or halts playback
 * must settle pos_ and clear running_ first. The backend keeps plain pointers to its sessions so
 * that release() and fail() can reach them by URL.
 */
#include "platform/media/testing/FakeBackend.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/media/UrlRules.h"
#include "platform/media/VideoSurface.h"

namespace media {

// playing_ records what the caller asked for, running_ whether the position is advancing. They
// differ while opening, stalled, ended or failed, which is how playback can resume without a
// second play().
class FakeSession final : public Session {
public:
    FakeSession(std::shared_ptr<FakeBackend> backend, MediaRequest req, SessionEventHandler handler)
        : Session(std::move(handler)), backend_(std::move(backend)), req_(std::move(req)) {
        if (const FakeScript* s = backend_->find(req_.url)) {
            script_ = *s;
            scripted_ = true;
        }
        // A known duration doubles as the end unless the script sets its own. With neither, the
        // session has no end and runs on like a live stream.
        if (std::isfinite(script_.duration) && script_.endAt < 0) script_.endAt = script_.duration;
        pos_ = req_.startPosition > 0 ? req_.startPosition : 0;
        ++backend_->live_;
        backend_->sessions_.push_back(this);
    }
    ~FakeSession() override {
        // The timer callbacks hold a bare this, so they are invalidated before the members go; the
        // backend's pointer is then removed for the same reason.
        stop();
        auto& v = backend_->sessions_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }

    void start() override {
        if (started_ || stopped_) return;
        started_ = true;
        if (!scripted_) {
            at(0, [this] { failNow("cannot open: Server returned 404 Not Found"); });
            return;
        }
        // A failure with no position replaces readiness. With failAt at 0 or more, opening
        // succeeds and onTick() raises the failure once playback gets there.
        if (!script_.failReason.empty() && script_.failAt < 0) {
            at(script_.readyAfter, [this] { failNow(script_.failReason); });
            return;
        }
        at(script_.readyAfter, [this] { becomeReady(); });
    }

    void play() override {
        if (playing_ || stopped_) return;
        playing_ = true;
        // Before readiness the wish is merely noted, and becomeReady() starts the clock.
        if (ready_) resumeClock();
    }
    void pause() override {
        if (!playing_) return;
        freeze();
        playing_ = false;
        cancelTick();
    }
    void seek(double position) override {
        if (stopped_ || failed_) return;
        // Clearing running_ here lets resumeClock() take a new base_. Otherwise it would return
        // early and the time played before the seek would be added to the new position.
        freeze();
        pos_ = std::max(0.0, position);
        if (script_.endAt >= 0) pos_ = std::min(pos_, script_.endAt);
        ended_ = false;
        // While opening, a seek just moves the start: becomeReady() shows its first frame at pos_.
        if (!ready_) return;
        nextFrame_ = pos_;
        // The frame at the target is shown even when paused. A seek to 20 with the end at 14 lands
        // on 14.
        presentDue(true);
        if (playing_) resumeClock();
    }
    void flush() override { ++flushes_; }
    void stop() override {
        // The destructor calls this again after an explicit stop; the guard keeps live_ from being
        // decremented twice.
        if (stopped_) return;
        stopped_ = true;
        freeze();
        playing_ = false;
        closeChannel();
        for (auto& t : timers_) t->invalidate();
        timers_.clear();
        cancelTick();
        --backend_->live_;
    }
    SessionSnapshot snapshot() const override {
        SessionSnapshot s;
        // Several flags can be set at once, so the order is the precedence: a session that failed
        // while playing still has ready_ set, yet must read as Failed.
        s.state = stopped_  ? SessionState::Stopped
                  : failed_ ? SessionState::Failed
                  : ended_  ? SessionState::Ended
                  : ready_  ? SessionState::Ready
                            : SessionState::Opening;
        s.position = position();
        s.duration = script_.duration;
        if (ready_) s.seekable = seekable();
        s.playing = playing_;
        s.likelyToKeepUp = ready_ && !stalled_ && !failed_;
        s.bufferEmpty = !ready_ || stalled_;
        s.hasVideo = script_.hasVideo;
        s.hasAudio = script_.hasAudio;
        s.videoWidth = ready_ && script_.hasVideo ? script_.width : 0;
        s.videoHeight = ready_ && script_.hasVideo ? script_.height : 0;
        s.error = error_;
        return s;
    }
    void setOutputs(VideoOutputs outputs) override { outputs_ = std::move(outputs); }

    const std::string& url() const { return req_.url; }
    void release() {
        if (!stalled_ || stopped_) return;
        stalled_ = false;
        // The position now equals stallAt, so leaving it set would stall playback again on the
        // next tick.
        script_.stallAt = -1;
        emit(SessionEvent::Buffering);
        if (playing_) resumeClock();
    }
    void failNow(const std::string& why) {
        // The first failure wins; later ones neither replace the error text nor report again.
        if (stopped_ || failed_) return;
        freeze();
        cancelTick();
        failed_ = true;
        error_ = why;
        if (outputs_.surface) outputs_.surface->clear();
        emit(SessionEvent::Failed);
    }

private:
    static core::RunLoop& loop() { return core::RunLoop::main(); }
    double now() const { return loop().now(); }

    // With pos_ 2, base_ 10 and the clock at 11.5 this gives 3.5, or 3 if a stall is set at 3. The
    // stall caps the result only while pos_ is not beyond it, so a seek past the stall is not
    // pulled back.
    double position() const {
        double p = pos_;
        if (running_) p += now() - base_;
        if (script_.endAt >= 0) p = std::min(p, script_.endAt);
        if (script_.stallAt >= 0 && pos_ <= script_.stallAt) p = std::min(p, script_.stallAt);
        return p;
    }

    std::vector<TimeRange> seekable() const {
        std::vector<TimeRange> r = script_.seekable;
        if (r.empty() && std::isfinite(script_.duration)) r.push_back({0, script_.duration});
        // The shift is applied to a copy and worked out from the time since readiness, so repeated
        // calls do not add it up.
        if (script_.slides)
            for (auto& x : r) x.start += now() - readyAt_;
        return r;
    }

    void at(double delay, std::function<void()> fn) {
        timers_.push_back(loop().schedule(delay, false, [fn = std::move(fn)](core::Timer&) { fn(); }));
    }

    void emit(SessionEvent::Kind kind) { report(SessionEvent{kind, snapshot()}); }

    void becomeReady() {
        if (stopped_) return;
        // Set before the first event, because emit() takes a snapshot that must already show Ready
        // and the seekable ranges.
        ready_ = true;
        readyAt_ = now();
        nextFrame_ = pos_;
        emit(SessionEvent::Opened);
        emit(SessionEvent::Buffering);
        presentDue(true);
        if (script_.slides) {
            slideTimer_ = loop().schedule(1.0, true, [this](core::Timer&) { emit(SessionEvent::SeekableChanged); });
            timers_.push_back(slideTimer_);
        }
        if (playing_) resumeClock();
    }

    void resumeClock() {
        if (running_ || stalled_ || ended_ || failed_) return;
        running_ = true;
        base_ = now();
        scheduleTick();
    }

    void freeze() {
        if (!running_) return;
        // position() adds the elapsed time only while running_ is set, so it is read before the
        // flag is cleared.
        pos_ = position();
        running_ = false;
    }

    void cancelTick() {
        if (tick_) tick_->invalidate();
        tick_.reset();
    }

    // One timer for the next thing due (a frame, a stall, the end, a failure),
    // armed a hair early so a frame due exactly when the test stops time is shown.
    void scheduleTick() {
        cancelTick();
        if (!running_) return;
        double next = std::numeric_limits<double>::infinity();
        if (script_.hasVideo) next = nextFrame_;
        // Negative limits are switched off, and those behind pos_ were passed by a seek. Without
        // video the timer sleeps straight to the nearest limit.
        for (double limit : {script_.stallAt, script_.endAt, script_.failReason.empty() ? -1.0 : script_.failAt})
            if (limit >= 0 && limit >= pos_) next = std::min(next, limit);
        if (!std::isfinite(next)) return;
        double delay = std::max(0.0, next - position() - kEarly);
        tick_ = loop().schedule(delay, false, [this](core::Timer&) { onTick(); });
    }

    void onTick() {
        if (!running_) return;
        double p = pos_ + (now() - base_) + kSlack;
        // Failure is tested before stall and stall before end, which settles ties. Each branch
        // sets pos_ to the exact limit and clears running_ before reporting, so the snapshot
        // carries that position and not the tick's time.
        if (script_.failAt >= 0 && !script_.failReason.empty() && p >= script_.failAt) {
            presentUpTo(script_.failAt - kSlack);
            pos_ = script_.failAt;
            running_ = false;
            failNow(script_.failReason);
            return;
        }
        if (script_.stallAt >= 0 && p >= script_.stallAt && pos_ <= script_.stallAt) {
            // Taking off the slack holds back a frame due exactly at the stall: at 25 frames a
            // second and a stall at 3, the last one shown is 2.96, and the one at 3 follows after
            // release().
            presentUpTo(script_.stallAt - kSlack);
            pos_ = script_.stallAt;
            running_ = false;
            stalled_ = true;
            cancelTick();
            emit(SessionEvent::Buffering);
            return;
        }
        if (script_.endAt >= 0 && p >= script_.endAt) {
            // Frames are shown while their time is inside the programme.
            presentUpTo(script_.endAt - kSlack);
            pos_ = script_.endAt;
            running_ = false;
            ended_ = true;
            cancelTick();
            emit(SessionEvent::Ended);
            return;
        }
        presentUpTo(p);
        scheduleTick();
    }

    // kSlack must stay larger than kEarly. A tick for the frame at 0.04 fires at 0.0399999; adding
    // 0.000001 brings it past 0.04, so the frame counts as due.
    static constexpr double kEarly = 1e-7;
    static constexpr double kSlack = 1e-6;

    void presentDue(bool first) {
        if (first && script_.hasVideo) presentFrame(nextFrame_);
        nextFrame_ += 1.0 / std::max(1.0, script_.frameRate);
    }

    void presentUpTo(double p) {
        if (!script_.hasVideo) return;
        double step = 1.0 / std::max(1.0, script_.frameRate);
        // A late tick shows each frame it missed, in order, instead of jumping to the newest.
        while (nextFrame_ <= p) {
            presentFrame(nextFrame_);
            nextFrame_ += step;
        }
    }

    void presentFrame(double position) {
        VideoFrame f;
        f.pts = position;
        f.position = position;
        f.width = script_.width;
        f.height = script_.height;
        if (outputs_.surface) outputs_.surface->present(f);
        if (outputs_.probe) outputs_.probe->record(f, now());
    }

    std::shared_ptr<FakeBackend> backend_;
    MediaRequest req_;
    FakeScript script_;
    bool scripted_ = false;
    VideoOutputs outputs_;
    // Holds the opening and sliding timers until stop(). The tick is kept apart because it is
    // cancelled and replaced throughout playback.
    std::vector<core::TimerPtr> timers_;
    core::TimerPtr tick_, slideTimer_;
    bool started_ = false, ready_ = false, playing_ = false, running_ = false;
    bool stalled_ = false, ended_ = false, failed_ = false, stopped_ = false;
    double pos_ = 0, base_ = 0, readyAt_ = 0, nextFrame_ = 0;
    int flushes_ = 0;
    std::string error_;
};

// Sessions copy their script when made, so scripting a URL again affects later sessions only.
void FakeBackend::script(const std::string& url, FakeScript s) { scripts_[url] = std::move(s); }

const FakeScript* FakeBackend::find(const std::string& url) const {
    auto it = scripts_.find(url);
    // The exact match goes first, so a URL with a query can have a script of its own beside the
    // plain one.
    if (it == scripts_.end()) it = scripts_.find(withoutQuery(url));
    return it == scripts_.end() ? nullptr : &it->second;
}

std::unique_ptr<Session> FakeBackend::createSession(MediaRequest request, SessionEventHandler handler) {
    requests_.push_back(request);
    return std::make_unique<FakeSession>(shared_from_this(), std::move(request), std::move(handler));
}

void FakeBackend::release(const std::string& url) {
    // Walks a copy, since the event sent by a session may lead its handler to create another,
    // which would change sessions_ during the loop.
    auto sessions = sessions_;
    for (auto* s : sessions)
        if (s->url() == url || withoutQuery(s->url()) == url) s->release();
}

void FakeBackend::fail(const std::string& url, const std::string& reason) {
    auto sessions = sessions_;
    for (auto* s : sessions)
        if (s->url() == url || withoutQuery(s->url()) == url) s->failNow(reason);
}

}  // namespace media
