/*
 * Turns play, pause, seek and stop calls into commands on a backend session that is opened on
 * demand, and turns the session's reports into state. MoviePlayerController passes each report
 * through onEvent(), which updates its fields, posts notifications and then calls the subclass
 * hook; MediaComponentController stores the snapshot and calls one handler. Both answer position
 * queries from the open session, or from last_ once it is gone. Session callbacks hold weak
 * pointers, so a controller must be owned by a shared_ptr before it opens a session.
 */
#include "platform/media/MoviePlayerController.h"

#include <cassert>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"

namespace media {

const char* const kMPMoviePlayerLoadStateDidChangeNotification = "MPMoviePlayerLoadStateDidChangeNotification";
const char* const kMPMoviePlayerPlaybackDidFinishNotification = "MPMoviePlayerPlaybackDidFinishNotification";
const char* const kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey = "MPMoviePlayerPlaybackDidFinishReasonUserInfoKey";
const char* const kMPMediaPlaybackIsPreparedToPlayDidChangeNotification =
    "MPMediaPlaybackIsPreparedToPlayDidChangeNotification";
const char* const kMPMoviePlayerPlaybackStateDidChangeNotification = "MPMoviePlayerPlaybackStateDidChangeNotification";

namespace {
void assertMain() { assert(core::RunLoop::main().isLoopThread()); }

std::shared_ptr<VideoSurfaceView> makeView(const std::shared_ptr<VideoSurface>& surface) {
    auto v = std::make_shared<VideoSurfaceView>();
    v->setSurface(surface);
    // Flexible width and height: follows the host's size.
    v->setAutoresizingMask(18);
    return v;
}

// Both fill modes, 2 and 3, become Fill; None, AspectFit and unknown numbers become Fit.
ScalingMode modeFor(int m) {
    return m == MovieScalingModeAspectFill || m == MovieScalingModeFill ? ScalingMode::Fill : ScalingMode::Fit;
}
}  // namespace

MoviePlayerController::MoviePlayerController(std::string url) : url_(std::move(url)), view_(makeView(surface_)) {}

// Stops the session without posting anything: stop() would reach finish(), whose
// shared_from_this() throws once the last owner is gone.
MoviePlayerController::~MoviePlayerController() {
    if (session_) session_->stop();
}

void MoviePlayerController::setContentURL(std::string url) {
    assertMain();
    url_ = std::move(url);
    // Before the first prepare the URL is only stored. Otherwise the session is swapped, and as
    // wantsPlay_ is left alone, a movie that was playing goes on with the new media.
    if (prepared_ || session_) {
        // A prepared controller plays the new media in place of the old.
        closeSession(false);
        prepared_ = false;
        openSession();
    }
}

void MoviePlayerController::setScalingMode(int m) {
    scalingMode_ = m;
    view_->setScalingMode(modeFor(m));
}

double MoviePlayerController::currentPlaybackTime() const {
    if (session_) return session_->snapshot().position;
    return last_.position;
}

void MoviePlayerController::setCurrentPlaybackTime(double t) {
    assertMain();
    // Without a session the time is dropped, not remembered; the starting point of a later session
    // comes from initialPlaybackTime_.
    if (!session_) return;
    // Stopped at the end, the movie shows the new point and waits for play.
    // (Not paused when it ends: the sound queued for the device plays out.)
    if (!wantsPlay_ && session_->snapshot().state == SessionState::Ended) session_->pause();
    session_->seek(t);
}

double MoviePlayerController::duration() const {
    double d = session_ ? session_->snapshot().duration : last_.duration;
    // The duration is NaN until known and for live windows; callers get 0 instead.
    return std::isfinite(d) ? d : 0;
}

std::vector<TimeRange> MoviePlayerController::seekableRanges() const {
    return session_ ? session_->snapshot().seekable : std::vector<TimeRange>{};
}

void MoviePlayerController::setProbe(std::shared_ptr<ProbeVideoSink> probe) {
    probe_ = std::move(probe);
    if (session_) session_->setOutputs({surface_, probe_});
}

void MoviePlayerController::prepareToPlay() {
    assertMain();
    if (session_) return;
    openSession();
}

void MoviePlayerController::play() {
    assertMain();
    // Set before openSession(), which reads it to decide whether the new session starts playing.
    wantsPlay_ = true;
    if (!session_) openSession();
    // Play at the end of the media starts it again from its beginning.
    else if (session_->snapshot().state == SessionState::Ended) session_->seek(0);
    if (session_) session_->play();
    if (playbackState_ != MoviePlaybackStatePlaying) setPlaybackState(MoviePlaybackStatePlaying);
}

void MoviePlayerController::pause() {
    assertMain();
    wantsPlay_ = false;
    if (session_) session_->pause();
    // A stopped movie stays Stopped; only Playing turns into Paused.
    if (playbackState_ == MoviePlaybackStatePlaying) setPlaybackState(MoviePlaybackStatePaused);
}

void MoviePlayerController::stop() {
    assertMain();
    wantsPlay_ = false;
    // With no session nothing is posted, so a second stop() does not announce a second finish.
    if (!session_) return;
    // Closed before the notifications go out, so an observer that asks for the position during
    // them reads the final snapshot in last_.
    closeSession(true);
    prepared_ = false;
    setLoadState(MovieLoadStateUnknown);
    if (playbackState_ != MoviePlaybackStateStopped) setPlaybackState(MoviePlaybackStateStopped);
    finish(MovieFinishReasonUserExited);
}

void MoviePlayerController::closeSession(bool keepSnapshot) {
    if (!session_) return;
    // Must be read before the reset, since the position and duration are lost with the session.
    if (keepSnapshot) last_ = session_->snapshot();
    session_->stop();
    session_.reset();
    surface_->clear();
}

void MoviePlayerController::openSession() {
    MediaRequest req;
    req.url = url_;
    req.nestedQuery = nestedQuery_;
    req.localFile = sourceType_ == MovieSourceTypeFile;
    req.formatOptions = formatOptions_;
    // Zero and negative times mean no start position: 12.5 is passed on as 12.5, while 0 becomes
    // -1.
    req.startPosition = initialPlaybackTime_ > 0 ? initialPlaybackTime_ : -1;
    auto backend = backend_ ? backend_ : Backend::current();
    // The controller owns the session and the session's channel owns this callback; a strong
    // pointer here would close a cycle and keep all of them alive.
    std::weak_ptr<MoviePlayerController> weak = weak_from_this();
    session_ = backend->createSession(req, [weak](const SessionEvent& e) {
        if (auto self = weak.lock()) self->onEvent(e);
    });
    // Assigned directly, so going back to Unknown for new media posts no load state notification.
    loadState_ = MovieLoadStateUnknown;
    session_->setOutputs({surface_, probe_});
    session_->start();
    if (wantsPlay_) session_->play();
}

void MoviePlayerController::onEvent(const SessionEvent& e) {
    // An observer may release its own reference during a notification; this one keeps the
    // controller alive to the end of the method.
    auto keep = shared_from_this();
    last_ = e.snapshot;
    switch (e.kind) {
    case SessionEvent::Opened:
        prepared_ = true;
        // With enough buffered at opening, the load state goes from 0 to 1 here and to 3 below,
        // with a notification for each step.
        setLoadState(loadState_ | MovieLoadStatePlayable);
        post(kMPMediaPlaybackIsPreparedToPlayDidChangeNotification);
        // session_ is tested again because an observer of the notifications just posted may have
        // stopped the movie. If play() was called earlier, openSession() or play() has already
        // started the session.
        if (shouldAutoplay_ && !wantsPlay_ && session_) {
            wantsPlay_ = true;
            session_->play();
            setPlaybackState(MoviePlaybackStatePlaying);
        }
        if (e.snapshot.likelyToKeepUp) setLoadState(loadState_ | MovieLoadStatePlaythroughOK);
        break;
    case SessionEvent::Buffering:
        // Before Opened, a buffering report updates last_ only.
        if (!prepared_) break;
        // An empty buffer wins: the state becomes 1 | 4 = 5. Otherwise a likely keep-up gives 1 |
        // 2 = 3, and with neither the state stays as it is.
        if (e.snapshot.bufferEmpty) {
            setLoadState(MovieLoadStatePlayable | MovieLoadStateStalled);
        } else if (e.snapshot.likelyToKeepUp) {
            setLoadState(MovieLoadStatePlayable | MovieLoadStatePlaythroughOK);
        }
        break;
    case SessionEvent::SeekableChanged: break;
    case SessionEvent::Failed:
        // This destroys the session inside its own report; the posted task in Session::report()
        // holds the channel, so the running handler survives. With session_ null, a later play()
        // opens a new session.
        closeSession(true);
        prepared_ = false;
        wantsPlay_ = false;
        if (playbackState_ != MoviePlaybackStateStopped) setPlaybackState(MoviePlaybackStateStopped);
        finish(MovieFinishReasonPlaybackError);
        break;
    case SessionEvent::Ended:
        // The session stays open at the end, which lets play() seek it back to 0 instead of
        // opening the media again.
        wantsPlay_ = false;
        if (playbackState_ != MoviePlaybackStateStopped) setPlaybackState(MoviePlaybackStateStopped);
        finish(MovieFinishReasonPlaybackEnded);
        break;
    }
    sessionEvent(e);
}

void MoviePlayerController::setLoadState(unsigned s) {
    if (s == loadState_) return;
    // Stored before posting, so observers that query the controller read the new state.
    loadState_ = s;
    post(kMPMoviePlayerLoadStateDidChangeNotification);
}

void MoviePlayerController::setPlaybackState(int s) {
    if (s == playbackState_) return;
    playbackState_ = s;
    post(kMPMoviePlayerPlaybackStateDidChangeNotification);
}

void MoviePlayerController::finish(int reason) {
    core::UserInfo info;
    info[kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey] = reason;
    auto keep = shared_from_this();
    // The pointer is posted as the base type for subclasses too, because receivers unpack it with
    // an any_cast to exactly MoviePlayerController*.
    core::NotificationCenter::defaultCenter().post(kMPMoviePlayerPlaybackDidFinishNotification,
                                                   static_cast<MoviePlayerController*>(this), std::move(info));
}

void MoviePlayerController::post(const char* name) {
    core::NotificationCenter::defaultCenter().post(name, static_cast<MoviePlayerController*>(this));
}

MediaComponentController::MediaComponentController() : view_(makeView(surface_)) {
    formatOptions_["analyzeduration"] = "2000000";
}

// Delegates first, so a component made with a URL has the same format option and view.
MediaComponentController::MediaComponentController(std::string url) : MediaComponentController() {
    url_ = std::move(url);
}

MediaComponentController::~MediaComponentController() { shutdown(); }

void MediaComponentController::setContentURLString(const std::string& url) {
    if (url.empty() || shutdown_) return;
    // Only stored: a session that is already open keeps the URL it was created with.
    url_ = url;
}

void MediaComponentController::prepareToPlay() {
    assertMain();
    if (session_ || shutdown_ || url_.empty()) return;
    MediaRequest req;
    req.url = url_;
    req.formatOptions = formatOptions_;
    auto backend = backend_ ? backend_ : Backend::current();
    std::weak_ptr<MediaComponentController> weak = weak_from_this();
    session_ = backend->createSession(req, [weak](const SessionEvent& e) {
        auto self = weak.lock();
        if (!self) return;
        // Updated before the handler runs, so isPlaying() called from inside it already reflects
        // this report.
        self->last_ = e.snapshot;
        if (self->handler_) self->handler_(e);
    });
    session_->setOutputs({surface_, probe_});
    session_->start();
    if (playing_) session_->play();
}

void MediaComponentController::play() {
    assertMain();
    if (shutdown_) return;
    // Kept even when the URL is still empty and no session can open: after play(),
    // setContentURLString() and prepareToPlay(), the new session starts playing at once.
    playing_ = true;
    if (!session_) prepareToPlay();
    if (session_) session_->play();
}

void MediaComponentController::pause() {
    assertMain();
    playing_ = false;
    if (session_) session_->pause();
}

bool MediaComponentController::isPlaying() const {
    // Judged by the last report, so it is already true while the media is still opening after
    // play().
    return playing_ && session_ && last_.state != SessionState::Failed && last_.state != SessionState::Ended;
}

void MediaComponentController::bufferFlush() {
    if (shutdown_ || !session_) return;
    session_->flush();
}

void MediaComponentController::shutdown() {
    if (shutdown_) return;
    // Final, as no method sets it back. It also makes the destructor's call do nothing after an
    // explicit shutdown().
    shutdown_ = true;
    playing_ = false;
    if (session_) {
        // Taken before the stop, so state() and currentPlaybackTime() go on giving the values from
        // just before the shutdown.
        last_ = session_->snapshot();
        session_->stop();
        session_.reset();
    }
    surface_->clear();
}

double MediaComponentController::currentPlaybackTime() const {
    return session_ ? session_->snapshot().position : last_.position;
}

SessionState MediaComponentController::state() const { return session_ ? session_->snapshot().state : last_.state; }

void MediaComponentController::setScalingMode(int m) {
    scalingMode_ = m;
    view_->setScalingMode(modeFor(m));
}

void MediaComponentController::setProbe(std::shared_ptr<ProbeVideoSink> probe) {
    probe_ = std::move(probe);
    if (session_) session_->setOutputs({surface_, probe_});
}

}  // namespace media
