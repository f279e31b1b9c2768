// A small player on the real core for the benchmarks: plays a URL or a local
// file to its end (or to its first picture) on the accelerated clock with the
// silent sink, then prints where it ended.
//   zv_mediaplay [--first-frame] [--seek SECONDS] URL|PATH
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/AudioSink.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"

int main(int argc, char** argv) {
    bool firstFrame = false;
    double seek = -1;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--first-frame")) {
            firstFrame = true;
        } else if (!std::strcmp(argv[i], "--seek") && i + 1 < argc) {
            seek = std::atof(argv[++i]);
        } else {
            target = argv[i];
        }
    }
    if (target.empty()) {
        std::fprintf(stderr, "usage: zv_mediaplay [--first-frame] [--seek SECONDS] URL|PATH\n");
        return 2;
    }
    media::FfmpegBackend::Options o;
    o.timeSource = media::TimeSource::accelerated();
    o.audioSinkFactory = [] { return std::unique_ptr<media::AudioSink>(new media::SilentAudioSink()); };
    media::Backend::setCurrent(std::make_shared<media::FfmpegBackend>(o));

    auto movie = std::make_shared<media::MoviePlayerController>(target);
    bool local = target.find("://") == std::string::npos;
    movie->setMovieSourceType(local ? media::MovieSourceTypeFile : media::MovieSourceTypeStreaming);
    if (seek > 0) movie->setInitialPlaybackTime(seek);
    int reason = -1;
    core::NotificationCenter::defaultCenter().addObserver(
        nullptr, media::kMPMoviePlayerPlaybackDidFinishNotification, [&](const core::Notification& n) {
            auto* r = core::infoGet<int>(n.userInfo, media::kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey);
            reason = r ? *r : 1;
        });
    movie->play();
    // The surface keeps only the latest picture, so a long programme costs no more to watch.
    auto shown = [&] { return movie->surface()->hasFrame(); };
    core::RunLoop::main().runUntil([&] { return reason >= 0 || (firstFrame && shown()); }, 24 * 3600);
    std::printf("picture %d position %.3f reason %d\n", shown() ? 1 : 0, movie->currentPlaybackTime(), reason);
    bool ok = firstFrame ? shown() : reason == media::MovieFinishReasonPlaybackEnded;
    movie->stop();
    media::Reaper::shared().drain();
    return ok ? 0 : 1;
}
