/*
 * Declares two controllers built alike: each owns at most one session, a surface shared with its
 * view, and the last snapshot for queries made without a session. Settings such as the URL and
 * format options are copied into the request when a session opens, so they should be in place
 * before prepareToPlay() or play(). The movie player can be stopped and opened again, while the
 * component's shutdown is final. Both hand out weak references to themselves and so have to live
 * in a shared_ptr.
 */
#pragma once
// The movie player: one controller per media, reporting by notifications
// (whose object is the controller) and load and playback states. Main thread only.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/Session.h"
#include "platform/media/VideoSurface.h"

namespace media {

extern const char* const kMPMoviePlayerLoadStateDidChangeNotification;
extern const char* const kMPMoviePlayerPlaybackDidFinishNotification;
extern const char* const kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey;
extern const char* const kMPMediaPlaybackIsPreparedToPlayDidChangeNotification;
extern const char* const kMPMoviePlayerPlaybackStateDidChangeNotification;

// Bits that combine: 3 is playable and likely to play through, 5 is playable but stalled.
enum MovieLoadState : unsigned {
    MovieLoadStateUnknown = 0,
    MovieLoadStatePlayable = 1,
    MovieLoadStatePlaythroughOK = 2,
    MovieLoadStateStalled = 4,
};
enum MoviePlaybackState : int {
    MoviePlaybackStateStopped = 0,
    MoviePlaybackStatePlaying = 1,
    MoviePlaybackStatePaused = 2,
    MoviePlaybackStateInterrupted = 3,
};
// Sent as an int under the finish reason key. After PlaybackEnded the session is still open; with
// the other two it has already been closed.
enum MovieFinishReason : int {
    MovieFinishReasonPlaybackEnded = 0,
    MovieFinishReasonPlaybackError = 1,
    MovieFinishReasonUserExited = 2,
};
// Only File changes the request: it sets localFile, which permits the file protocol. Unknown and
// Streaming are handled alike.
enum MovieSourceType : int { MovieSourceTypeUnknown = 0, MovieSourceTypeFile = 1, MovieSourceTypeStreaming = 2 };
enum MovieScalingMode : int {
    MovieScalingModeNone = 0,
    MovieScalingModeAspectFit = 1,
    MovieScalingModeAspectFill = 2,
    MovieScalingModeFill = 3
};

class MoviePlayerController : public std::enable_shared_from_this<MoviePlayerController> {
public:
    explicit MoviePlayerController(std::string contentURL = {});
    virtual ~MoviePlayerController();
    MoviePlayerController(const MoviePlayerController&) = delete;
    MoviePlayerController& operator=(const MoviePlayerController&) = delete;

    const std::string& contentURL() const { return url_; }
    // On a prepared controller the media is replaced at once.
    void setContentURL(std::string url);
    // Read when a session opens; a running session keeps the query it started with.
    void setNestedRequestQuery(std::string q) { nestedQuery_ = std::move(q); }
    const std::string& nestedRequestQuery() const { return nestedQuery_; }

    int movieSourceType() const { return sourceType_; }
    // On a prepared controller, set this before setContentURL(), which reopens at once with the
    // type then stored.
    void setMovieSourceType(int t) { sourceType_ = t; }
    int controlStyle() const { return controlStyle_; }
    void setControlStyle(int s) { controlStyle_ = s; }
    int repeatMode() const { return repeatMode_; }
    void setRepeatMode(int m) { repeatMode_ = m; }
    int scalingMode() const { return scalingMode_; }
    void setScalingMode(int m);
    bool shouldAutoplay() const { return shouldAutoplay_; }
    // Read when the Opened report arrives, so it can still be changed while the media is opening.
    void setShouldAutoplay(bool v) { shouldAutoplay_ = v; }
    bool allowsAirPlay() const { return allowsAirPlay_; }
    void setAllowsAirPlay(bool v) { allowsAirPlay_ = v; }
    double initialPlaybackTime() const { return initialPlaybackTime_; }
    // Used by the next session to open; zero or less means no start position.
    void setInitialPlaybackTime(double t) { initialPlaybackTime_ = t; }
    double endPlaybackTime() const { return endPlaybackTime_; }
    void setEndPlaybackTime(double t) { endPlaybackTime_ = t; }

    double currentPlaybackTime() const;
    // A seek to exactly this time.
    void setCurrentPlaybackTime(double t);
    // Seconds, or 0 when the length is not known, as for a live stream.
    double duration() const;
    int playbackState() const { return playbackState_; }
    unsigned loadState() const { return loadState_; }
    bool isPreparedToPlay() const { return prepared_; }
    // Empty without a session, even if the last snapshot had ranges.
    std::vector<TimeRange> seekableRanges() const;

    // The host's picture; follows later size changes of its superview (mask 18).
    const std::shared_ptr<VideoSurfaceView>& view() const { return view_; }
    const std::shared_ptr<VideoSurface>& surface() const { return surface_; }
    // Takes effect at once on an open session, unlike setBackend(), which counts from the next
    // one.
    void setProbe(std::shared_ptr<ProbeVideoSink> probe);
    void setBackend(std::shared_ptr<Backend> b) { backend_ = std::move(b); }

    // Does nothing while a session exists; playback begins later if autoplay is on or play() was
    // called.
    virtual void prepareToPlay();
    virtual void play();
    virtual void pause();
    // Posts the UserExited finish only if a session was open.
    virtual void stop();

protected:
    // Extra demuxer options for the sessions this controller opens.
    std::map<std::string, std::string> formatOptions_;
    // For subclasses that report in their own way; called after the state changed.
    virtual void sessionEvent(const SessionEvent& e) { (void)e; }
    bool hasSession() const { return session_ != nullptr; }
    // Borrowed, and null without a session; do not keep it across closeSession(), stop() or
    // setContentURL(), which destroy the object.
    Session* session() const { return session_.get(); }
    void setPlaybackState(int s);
    // Pass true to save the final position and duration for later queries; false leaves last_ as
    // the latest report set it.
    void closeSession(bool keepSnapshot);

private:
    // Called only when no session is open: its callers either test for one or close it first.
    void openSession();
    void onEvent(const SessionEvent& e);
    void setLoadState(unsigned s);
    void finish(int reason);
    void post(const char* name);

    std::string url_;
    std::string nestedQuery_;
    int sourceType_ = MovieSourceTypeUnknown;
    int controlStyle_ = 0;
    int repeatMode_ = 0;
    int scalingMode_ = MovieScalingModeAspectFit;
    bool shouldAutoplay_ = true;
    bool allowsAirPlay_ = false;
    double initialPlaybackTime_ = -1;
    double endPlaybackTime_ = -1;
    int playbackState_ = MoviePlaybackStateStopped;
    unsigned loadState_ = MovieLoadStateUnknown;
    // True from the Opened report until a stop, a failure or a new URL; reaching the end leaves it
    // true.
    bool prepared_ = false;
    // What the caller asked for, apart from the state shown to observers. It outlives a change of
    // URL and is cleared by pause, stop, failure and the end.
    bool wantsPlay_ = false;
    std::unique_ptr<Session> session_;
    // Replaced by each report, and by closeSession(true).
    SessionSnapshot last_;
    // Must stay declared before view_: members are initialised in this order, and the constructor
    // hands surface_ to the view.
    std::shared_ptr<VideoSurface> surface_ = std::make_shared<VideoSurface>();
    std::shared_ptr<VideoSurfaceView> view_;
    std::shared_ptr<ProbeVideoSink> probe_;
    std::shared_ptr<Backend> backend_;
};

// The gateway's media component: may be made without a URL and given one
// later, and can drop its buffered packets.
class MediaComponentController : public std::enable_shared_from_this<MediaComponentController> {
public:
    // Made without a URL, with the one format option "analyzeduration" = "2000000".
    MediaComponentController();
    explicit MediaComponentController(std::string url);
    virtual ~MediaComponentController();
    MediaComponentController(const MediaComponentController&) = delete;
    MediaComponentController& operator=(const MediaComponentController&) = delete;

    // Nothing changes for an empty string.
    void setContentURLString(const std::string& url);
    // May be empty; prepareToPlay() then does nothing.
    const std::string& contentURLString() const { return url_; }
    const std::map<std::string, std::string>& formatOptions() const { return formatOptions_; }

    void prepareToPlay();
    void play();
    void pause();
    bool isPlaying() const;
    // Drops buffered audio, then video packets; nothing after shutdown.
    void bufferFlush();
    // Cannot be undone: later prepare, play and URL calls have no effect.
    void shutdown();
    bool isShutdown() const { return shutdown_; }
    double currentPlaybackTime() const;
    SessionState state() const;

    const std::shared_ptr<VideoSurfaceView>& view() const { return view_; }
    int scalingMode() const { return scalingMode_; }
    void setScalingMode(int m);
    void setProbe(std::shared_ptr<ProbeVideoSink> probe);
    // Null goes back to Backend::current(); an open session is not moved.
    void setBackend(std::shared_ptr<Backend> b) { backend_ = std::move(b); }

    // Called on the main thread for each report of the session.
    void setEventHandler(std::function<void(const SessionEvent&)> h) { handler_ = std::move(h); }

private:
    std::string url_;
    std::map<std::string, std::string> formatOptions_;
    std::unique_ptr<Session> session_;
    SessionSnapshot last_;
    // The caller's wish, which may be true with no session; isPlaying() also needs a session that
    // has neither failed nor ended.
    bool playing_ = false;
    bool shutdown_ = false;
    int scalingMode_ = MovieScalingModeAspectFit;
    std::shared_ptr<VideoSurface> surface_ = std::make_shared<VideoSurface>();
    std::shared_ptr<VideoSurfaceView> view_;
    std::shared_ptr<ProbeVideoSink> probe_;
    std::shared_ptr<Backend> backend_;
    // Stored in the controller, so a handler that captures a shared_ptr to that same controller
    // keeps it alive.
    std::function<void(const SessionEvent&)> handler_;
};

}  // namespace media
