#pragma once
// The real playback core on FFmpeg: a demux thread, one decoder thread per
// stream, bounded packet and frame queues and a presenter thread.
#include <memory>

#include "platform/media/Session.h"
#include "platform/media/TimeSource.h"

namespace media {

class AudioSink;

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
    };
    FfmpegBackend() = default;
    explicit FfmpegBackend(Options o) : options_(std::move(o)) {}
    std::unique_ptr<Session> createSession(MediaRequest request, SessionEventHandler handler) override;

private:
    Options options_;
};

}  // namespace media
