/*
 * Plays one item at a time through a session made by a backend. The player attaches an item, which
 * opens and starts its session; session events come back to the item, which stores the snapshot
 * and tells observers which key paths changed. Detaching keeps the last snapshot, so the item can
 * still be read once its session is gone. Position and seekable ranges are asked of a running
 * session, while status and buffer flags move with events, in step with what observers are told.
 */
#include "platform/media/LivePlayer.h"

#include <cassert>

#include "platform/core/RunLoop.h"

namespace media {

namespace {
void assertMain() { assert(core::RunLoop::main().isLoopThread()); }

bool changed(const std::vector<TimeRange>& a, const std::vector<TimeRange>& b) { return a != b; }
}  // namespace

std::shared_ptr<PlayerItem> PlayerItem::create(std::string url) {
    // make_shared cannot reach the private constructor. Shared ownership is required, since
    // observe and attach use weak_from_this.
    return std::shared_ptr<PlayerItem>(new PlayerItem(std::move(url)));
}

PlayerItem::~PlayerItem() {
    // Weak references to the item no longer lock at this point, so an event sent during stop
    // cannot reach the half-destroyed item.
    if (session_) session_->stop();
}

SessionSnapshot PlayerItem::current() const {
    SessionSnapshot s = session_ ? session_->snapshot() : last_;
    if (failed_) {
        s.state = SessionState::Failed;
        s.error = error_;
    }
    return s;
}

int PlayerItem::status() const {
    auto s = last_.state;
    // Nothing resets failed_, so a failed item stays failed even when attached again.
    if (failed_ || s == SessionState::Failed) return StatusFailed;
    if (s == SessionState::Ready || s == SessionState::Ended) return StatusReadyToPlay;
    return StatusUnknown;
}

std::string PlayerItem::error() const { return failed_ ? error_ : last_.error; }
std::vector<TimeRange> PlayerItem::seekableTimeRanges() const {
    return session_ ? session_->snapshot().seekable : last_.seekable;
}
bool PlayerItem::playbackBufferEmpty() const { return last_.bufferEmpty; }
bool PlayerItem::playbackBufferFull() const { return last_.bufferFull; }
bool PlayerItem::playbackLikelyToKeepUp() const { return last_.likelyToKeepUp; }
double PlayerItem::currentTime() const { return session_ ? session_->snapshot().position : last_.position; }
double PlayerItem::duration() const { return last_.duration; }

PlayerItem::Observation::~Observation() {
    if (auto item = item_.lock()) item->observers_.erase(id_);
}

std::unique_ptr<PlayerItem::Observation> PlayerItem::observe(const std::string& keyPath, Observer observer) {
    assertMain();
    // Ids are not reused, so an id missing from observers_ means that its observation has ended.
    uint64_t id = nextId_++;
    auto shared = std::make_shared<Observer>(std::move(observer));
    observers_[id] = {keyPath, shared};
    // The entry is in place before the first call, and `shared` keeps the function alive during
    // it.
    std::unique_ptr<Observation> token(new Observation(weak_from_this(), id));
    (*shared)(*this, keyPath);
    return token;
}

void PlayerItem::attach(const std::shared_ptr<Backend>& backend, VideoOutputs outputs) {
    if (session_) return;
    MediaRequest req;
    req.url = url_;
    req.nestedQuery = nestedQuery_;
    // The item owns the session, and the session holds this callback; a strong capture would close
    // a cycle and keep the item alive.
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    session_ = backend->createSession(req, [weak](const SessionEvent& e) {
        if (auto self = weak.lock()) self->onEvent(e);
    });
    session_->setOutputs(std::move(outputs));
    session_->start();
}

void PlayerItem::detach() {
    if (!session_) return;
    // Taken before the session goes, so that the getters keep its final position and ranges.
    last_ = session_->snapshot();
    session_->stop();
    session_.reset();
    player_ = nullptr;
}

void PlayerItem::onEvent(const SessionEvent& e) {
    SessionSnapshot before = last_;
    // Stored before observers run, because they read the new values through the getters.
    last_ = e.snapshot;
    if (e.kind == SessionEvent::Failed) {
        failed_ = true;
        error_ = e.snapshot.error.empty() ? "failed" : e.snapshot.error;
    }
    notifyChanges(before, last_);
}

void PlayerItem::notifyChanges(const SessionSnapshot& before, const SessionSnapshot& after) {
    // Ready and Ended both map to 1, so reaching the end does not report "status".
    auto statusOf = [&](const SessionSnapshot& s) {
        if (s.state == SessionState::Failed) return 2;
        if (s.state == SessionState::Ready || s.state == SessionState::Ended) return 1;
        return 0;
    };
    // The list is complete before the first observer runs: `after` refers to last_, which an
    // observer can change by replacing the player's item.
    std::vector<std::string> keys;
    if (statusOf(before) != statusOf(after)) keys.push_back("status");
    if (changed(before.seekable, after.seekable)) keys.push_back("seekableTimeRanges");
    if (before.bufferEmpty != after.bufferEmpty) keys.push_back("playbackBufferEmpty");
    if (before.bufferFull != after.bufferFull) keys.push_back("playbackBufferFull");
    if (before.likelyToKeepUp != after.likelyToKeepUp) keys.push_back("playbackLikelyToKeepUp");
    auto self = shared_from_this();  // an observer may drop the last other owner
    for (const auto& key : keys) {
        // A copy, since observers may add or end observations during the loop. One added now for
        // this key misses the round, but observe has already given it the current value.
        std::vector<std::pair<uint64_t, std::shared_ptr<Observer>>> targets;
        for (auto& [id, entry] : observers_)
            if (entry.keyPath == key) targets.emplace_back(id, entry.observer);
        for (auto& [id, obs] : targets) {
            // An observation ended by an earlier observer is not called.
            if (observers_.count(id)) (*obs)(*this, key);
        }
    }
}

std::shared_ptr<LivePlayer> LivePlayer::create(std::shared_ptr<PlayerItem> item) {
    auto p = std::shared_ptr<LivePlayer>(new LivePlayer());
    if (item) p->replaceCurrentItemWithPlayerItem(std::move(item));
    return p;
}

LivePlayer::~LivePlayer() {
    if (item_) item_->detach();
}

void LivePlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<PlayerItem> item) {
    assertMain();
    if (item_ == item) return;
    if (item_) item_->detach();
    // Otherwise the old item's last picture could stay up while the new one opens.
    surface_->clear();
    item_ = std::move(item);
    if (!item_) return;
    // attach does nothing on an item that has a session, so an item taken from another player
    // would keep that player's outputs.
    if (item_->player_ && item_->player_ != this) item_->detach();
    item_->player_ = this;
    item_->attach(backend_ ? backend_ : Backend::current(), {surface_, probe_});
    // A play() made before this item was set carries over to it.
    if (rate_ > 0 && item_->session_) item_->session_->play();
}

void LivePlayer::play() {
    assertMain();
    rate_ = 1;
    if (item_ && item_->session_) item_->session_->play();
}

void LivePlayer::pause() {
    assertMain();
    rate_ = 0;
    if (item_ && item_->session_) item_->session_->pause();
}

std::string LivePlayer::error() const { return item_ ? item_->error() : std::string(); }

void LivePlayer::seekToTime(double seconds) {
    assertMain();
    if (!item_ || !item_->session_) return;
    // 7.9 seeks to 7. Without a session the request is dropped, not kept for later.
    double whole = static_cast<double>(static_cast<long long>(seconds));
    item_->session_->seek(whole);
}

double LivePlayer::currentTime() const { return item_ ? item_->currentTime() : 0; }

void LivePlayer::setProbe(std::shared_ptr<ProbeVideoSink> probe) {
    probe_ = std::move(probe);
    if (item_ && item_->session_) item_->session_->setOutputs({surface_, probe_});
}

void PlayerLayerView::setPlayer(std::shared_ptr<LivePlayer> player) {
    player_ = std::move(player);
    setSurface(player_ ? player_->surface() : nullptr);
}

void PlayerLayerView::setVideoGravity(const std::string& gravity) {
    gravity_ = gravity;
    // Names other than kResizeAspectFill give Fit, though videoGravity() returns them as passed.
    setScalingMode(gravity == kResizeAspectFill ? ScalingMode::Fill : ScalingMode::Fit);
}

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

}  // namespace media
