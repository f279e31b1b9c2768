// A small player on the real core for the benchmarks: plays a URL or a local
// file to its end (or to its first picture) on the accelerated clock with the
// silent sink, then prints where it ended.
//   zv_mediaplay [--first-frame] [--seek SECONDS] [--memory SECONDS] URL|PATH
// --memory prints the resident and peak memory (VmRSS, VmHWM) to stderr every
// that many seconds of real time, with the allocator's figures (in use, free
// but kept, mapped), to see what grows with a programme's length.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/media/AudioSink.h"
#include "platform/media/FfmpegBackend.h"
#include "platform/media/MoviePlayerController.h"
#include "platform/media/Reaper.h"
#include "platform/media/VideoSurface.h"

namespace {

// The kB figure of one /proc/self/status line ("VmRSS:", "VmHWM:").
long statusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    bool firstFrame = false;
    double seek = -1;
    double memoryEvery = 0;
    std::string target;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--first-frame")) {
            firstFrame = true;
        } else if (!std::strcmp(argv[i], "--seek") && i + 1 < argc) {
            seek = std::atof(argv[++i]);
        } else if (!std::strcmp(argv[i], "--memory") && i + 1 < argc) {
            memoryEvery = std::atof(argv[++i]);
        } else {
            target = argv[i];
        }
    }
    if (target.empty()) {
        std::fprintf(stderr, "usage: zv_mediaplay [--first-frame] [--seek SECONDS] [--memory SECONDS] URL|PATH\n");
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
    core::TimerPtr memoryTimer;
    auto printMemory = [&] {
        struct mallinfo2 mi = mallinfo2();
        std::fprintf(stderr,
                     "memory position %.1f rss_kb %ld hwm_kb %ld heap_used_kb %zu heap_free_kb %zu mmap_kb %zu\n",
                     movie->currentPlaybackTime(), statusKb("VmRSS:"), statusKb("VmHWM:"), mi.uordblks / 1024,
                     mi.fordblks / 1024, mi.hblkhd / 1024);
    };
    if (memoryEvery > 0)
        memoryTimer = core::RunLoop::main().schedule(memoryEvery, true, [&](core::Timer&) { printMemory(); });
    movie->play();
    // The surface keeps only the latest picture, so a long programme costs no more to watch.
    auto shown = [&] { return movie->surface()->hasFrame(); };
    core::RunLoop::main().runUntil([&] { return reason >= 0 || (firstFrame && shown()); }, 24 * 3600);
    std::printf("picture %d position %.3f reason %d\n", shown() ? 1 : 0, movie->currentPlaybackTime(), reason);
    bool ok = firstFrame ? shown() : reason == media::MovieFinishReasonPlaybackEnded;
    if (memoryTimer) {
        memoryTimer->invalidate();
        printMemory();
    }
    movie->stop();
    media::Reaper::shared().drain();
    return ok ? 0 : 1;
}
