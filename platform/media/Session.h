#pragma once
// One playback of one media: what a façade asks of it and what it reports.
// Sessions are made by a Backend (FFmpeg for real, a scripted fake for tests).
// Their reports reach the façade on the main run loop, and none arrives after
// stop() has returned: each session owns its channel, and stop closes it.
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace media {

class VideoSurface;
class ProbeVideoSink;

struct TimeRange {
    double start = 0;
    double duration = 0;
    double end() const { return start + duration; }
    bool operator==(const TimeRange&) const = default;
};

struct MediaRequest {
    std::string url;
    // Joined to every nested request (variant, reload, segment, key) of the
    // play URL's own origin that lacks its items; never sent elsewhere.
    std::string nestedQuery;
    // The caller has already decided that this is a local path (or file URL);
    // only then may the file protocol be used.
    bool localFile = false;
    // Extra demuxer options, e.g. "analyzeduration".
    std::map<std::string, std::string> formatOptions;
    // Seconds from the stream start at which the first frame is presented; < 0: none.
    double startPosition = -1;
    // The picture area in pixels, which bounds the variant of a multi-variant
    // programme; 0: the "media.displaySize" setting ("1920x1080"), else none.
    int displayWidth = 0, displayHeight = 0;
};

enum class SessionState { Opening, Ready, Failed, Ended, Stopped };

struct SessionSnapshot {
    SessionState state = SessionState::Opening;
    double position = 0;
    double duration = std::numeric_limits<double>::quiet_NaN();  // NaN until known; live windows have none
    std::vector<TimeRange> seekable;
    bool playing = false;
    bool likelyToKeepUp = false;
    bool bufferEmpty = true;
    bool bufferFull = false;
    bool hasVideo = false;
    bool hasAudio = false;
    int videoWidth = 0;
    int videoHeight = 0;
    std::string error;
};

struct SessionEvent {
    enum Kind { Opened, Buffering, SeekableChanged, Failed, Ended };
    Kind kind = Opened;
    SessionSnapshot snapshot;
};

using SessionEventHandler = std::function<void(const SessionEvent&)>;

struct VideoOutputs {
    std::shared_ptr<VideoSurface> surface;
    std::shared_ptr<ProbeVideoSink> probe;
};

class Session {
public:
    explicit Session(SessionEventHandler handler);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts opening; reports follow on the main run loop.
    virtual void start() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Seconds from the stream start. While it runs the position reads the target.
    virtual void seek(double position) = 0;
    // Drops the buffered packets, audio first, then video.
    virtual void flush() = 0;
    // Ends the playback; nothing is reported after it returns. Main thread.
    virtual void stop() = 0;
    virtual SessionSnapshot snapshot() const = 0;
    virtual void setOutputs(VideoOutputs outputs) = 0;

protected:
    // Safe from any thread: the event reaches the handler on the main run loop
    // unless the session has been stopped by then.
    void report(SessionEvent event);
    // Main thread: closes the channel; later reports are dropped.
    void closeChannel();
    // The same as report(), for worker state that may outlive this object.
    std::function<void(SessionEvent)> reporter() const;

private:
    struct Channel {
        SessionEventHandler handler;
        bool open = true;  // read and written on the main thread only
    };
    std::shared_ptr<Channel> channel_;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<Session> createSession(MediaRequest request, SessionEventHandler handler) = 0;

    // The backend the façades use; FfmpegBackend unless a test installs another.
    static std::shared_ptr<Backend> current();
    static void setCurrent(std::shared_ptr<Backend> backend);
};

}  // namespace media
