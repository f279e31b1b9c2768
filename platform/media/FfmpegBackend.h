#pragma once
// The real playback core on FFmpeg: a demux thread, one decoder thread per
// stream, bounded packet and frame queues and a presenter thread.
#include <functional>
#include <memory>
#include <string>

#include "platform/media/Session.h"
#include "platform/media/TimeSource.h"

namespace media {

class AudioSink;
class SharedThroughput;

// One segment's transfer as the throughput estimate takes it: the bytes and
// the seconds spent receiving them (connecting and reading; never the time
// the reader was held back by full queues).
struct SegmentTransfer {
    std::string url;  // without its query
    double bytes = 0;
    double seconds = 0;
};

class FfmpegBackend final : public Backend {
public:
    struct Options {
        // Null: the main run loop's clock (virtual in tests).
        std::shared_ptr<TimeSource> timeSource;
        // Null: AudioSink::makeDefault() per session.
        std::function<std::unique_ptr<AudioSink>()> audioSinkFactory;
        // Packet queue bounds.
        size_t maxQueueBytes = 16 * 1024 * 1024;
        double maxQueueSeconds = 30;
        // Every finished segment transfer passes here (on the demux thread)
        // before the estimate takes it; a test sets what is measured.
        std::function<void(SegmentTransfer&)> transferFeed;
        // Null: one estimate shared by this backend's sessions, so that the
        // next programme starts from what the last one measured.
        std::shared_ptr<SharedThroughput> throughput;
    };
    FfmpegBackend() = default;
    explicit FfmpegBackend(Options o) : options_(std::move(o)) {}
    // The estimate the sessions share.
    std::shared_ptr<SharedThroughput> throughput();
    std::unique_ptr<Session> createSession(MediaRequest request, SessionEventHandler handler) override;

private:
    Options options_;
};

}  // namespace media
