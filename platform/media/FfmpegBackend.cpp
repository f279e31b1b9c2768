#include "platform/media/FfmpegBackend.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/time.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/DeviceFacts.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/media/AudioSink.h"
#include "platform/media/Deinterlacer.h"
#include "platform/media/HlsPlaylist.h"
#include "platform/media/Reaper.h"
#include "platform/media/UrlRules.h"
#include "platform/media/VariantChoice.h"
#include "platform/media/VideoSurface.h"

namespace media {

namespace {

constexpr double kLikelyAheadSeconds = 2.0;
constexpr size_t kMaxVideoFrames = 8;
constexpr size_t kMaxAudioFrames = 24;
// A playlist past these is refused: the demuxer holds each entry at many
// times its text. Two MiB and 30,000 entries keep a day's catch-up window of
// 2-second segments with tokenised URIs.
constexpr double kDefaultMaxPlaylistBytes = 2 * 1024 * 1024;
constexpr double kDefaultMaxPlaylistEntries = 30000;
// In real time a frame this late is not shown.
constexpr double kLateSeconds = 0.1;
// A live window whose playlist has gained no segment for this many target
// durations has stopped: the playback fails instead of polling for ever.
constexpr double kStoppedWindowTargets = 3;
constexpr const char* kStoppedWindowText = "the live window stopped advancing";
// The throughput taken before any transfer of this backend was measured.
constexpr double kDefaultStartBitrate = 1500000;

double steadyNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool endsWith(std::string_view s, std::string_view e) {
    return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

bool isPlaylistUrl(const std::string& url) {
    std::string path = withoutQuery(url);
    return endsWith(path, ".m3u8") || endsWith(path, ".m3u");
}

std::string errorText(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

// A playlist already read whole, handed to the demuxer from memory. Its first
// member is a class pointer because the demuxer looks up options on the
// context's opaque object: "location" is the URL the body finally came from
// (after redirects), which the demuxer takes as the base of relative URIs.
struct MemoryBody {
    const AVClass* avClass;
    char* location;  // av_malloc'ed
    char* data;      // new[]'ed
    size_t size;
    size_t pos;
};

const AVOption kMemoryOptions[] = {
    {"location",
     "where the body came from",
     offsetof(MemoryBody, location),
     AV_OPT_TYPE_STRING,
     {.str = nullptr},
     0,
     0,
     AV_OPT_FLAG_DECODING_PARAM | AV_OPT_FLAG_EXPORT | AV_OPT_FLAG_READONLY,
     nullptr},
    {nullptr, nullptr, 0, AV_OPT_TYPE_INT, {.i64 = 0}, 0, 0, 0, nullptr},
};

AVClass makeMemoryClass() {
    AVClass c;
    std::memset(&c, 0, sizeof c);
    c.class_name = "playlist";
    c.item_name = av_default_item_name;
    c.option = kMemoryOptions;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}
const AVClass kMemoryClass = makeMemoryClass();

// A context's own class, through which option look-ups reach what it reads.
AVClass makeIoClass(const char* name, void* (*child)(void* obj, void* prev)) {
    AVClass c;
    std::memset(&c, 0, sizeof c);
    c.class_name = name;
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    c.child_next = child;
    return c;
}
void* memoryChild(void* obj, void* prev) { return prev ? nullptr : static_cast<AVIOContext*>(obj)->opaque; }
const AVClass kMemoryIoClass = makeIoClass("playlist reader", memoryChild);

int memoryRead(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MemoryBody*>(opaque);
    size_t left = m->size - m->pos;
    if (left == 0) return AVERROR_EOF;
    size_t n = std::min(left, static_cast<size_t>(size));
    std::memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return static_cast<int>(n);
}

int64_t memorySeek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemoryBody*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
    int64_t base = whence == SEEK_CUR   ? static_cast<int64_t>(m->pos)
                   : whence == SEEK_END ? static_cast<int64_t>(m->size)
                                        : 0;
    int64_t target = base + offset;
    if (target < 0 || target > static_cast<int64_t>(m->size)) return AVERROR(EINVAL);
    m->pos = static_cast<size_t>(target);
    return target;
}

void freeMemoryBody(MemoryBody* body) {
    av_free(body->location);
    delete[] body->data;
    delete body;
}

AVIOContext* memoryContext(const std::string& data, const std::string& location) {
    auto* body = new MemoryBody{&kMemoryClass, av_strdup(location.c_str()), new char[data.size() + 1], data.size(), 0};
    std::memcpy(body->data, data.data(), data.size());
    const int size = 4096;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    if (!buffer || !body->location) {
        av_free(buffer);
        freeMemoryBody(body);
        return nullptr;
    }
    AVIOContext* pb = avio_alloc_context(buffer, size, 0, body, memoryRead, nullptr, memorySeek);
    if (!pb) {
        av_free(buffer);
        freeMemoryBody(body);
        return nullptr;
    }
    pb->av_class = &kMemoryIoClass;
    return pb;
}

void freeMemoryContext(AVIOContext* pb) {
    if (!pb) return;
    freeMemoryBody(static_cast<MemoryBody*>(pb->opaque));
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

// A segment transfer as the demuxer reads it, timed read by read: the time a
// read spends is the time the transfer spent receiving, and the time between
// reads (the demuxer held back by full queues) is not counted. Option
// look-ups reach the transfer's own context.
struct MeteredBody {
    const AVClass* avClass;
    AVIOContext* inner;
    std::string url;
    double bytes = 0;
    double seconds = 0;  // the open's included
};

void* meteredChild(void* obj, void* prev) {
    if (prev) return nullptr;
    return static_cast<MeteredBody*>(static_cast<AVIOContext*>(obj)->opaque)->inner;
}
const AVClass kMeteredIoClass = makeIoClass("metered reader", meteredChild);

int meteredRead(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MeteredBody*>(opaque);
    double t0 = steadyNow();
    int n = avio_read(m->inner, buf, size);
    m->seconds += steadyNow() - t0;
    if (n > 0) m->bytes += n;
    return n == 0 ? AVERROR_EOF : n;
}

int64_t meteredSeek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MeteredBody*>(opaque);
    if (whence & AVSEEK_SIZE) return avio_size(m->inner);
    return avio_seek(m->inner, offset, whence & ~AVSEEK_FORCE);
}

AVIOContext* meteredContext(AVIOContext* inner, std::string url, double openSeconds) {
    auto* body = new MeteredBody{&kMeteredIoClass, inner, std::move(url), 0, openSeconds};
    const int size = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(size));
    AVIOContext* pb = buffer ? avio_alloc_context(buffer, size, 0, body, meteredRead, nullptr, meteredSeek) : nullptr;
    if (!pb) {
        av_free(buffer);
        delete body;
        return nullptr;
    }
    pb->av_class = &kMeteredIoClass;
    pb->seekable = inner->seekable;
    return pb;
}

// Frees the wrapper and hands back what it measured; the transfer itself is the caller's to close.
MeteredBody takeMeteredContext(AVIOContext* pb) {
    auto* body = static_cast<MeteredBody*>(pb->opaque);
    MeteredBody out = *body;
    delete body;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return out;
}

// The parameters of the input a playback switched to, carried by the first
// packet of each stream from it: the decoder is drained and made anew when
// they differ from its own, and pictures before `showFrom` (what the earlier
// variant already showed) are decoded but not shown.
struct InputChange {
    AVCodecParameters* params = nullptr;
    double showFrom = -INFINITY;
    ~InputChange() { avcodec_parameters_free(&params); }
};

struct Packet {
    AVPacket* pkt = nullptr;  // null: the end of the stream
    int serial = 0;
    std::shared_ptr<const InputChange> change;
};

struct PacketQueue {
    std::deque<Packet> items;
    size_t bytes = 0;
    void clear() {
        for (auto& p : items) av_packet_free(&p.pkt);
        items.clear();
        bytes = 0;
    }
};

struct DecodedVideo {
    AVFrame* frame = nullptr;
    int serial = 0;
    double pts = 0;
    double position = 0;
};

struct DecodedAudio {
    std::vector<int16_t> samples;
    int serial = 0;
    double position = 0;
};

}  // namespace

// The shared state of one playback, owned by the session and its threads.
// The session hands it to the reaper at stop, which joins the threads off the
// main thread and frees it.
class FfmpegCore final : public std::enable_shared_from_this<FfmpegCore> {
public:
    FfmpegCore(MediaRequest request, std::function<void(SessionEvent)> report, FfmpegBackend::Options options)
        : req_(std::move(request)), report_(std::move(report)), opt_(std::move(options)) {
        ts_ = opt_.timeSource ? opt_.timeSource : TimeSource::forMainLoop();
        watch_ = ts_->watch(m_, cv_);
        ioTimeout_ = std::max(0.05, core::settings::number("media.ioTimeoutSeconds", 10));
        maxPlaylistBytes_ = static_cast<size_t>(
            std::max(1024.0, core::settings::number("media.maxPlaylistBytes", kDefaultMaxPlaylistBytes)));
        maxPlaylistEntries_ = static_cast<size_t>(
            std::max(1.0, core::settings::number("media.maxPlaylistEntries", kDefaultMaxPlaylistEntries)));
        throughput_ = opt_.throughput ? opt_.throughput : std::make_shared<SharedThroughput>();
        maxBitrate_ = std::max(0.0, core::settings::number("media.maxBitrate", 0));
        startBitrate_ = core::settings::number("media.startBitrate", kDefaultStartBitrate);
        if (!(startBitrate_ > 0)) startBitrate_ = kDefaultStartBitrate;
        screenWidth_ = req_.displayWidth;
        screenHeight_ = req_.displayHeight;
        if (screenWidth_ <= 0 || screenHeight_ <= 0) {
            std::string size = core::settings::text("media.displaySize");
            int w = 0, h = 0;
            char x = 0;
            if (std::sscanf(size.c_str(), "%d%c%d", &w, &x, &h) == 3 && (x == 'x' || x == 'X') && w > 0 && h > 0) {
                screenWidth_ = w;
                screenHeight_ = h;
            } else {
                screenWidth_ = screenHeight_ = 0;
            }
        }
        basePos_ = req_.startPosition > 0 ? req_.startPosition : 0;
        if (req_.startPosition > 0) {
            dropBefore_ = req_.startPosition;
        }
    }

    ~FfmpegCore() {
        vpq_.clear();
        apq_.clear();
        for (auto& f : vfq_) av_frame_free(&f.frame);
        avcodec_free_context(&vdec_);
        avcodec_free_context(&adec_);
        avcodec_parameters_free(&vparams_);
        avcodec_parameters_free(&aparams_);
        swr_free(&swr_);
        closeInput();
        watch_.reset();
    }

    void start() {
        auto self = shared_from_this();
        demuxThread_ = std::thread([self] { self->demuxLoop(); });
    }

    void abortAndJoin() {
        requestAbort();
        cv_.notify_all();
        if (demuxThread_.joinable()) demuxThread_.join();
        cv_.notify_all();
        for (auto* t : {&vdecThread_, &adecThread_, &presentThread_})
            if (t->joinable()) t->join();
    }

    void requestAbort() {
        abortFlag_ = true;
        {
            std::lock_guard lock(m_);
            abort_ = true;
        }
        cv_.notify_all();
    }

    void setPlaying(bool playing) {
        {
            std::lock_guard lock(m_);
            if (playing == playing_) return;
            if (!playing) freezeClockLocked();
            playing_ = playing;
            // Resuming a picture already on screen starts the clock now, so the
            // time a test moves after play() counts.
            if (playing && clockStarted_ && !clockRunning_ && !stalled_ && !ended_ && !seekPending_ && opened_) {
                clockRunning_ = true;
                baseTime_ = ts_->now();
            }
            if (sink_) sink_->setPaused(!playing);
        }
        cv_.notify_all();
    }

    void seek(double position) {
        {
            std::lock_guard lock(m_);
            if (failed_) return;
            seekPending_ = true;
            seekTarget_ = std::max(0.0, position);
            seeking_ = true;
            ended_ = false;
            // A live window is reopened: a read waiting at its edge for the
            // next reload is cut short.
            if (hls_ && !window_.endList()) seekInterrupt_ = true;
        }
        cv_.notify_all();
    }

    void flush() {
        {
            std::lock_guard lock(m_);
            ++serial_;
            // Audio first, then video.
            apq_.clear();
            afq_.clear();
            vpq_.clear();
            for (auto& f : vfq_) av_frame_free(&f.frame);
            vfq_.clear();
            freezeClockLocked();
            clockStarted_ = false;
            firstShown_ = false;
            if (sink_) sink_->flush();
            if (eof_) {
                // What was dropped included the end: it stays known.
                vpq_.items.push_back({nullptr, serial_, nullptr});
                apq_.items.push_back({nullptr, serial_, nullptr});
            }
        }
        cv_.notify_all();
    }

    void setOutputs(VideoOutputs outputs) {
        std::lock_guard lock(m_);
        outputs_ = std::move(outputs);
    }

    SessionSnapshot snapshot() {
        std::lock_guard lock(m_);
        return snapshotLocked();
    }

private:
    // ---- state shared by the threads, under m_ ----
    SessionSnapshot snapshotLocked() const {
        SessionSnapshot s;
        s.state = failed_   ? SessionState::Failed
                  : ended_  ? SessionState::Ended
                  : opened_ ? SessionState::Ready
                            : SessionState::Opening;
        s.position = positionLocked();
        s.duration = duration_;
        s.seekable = seekableLocked();
        s.playing = playing_;
        s.likelyToKeepUp = likely_;
        s.bufferEmpty = empty_;
        s.bufferFull = full_;
        s.hasVideo = vsi_ >= 0;
        s.hasAudio = asi_ >= 0;
        s.videoWidth = width_;
        s.videoHeight = height_;
        s.error = error_;
        return s;
    }

    double positionLocked() const {
        if (seeking_) return seekTarget_;
        double p = basePos_;
        if (clockRunning_) p += ts_->now() - baseTime_;
        if (stalled_ && presentedEnd_ >= 0) p = std::min(p, presentedEnd_);
        if (std::isfinite(duration_) && p > duration_) p = duration_;
        return std::max(0.0, p);
    }

    std::vector<TimeRange> seekableLocked() const {
        if (!opened_) return {};
        if (hls_ && window_.known()) {
            if (window_.endList() && std::isfinite(duration_)) return {{0, duration_}};
            if (window_.isFixedStart()) return {{0, window_.length()}};
            return {{window_.start(), window_.length()}};
        }
        if (std::isfinite(duration_)) return {{0, duration_}};
        return {};
    }

    void freezeClockLocked() {
        if (clockRunning_) {
            basePos_ += ts_->now() - baseTime_;
            clockRunning_ = false;
        }
    }

    void emitLocked(SessionEvent::Kind kind) {
        if (abort_) return;
        report_(SessionEvent{kind, snapshotLocked()});
    }

    void failLocked(const std::string& why) {
        if (failed_ || abort_) return;
        failed_ = true;
        error_ = why;
        clockRunning_ = false;
        likely_ = false;
        core::log::infof("media: %s failed: %s", withoutQuery(req_.url).c_str(), why.c_str());
        if (outputs_.surface) outputs_.surface->clear();
        emitLocked(SessionEvent::Failed);
        cv_.notify_all();
    }

    void updateBufferingLocked() {
        if (!opened_ || failed_) return;
        bool full = queuesFullLocked();
        double ahead = eof_ ? INFINITY : bufferedUntilLocked() - positionLocked();
        // Once likely, it stays so until the presenter runs dry.
        bool likely = !stalled_ && (likely_ || eof_ || full || ahead >= kLikelyAheadSeconds);
        bool empty = stalled_;
        if (likely != likely_ || empty != empty_ || full != full_) {
            likely_ = likely;
            empty_ = empty;
            full_ = full;
            emitLocked(SessionEvent::Buffering);
        }
    }

    double bufferedUntilLocked() const {
        double until = INFINITY;
        if (vsi_ >= 0) until = std::min(until, lastVideoDemuxed_);
        if (asi_ >= 0) until = std::min(until, lastAudioDemuxed_);
        return std::isfinite(until) ? until : positionLocked();
    }

    bool queuesFullLocked() const {
        size_t bytes = vpq_.bytes + apq_.bytes;
        if (bytes >= opt_.maxQueueBytes) return true;
        double ahead = bufferedUntilLocked() - positionLocked();
        return ahead >= opt_.maxQueueSeconds;
    }

    double positionOf(int64_t pts, AVRational tb) const {
        if (pts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
        return pts * av_q2d(tb) - startTime_ + posOffset_;
    }

    // ---- I/O ----
    static int interruptCb(void* opaque) {
        auto* c = static_cast<FfmpegCore*>(opaque);
        if (c->abortFlag_.load() || c->seekInterrupt_.load() || c->windowStopped_.load()) return 1;
        double last = c->lastIo_.load();
        if (last > 0 && steadyNow() - last > c->ioTimeout_) {
            c->timedOut_ = true;
            return 1;
        }
        return 0;
    }

    static int ioOpenHook(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
        return static_cast<FfmpegCore*>(s->opaque)->openNested(s, pb, url, flags, options);
    }

    static int ioCloseHook(AVFormatContext* s, AVIOContext* pb) {
        auto* c = static_cast<FfmpegCore*>(s->opaque);
        bool metered = false;
        {
            std::lock_guard lock(c->memoryMutex_);
            if (c->memoryContexts_.erase(pb)) {
                freeMemoryContext(pb);
                return 0;
            }
            metered = c->metered_.erase(pb) > 0;
        }
        if (!metered) return c->origClose_(s, pb);
        MeteredBody m = takeMeteredContext(pb);
        int ret = c->origClose_(s, m.inner);
        c->tookTransfer(m);
        return ret;
    }

    // A segment transfer has ended: the estimate takes it, and the switcher
    // may move the playback to another variant from the next segment edge.
    // Demux thread.
    void tookTransfer(const MeteredBody& m) {
        if (abortFlag_.load() || m.bytes <= 0) return;
        SegmentTransfer t{withoutQuery(m.url), m.bytes, m.seconds};
        if (opt_.transferFeed) opt_.transferFeed(t);
        throughput_->add(t.bytes, t.seconds);
        if (!switcher_ || !demuxing_ || switchPending_) return;
        {
            std::lock_guard lock(m_);
            if (!window_.known()) return;
        }
        double rate = throughput_->get().bitsPerSecond();
        size_t to = switcher_->next(rate);
        if (to == variant_) return;
        switchPending_ = true;
        const auto& v = switcher_->variants();
        core::log::infof("media: %.0f bit/s measured: from variant %lld bit/s to %lld bit/s at the next segment edge",
                         rate, v[variant_].bandwidth, v[to].bandwidth);
    }

    // The variant of a multi-variant playlist the demuxer opens: chosen at
    // the first open by the screen, the throughput and the bound, then the
    // one the switcher names. Demux thread.
    std::string oneVariant(const std::string& body) {
        std::vector<HlsVariant> ladder = HlsPlaylist::variantsOf(body);
        if (ladder.empty()) return body;
        auto same = [&](const std::vector<HlsVariant>& known) {
            if (known.size() != ladder.size()) return false;
            for (size_t i = 0; i < known.size(); ++i)
                if (known[i].uri != ladder[i].uri || known[i].bandwidth != ladder[i].bandwidth) return false;
            return true;
        };
        if (!switcher_ || !same(switcher_->variants())) {
            ThroughputEstimate measured = throughput_->get();
            VariantLimits limits{screenWidth_, screenHeight_, 0, maxBitrate_};
            limits.throughput = measured.known()  ? measured.bitsPerSecond() * VariantSwitcher::kSafeShare
                                : maxBitrate_ > 0 ? maxBitrate_
                                                  : startBitrate_;
            size_t at = chooseVariant(ladder, limits);
            core::log::infof("media: variant %lld bit/s %dx%d of %zu for a %dx%d screen and %.0f bit/s",
                             ladder[at].bandwidth, ladder[at].width, ladder[at].height, ladder.size(), screenWidth_,
                             screenHeight_, limits.throughput);
            switcher_ = std::make_unique<VariantSwitcher>(std::move(ladder), limits, at);
        }
        variant_ = switcher_->current();
        return HlsPlaylist::withVariant(body, variant_, core::deviceLanguage());
    }

    // The socket time-out is a backstop: the session's own time-out (the
    // interrupt callback) comes first, so a silent origin fails the playback
    // instead of making the demuxer skip a segment.
    std::string rwTimeout() const { return std::to_string(static_cast<int64_t>(ioTimeout_ * 2e6)); }

    bool schemeAllowed(const std::string& url) const {
        std::string scheme = schemeOf(url);
        if (req_.localFile) return scheme.empty() || scheme == "file";
        return scheme == "http" || scheme == "https" || scheme == "crypto+http" || scheme == "crypto+https";
    }

    int openNested(AVFormatContext* s, AVIOContext** pb, const char* rawUrl, int flags, AVDictionary** options) {
        std::string url = rawUrl ? rawUrl : "";
        if (!schemeAllowed(url)) {
            core::log::infof("media: refused a nested request of scheme \"%s\"", schemeOf(url).c_str());
            return AVERROR_HTTP_NOT_FOUND;
        }
        std::string prefix;
        std::string inner = url;
        if (url.rfind("crypto+", 0) == 0) {
            prefix = "crypto+";
            inner = url.substr(7);
        }
        std::string sent = prefix + carried(inner);
        if (options && !req_.localFile) {
            av_dict_set(options, "rw_timeout", rwTimeout().c_str(), 0);
        }
        const bool playlist = isPlaylistUrl(inner);
        const bool key = !playlist && namesKey(inner);
        if (!playlist && !key && switchPending_ && pb != &s->pb) {
            // The input plays out what it has and ends at this segment edge,
            // where the next variant takes over: the rest of this one is not fetched.
            AVIOContext* none = memoryContext(std::string(), inner);
            if (!none) return AVERROR(ENOMEM);
            std::lock_guard lock(memoryMutex_);
            memoryContexts_.insert(none);
            *pb = none;
            return 0;
        }
        // Segments are retried once; the demuxer skips a segment that fails.
        const int attempts = playlist ? 1 : 2;
        int ret = 0;
        double opening = 0;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            AVDictionary* copy = nullptr;
            if (options && *options) av_dict_copy(&copy, *options, 0);
            opening = steadyNow();
            ret = origOpen_(s, pb, sent.c_str(), flags, &copy);
            opening = steadyNow() - opening;
            av_dict_free(&copy);
            if (ret >= 0 || abortFlag_.load() || ret == AVERROR_EXIT) break;
        }
        if (ret < 0) {
            noteNestedFailure(inner, ret);
            return ret;
        }
        lastIo_ = steadyNow();
        if (!playlist) {
            // The input's own body (a single-file programme) is closed by the
            // library as a file, never through the hook: it stays as it is.
            if (key || req_.localFile || pb == &s->pb) return ret;
            AVIOContext* metered = meteredContext(*pb, inner, opening);
            if (!metered) return ret;  // read unmeasured
            std::lock_guard lock(memoryMutex_);
            metered_.insert(metered);
            *pb = metered;
            return ret;
        }
        // Where the body really came from: after a redirect, relative URIs
        // resolve against the redirect's target, not against what was asked.
        std::string location = inner;
        {
            uint8_t* loc = nullptr;
            if (av_opt_get(*pb, "location", AV_OPT_SEARCH_CHILDREN, &loc) >= 0 && loc && *loc &&
                reinterpret_cast<char*>(loc) != sent && schemeAllowed(reinterpret_cast<char*>(loc)))
                location = reinterpret_cast<char*>(loc);
            av_free(loc);
        }
        // Read the playlist whole: the window is tracked from what the demuxer
        // sees. One past the cap is a refusal, never a cut: a cut VOD loses its
        // end mark and would play as a live window.
        std::string body;
        std::vector<unsigned char> buf(16384);
        bool tooLong = false;
        while (true) {
            int n = avio_read(*pb, buf.data(), static_cast<int>(buf.size()));
            if (n <= 0) break;
            body.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n));
            if (body.size() > maxPlaylistBytes_) {
                tooLong = true;
                break;
            }
        }
        origClose_(s, *pb);
        *pb = nullptr;
        if (tooLong) {
            std::lock_guard lock(m_);
            if (nestedError_.empty())
                nestedError_ = "the playlist is longer than " + std::to_string(maxPlaylistBytes_) + " bytes";
            return AVERROR_INVALIDDATA;
        }
        if (location != inner) {
            std::lock_guard lock(m_);
            if (redirectedUrl_.empty()) redirectedUrl_ = location;
        }
        bool isWindow = false;
        if (!takePlaylist(location, body, &isWindow)) return AVERROR_INVALIDDATA;
        if (isWindow == false && body.find("#EXT-X-STREAM-INF:") != std::string::npos) {
            // Only the variant that will play is opened, and none of the others probed.
            body = oneVariant(body);
        }
        if (switchPending_ && body.find("#EXTINF:") != std::string::npos &&
            body.find("#EXT-X-ENDLIST") == std::string::npos) {
            // A live window playing out to a switch ends here for the demuxer,
            // which then gives what it holds and stops; the window itself was
            // taken as it is.
            body += "\n#EXT-X-ENDLIST\n";
        }
        if (cutSequence_ >= 0 && body.find("#EXTINF:") != std::string::npos) {
            // A live window opened again in another variant starts at the
            // segment that follows what was played (or at its last one, which
            // is then read again and what was shown of it dropped).
            HlsPlaylist p = HlsPlaylist::parse(body);
            if (!p.segments.empty()) {
                int64_t first = std::clamp(cutSequence_, p.segments.front().sequence, p.segments.back().sequence);
                for (size_t i = 0; i < p.segments.size(); ++i)
                    if (p.segments[i].sequence == first) {
                        body = HlsPlaylist::fromSegment(body, i);
                        break;
                    }
            }
        }
        if (cutAt_ > 0 && body.find("#EXTINF:") != std::string::npos) {
            // A reopen for a seek: the demuxer starts where the target is, in
            // every playlist of the programme (an audio rendition's too), each
            // at its own segment of that time.
            body = HlsPlaylist::fromSegment(body, segmentAtTime(HlsPlaylist::parse(body), cutAt_));
        }
        AVIOContext* mem = memoryContext(body, location);
        if (!mem) return AVERROR(ENOMEM);
        {
            std::lock_guard lock(memoryMutex_);
            memoryContexts_.insert(mem);
        }
        *pb = mem;
        return 0;
    }

    // The segment of an ended playlist that holds time t (a little past it,
    // so that a segment's own start, summed another way, falls inside it).
    static size_t segmentAtTime(const HlsPlaylist& p, double t) {
        double at = 0;
        for (size_t i = 0; i < p.segments.size(); ++i) {
            at += p.segments[i].duration;
            if (t + 1e-3 < at) return i;
        }
        return p.segments.empty() ? 0 : p.segments.size() - 1;
    }

    // The nested request URL as sent: the appendix goes to the play URL's
    // origin, and to the origin its playlist was redirected to (the operator's
    // own hand-out of an edge node).
    std::string carried(const std::string& inner) {
        std::string sent = carryAppendix(inner, req_.url, req_.nestedQuery);
        if (sent == inner) {
            std::string edge;
            {
                std::lock_guard lock(m_);
                edge = redirectedUrl_;
            }
            if (!edge.empty()) sent = carryAppendix(inner, edge, req_.nestedQuery);
        }
        return sent;
    }

    static std::string httpStatusText(int err) {
        switch (err) {
        case AVERROR_HTTP_BAD_REQUEST: return "HTTP 400";
        case AVERROR_HTTP_UNAUTHORIZED: return "HTTP 401";
        case AVERROR_HTTP_FORBIDDEN: return "HTTP 403";
        case AVERROR_HTTP_NOT_FOUND: return "HTTP 404";
        case AVERROR_HTTP_OTHER_4XX: return "an HTTP 4xx status";
        case AVERROR_HTTP_SERVER_ERROR: return "an HTTP 5xx status";
        default: return errorText(err);
        }
    }

    // A key that cannot be fetched leaves the demuxer decrypting with nothing:
    // what it then says ("invalid data") hides the cause, so it is kept here.
    void noteNestedFailure(const std::string& url, int err) {
        bool isKey = namesKey(url);
        std::lock_guard lock(m_);
        if (!nestedError_.empty() || !isKey) return;
        nestedError_ = "the key could not be fetched (" + httpStatusText(err) + ")";
    }

    // The URL is one of the keys the playlists name.
    bool namesKey(const std::string& url) {
        std::lock_guard lock(m_);
        std::string path = withoutQuery(url);
        for (const auto& key : keyUris_) {
            std::string k = withoutQuery(key);
            size_t slash = k.rfind('/');
            std::string tail = slash == std::string::npos ? "/" + k : k.substr(slash);
            if (path == k || endsWith(path, tail)) return true;
        }
        return false;
    }

    // The reason of a failed open or read: the cause noted on the way, else the library's.
    std::string failureText(const std::string& what, int err) {
        if (windowStopped_) return kStoppedWindowText;
        if (!nestedError_.empty()) return nestedError_;
        return what + errorText(err);
    }

    bool takePlaylist(const std::string& url, const std::string& body, bool* isWindow) {
        HlsPlaylist p = HlsPlaylist::parse(body);
        std::lock_guard lock(m_);
        if (p.segments.size() + p.variants.size() > maxPlaylistEntries_) {
            if (nestedError_.empty())
                nestedError_ = "the playlist has more than " + std::to_string(maxPlaylistEntries_) + " entries";
            return false;
        }
        for (auto& k : p.keyUris)
            if (std::find(keyUris_.begin(), keyUris_.end(), k) == keyUris_.end() && keyUris_.size() < 64)
                keyUris_.push_back(std::move(k));
        if (!p.valid || p.isMaster) return true;
        std::string key = withoutQuery(url);
        if (windowUrl_.empty()) windowUrl_ = key;
        if (key != windowUrl_) return true;
        *isWindow = true;
        auto before = seekableLocked();
        window_.update(p);
        if (!p.endList) noteWindowEndLocked(p);
        if (opened_ && seekableLocked() != before) emitLocked(SessionEvent::SeekableChanged);
        return true;
    }

    // The demuxer reloads a live playlist on its own timer and, when nothing
    // new comes, keeps reloading it. A window counts as stopped only when it
    // has not moved for the limit both on the session's clock (the viewer's
    // time) and in real time (the time the origin and the reloads run on).
    void noteWindowEndLocked(const HlsPlaylist& p) {
        int64_t end = p.mediaSequence + static_cast<int64_t>(p.segments.size());
        double real = steadyNow(), clock = ts_->now();
        if (end != windowEnd_) {
            windowEnd_ = end;
            windowMovedReal_ = real;
            windowMovedClock_ = clock;
            return;
        }
        double limit = kStoppedWindowTargets * std::max(1.0, p.targetDuration);
        if (real - windowMovedReal_ > limit && clock - windowMovedClock_ > limit) windowStopped_ = true;
    }

    void closeInput() {
        if (!fmt_) return;
        avformat_close_input(&fmt_);
        if (topPb_) {
            freeMemoryContext(topPb_);
            topPb_ = nullptr;
        }
    }

    // Opens the input; for a live window `liveStartIndex` picks its first segment.
    int openInput(int liveStartIndex, bool hasIndex) {
        fmt_ = avformat_alloc_context();
        if (!fmt_) return AVERROR(ENOMEM);
        fmt_->interrupt_callback = {&FfmpegCore::interruptCb, this};
        fmt_->opaque = this;
        origOpen_ = fmt_->io_open;
        origClose_ = fmt_->io_close2;
        fmt_->io_open = &FfmpegCore::ioOpenHook;
        fmt_->io_close2 = &FfmpegCore::ioCloseHook;

        AVDictionary* opts = nullptr;
        std::string path = req_.url;
        if (req_.localFile) {
            av_dict_set(&opts, "protocol_whitelist", "file", 0);
            if (path.rfind("file://", 0) == 0) path = path.substr(7);
        } else {
            av_dict_set(&opts, "protocol_whitelist", "http,https,tls,tcp,crypto", 0);
            av_dict_set(&opts, "http_persistent", "0", 0);
            av_dict_set(&opts, "rw_timeout", rwTimeout().c_str(), 0);
            if (hasIndex) av_dict_set(&opts, "live_start_index", std::to_string(liveStartIndex).c_str(), 0);
        }
        for (const auto& [k, v] : req_.formatOptions) av_dict_set(&opts, k.c_str(), v.c_str(), 0);

        if (!schemeAllowed(path)) {
            av_dict_free(&opts);
            return AVERROR_PROTOCOL_NOT_FOUND;
        }
        const AVInputFormat* forced = nullptr;
        if (isPlaylistUrl(path)) {
            // The top playlist is read here so its window is known; the demuxer
            // reads it from memory (and never closes what it did not open: a
            // body it opened itself would be closed as a file at the end).
            AVIOContext* pb = nullptr;
            // The default opener compares with the context's URL and applies its
            // allowed protocols, which are set only by avformat_open_input.
            fmt_->url = av_strdup(path.c_str());
            av_opt_set(fmt_, "protocol_whitelist", req_.localFile ? "file" : "http,https,tls,tcp,crypto", 0);
            int ret = openNested(fmt_, &pb, path.c_str(), AVIO_FLAG_READ, &opts);
            av_freep(&fmt_->url);
            if (ret < 0) {
                av_dict_free(&opts);
                return ret;
            }
            {
                std::lock_guard lock(memoryMutex_);
                memoryContexts_.erase(pb);
            }
            topPb_ = pb;
            fmt_->pb = pb;
            fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
            forced = av_find_input_format("hls");
            // A segment fetched ahead would arrive while another is read and
            // measure as received at once: variants are chosen by honest figures.
            if (switcher_) av_dict_set(&opts, "http_multiple", "0", 0);
        }
        lastIo_ = steadyNow();
        int ret = avformat_open_input(&fmt_, path.c_str(), forced, &opts);
        av_dict_free(&opts);
        if (ret < 0) {
            // avformat_open_input frees the context on failure, but not our body.
            if (topPb_) {
                freeMemoryContext(topPb_);
                topPb_ = nullptr;
            }
            return ret;
        }
        ret = avformat_find_stream_info(fmt_, nullptr);
        if (ret < 0) return ret;
        return 0;
    }

    bool openDecoder(int index, AVCodecContext** out) {
        AVStream* st = fmt_->streams[index];
        AVCodecParameters*& kept = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? vparams_ : aparams_;
        avcodec_parameters_free(&kept);
        kept = avcodec_parameters_alloc();
        if (!kept || avcodec_parameters_copy(kept, st->codecpar) < 0) return false;
        return makeDecoder(st->codecpar, st->time_base, out);
    }

    // Whether a decoder made for `a` decodes what `b` describes as it is.
    static bool sameCoding(const AVCodecParameters* a, const AVCodecParameters* b) {
        if (!a || !b) return false;
        return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height && a->format == b->format &&
               a->sample_rate == b->sample_rate && a->ch_layout.nb_channels == b->ch_layout.nb_channels &&
               a->extradata_size == b->extradata_size &&
               (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
    }

    static bool makeDecoder(const AVCodecParameters* par, AVRational timeBase, AVCodecContext** out) {
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return false;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return false;
        if (avcodec_parameters_to_context(ctx, par) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        // Frame or slice threads as the codec allows, as many as the setting
        // says; 0 picks one per core (at most 16) for HD pictures and larger,
        // which need them to keep up (4K HEVC), and one for smaller ones,
        // where frame threads would only hold pictures back.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            double want = core::settings::number("media.decoderThreads", 0);
            unsigned cores = std::max(1u, std::thread::hardware_concurrency());
            bool large = static_cast<int64_t>(par->width) * par->height >= 1280 * 720;
            int threads = want >= 1 ? static_cast<int>(std::min(want, 64.0))
                          : large   ? static_cast<int>(std::min(cores, 16u))
                                    : 1;
            ctx->thread_count = threads;
            ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        }
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        if (par->codec_type == AVMEDIA_TYPE_VIDEO)
            core::log::infof("media: %s decoded on %d threads", codec->name, ctx->thread_count);
        ctx->pkt_timebase = timeBase;
        *out = ctx;
        return true;
    }

    // Where the demuxer starts a live window, by its own rule.
    size_t liveStartSegment(int liveStartIndex) const {
        size_t n = window_.segmentCount();
        if (n == 0) return 0;
        if (liveStartIndex < 0) {
            long long i = static_cast<long long>(n) + liveStartIndex;
            return static_cast<size_t>(std::max(0LL, i));
        }
        return std::min(static_cast<size_t>(liveStartIndex), n - 1);
    }

    void takeTimeline(int liveStartIndex) {
        std::lock_guard lock(m_);
        // Positions count from the first picture, so frame n of a clip is at n / rate;
        // the sound's priming samples start a little before it.
        startTime_ = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time / double(AV_TIME_BASE) : 0;
        if (inV_ >= 0 && fmt_->streams[inV_]->start_time != AV_NOPTS_VALUE)
            startTime_ = fmt_->streams[inV_]->start_time * av_q2d(fmt_->streams[inV_]->time_base);
        hls_ = fmt_->iformat && std::strcmp(fmt_->iformat->name, "hls") == 0;
        posOffset_ = 0;
        if (hls_ && window_.known() && !window_.endList()) {
            posOffset_ = window_.segmentStart(liveStartSegment(liveStartIndex));
        } else if (hls_ && window_.known()) {
            posOffset_ = window_.segmentStart(vodStart_);
        }
        jumps_.clear();
        if (inV_ >= 0) {
            vtb_ = fmt_->streams[inV_]->time_base;
            AVRational fr = fmt_->streams[inV_]->avg_frame_rate;
            if (fr.num > 0 && fr.den > 0) frameSeconds_ = av_q2d(av_inv_q(fr));
        }
        if (inA_ >= 0) atb_ = fmt_->streams[inA_]->time_base;
        bool hasDuration = !hls_ || window_.endList();
        if (hls_ && window_.known() && window_.endList())
            duration_ = window_.length();  // the playlist's time line, joints included
        else if (hasDuration && fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
            duration_ = fmt_->duration / double(AV_TIME_BASE);
    }

    // At a joint (#EXT-X-DISCONTINUITY) the timestamps start again or leap:
    // each stream's are moved on so that they go on from where they were, and
    // the position follows the playlist's time line. A step back of more than
    // a second, or forward of more than two target durations, is a joint.
    void joinTimeline(AVPacket* pkt, AVRational tb) {
        int64_t stamp = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        if (stamp == AV_NOPTS_VALUE) return;
        Jump& j = jumps_[pkt->stream_index];
        int64_t at = stamp + j.shift;
        double leap = std::max(5.0, 2 * window_.targetDuration());
        if (j.known) {
            double d = (at - j.end) * av_q2d(tb);
            if (d < -1.0 || d > leap) {
                j.shift += j.end - at;
                at = j.end;
            }
        }
        if (j.shift != 0) {
            if (pkt->pts != AV_NOPTS_VALUE) pkt->pts += j.shift;
            if (pkt->dts != AV_NOPTS_VALUE) pkt->dts += j.shift;
        }
        int64_t end = at + std::max<int64_t>(pkt->duration, 0);
        j.end = j.known ? std::max(j.end, end) : end;
        j.known = true;
    }

    // The streams of a reopened input that carry the playback's picture and
    // sound (the same layout need not hold for another variant); the others
    // are not read. False when one the playback has is missing. The change
    // of input is handed to the decoders with the first packet of each.
    bool pickStreams(double showFrom) {
        inV_ = vsi_ >= 0 ? av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
        inA_ = asi_ >= 0 ? av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
        if ((vsi_ >= 0 && inV_ < 0) || (asi_ >= 0 && inA_ < 0)) return false;
        for (unsigned i = 0; i < fmt_->nb_streams; ++i)
            if (static_cast<int>(i) != inV_ && static_cast<int>(i) != inA_) fmt_->streams[i]->discard = AVDISCARD_ALL;
        changes_.clear();
        for (auto [from, to] : {std::pair{inV_, vsi_}, std::pair{inA_, asi_}}) {
            if (from < 0) continue;
            auto change = std::make_shared<InputChange>();
            change->params = avcodec_parameters_alloc();
            if (!change->params || avcodec_parameters_copy(change->params, fmt_->streams[from]->codecpar) < 0)
                return false;
            if (to == vsi_) change->showFrom = showFrom;
            changes_[to] = std::move(change);
        }
        return true;
    }

    enum class Switch { Done, NotNeeded, Failed };

    // The input has played out to the segment edge where the switcher's
    // variant takes over: the programme is opened again in that variant from
    // the segment that follows what was read. Timestamps go on as they were
    // (the variants of a programme carry the same ones), so the position and
    // the time line run on; pictures and sound the earlier variant already
    // gave are not given again. Demux thread, with the lock held.
    Switch switchVariantLocked(std::unique_lock<std::mutex>& lock) {
        switchPending_ = false;
        const size_t from = variant_, to = switcher_->current();
        const double end = vsi_ >= 0 ? lastVideoDemuxed_ : lastAudioDemuxed_;
        const bool live = !window_.endList();
        // What was read reaches the programme's end: nothing is left to play.
        // (Otherwise the input was cut short at this edge and is opened again,
        // even in the same variant.)
        if (!live && end >= window_.length() - 1e-3) return Switch::NotNeeded;
        if (live) {
            // By sequence number: the window moves on while the input reopens.
            size_t index = window_.segmentIndexAt(end + 1e-3);
            cutSequence_ =
                window_.firstSequence() + static_cast<int64_t>(index) + (end >= window_.end() - 1e-3 ? 1 : 0);
            // The window goes on from the new variant's playlists.
            windowUrl_.clear();
        }
        const double showFrom = maxVideoPos_ + frameSeconds_ / 2;
        audioFrom_ = lastAudioDemuxed_;
        lock.unlock();
        // No transfer closed from here on starts another switch.
        demuxing_ = false;
        closeInput();
        if (!live) cutAt_ = std::max(end, 1e-6);
        int r = openInput(0, true);
        if (r >= 0 && !pickStreams(showFrom)) r = AVERROR_STREAM_NOT_FOUND;
        if (r < 0) {
            core::log::infof("media: variant %lld bit/s cannot be opened (%s); %lld bit/s plays on",
                             switcher_->variants()[to].bandwidth, errorText(r).c_str(),
                             switcher_->variants()[from].bandwidth);
            closeInput();
            switcher_->setBroken(to);
            switcher_->setCurrent(from);
            r = openInput(0, true);
            if (r >= 0 && !pickStreams(showFrom)) r = AVERROR_STREAM_NOT_FOUND;
        }
        cutAt_ = 0;
        cutSequence_ = -1;
        demuxing_ = true;
        lock.lock();
        if (r < 0) {
            failLocked(failureText("cannot reopen: ", r));
            return Switch::Failed;
        }
        // The step back to the start of the first segment read again is no joint.
        for (auto& [index, jump] : jumps_) jump.known = false;
        if (inV_ >= 0) {
            width_ = fmt_->streams[inV_]->codecpar->width;
            height_ = fmt_->streams[inV_]->codecpar->height;
        }
        return Switch::Done;
    }

    // ---- threads ----
    void demuxLoop() {
        int liveStart = -3;
        int ret = openInput(liveStart, false);
        if (ret < 0) {
            std::lock_guard lock(m_);
            failLocked(timedOut_ ? "timed out" : failureText("cannot open: ", ret));
            return;
        }
        int vsi = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        int asi = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (vsi >= 0 && !openDecoder(vsi, &vdec_)) vsi = -1;
        if (asi >= 0 && !openDecoder(asi, &adec_)) asi = -1;
        {
            // The main thread reads them for its snapshots.
            std::lock_guard lock(m_);
            vsi_ = vsi;
            asi_ = asi;
            if (vsi_ < 0 && asi_ < 0) {
                failLocked("no stream that can be decoded");
                return;
            }
        }
        inV_ = vsi_;
        inA_ = asi_;
        for (unsigned i = 0; i < fmt_->nb_streams; ++i)
            if (static_cast<int>(i) != vsi_ && static_cast<int>(i) != asi_) fmt_->streams[i]->discard = AVDISCARD_ALL;
        takeTimeline(liveStart);
        demuxing_ = true;
        {
            std::lock_guard lock(m_);
            if (vsi_ >= 0) {
                width_ = fmt_->streams[vsi_]->codecpar->width;
                height_ = fmt_->streams[vsi_]->codecpar->height;
            }
            if (asi_ >= 0) sink_ = opt_.audioSinkFactory ? opt_.audioSinkFactory() : AudioSink::makeDefault();
            if (sink_) sink_->setPaused(!playing_);
            if (req_.startPosition > 0) {
                seekPending_ = true;
                seekTarget_ = req_.startPosition;
                seeking_ = true;
            }
        }
        auto self = shared_from_this();
        if (vsi_ >= 0) vdecThread_ = std::thread([self] { self->decodeLoop(true); });
        if (asi_ >= 0) adecThread_ = std::thread([self] { self->decodeLoop(false); });
        presentThread_ = std::thread([self] { self->presentLoop(); });

        AVPacket* pkt = av_packet_alloc();
        while (true) {
            std::unique_lock lock(m_);
            if (abort_ || failed_) break;
            if (seekPending_) {
                double target = seekTarget_;
                seekPending_ = false;
                demuxWaiting_ = false;
                ++serial_;
                vpq_.clear();
                apq_.clear();
                for (auto& f : vfq_) av_frame_free(&f.frame);
                vfq_.clear();
                afq_.clear();
                if (sink_) sink_->flush();
                eof_ = false;
                vEnd_ = aEnd_ = false;
                ended_ = false;
                dropBefore_ = target;
                clockStarted_ = false;
                firstShown_ = false;
                presentedEnd_ = -1;
                clockRunning_ = false;
                basePos_ = target;
                lastVideoDemuxed_ = lastAudioDemuxed_ = target;
                maxVideoPos_ = -INFINITY;
                audioFrom_ = -INFINITY;
                // A programme's demuxer seeks by its own timestamps, which
                // joints reset and initialisation sections hide: every HLS
                // seek opens the playlist again at the segment that holds
                // the target and decodes forward from its first picture.
                bool reopen = hls_ && window_.known() && window_.segmentCount() > 0;
                size_t index = window_.segmentIndexAt(target);
                if (reopen && window_.endList()) {
                    vodStart_ = index;
                    cutAt_ = window_.segmentStart(index);
                }
                seekInterrupt_ = false;
                lock.unlock();
                if (reopen) {
                    // A switch decided meanwhile is made by the reopen itself.
                    switchPending_ = false;
                    demuxing_ = false;
                    closeInput();
                    int r = openInput(static_cast<int>(index), true);
                    cutAt_ = 0;
                    if (r >= 0 && !pickStreams(-INFINITY)) r = AVERROR_STREAM_NOT_FOUND;
                    demuxing_ = true;
                    if (r < 0) {
                        std::lock_guard l(m_);
                        failLocked(failureText("cannot reopen: ", r));
                        break;
                    }
                    takeTimeline(static_cast<int>(index));
                } else {
                    int64_t ts = static_cast<int64_t>((target + startTime_ - posOffset_) * AV_TIME_BASE);
                    lastIo_ = steadyNow();
                    int r = avformat_seek_file(fmt_, -1, INT64_MIN, ts, ts, 0);
                    if (r < 0) core::log::infof("media: seek failed: %s", errorText(r).c_str());
                }
                lock.lock();
                cv_.notify_all();
                continue;
            }
            if (eof_ || queuesFullLocked()) {
                updateBufferingLocked();
                if (!demuxWaiting_) {
                    demuxWaiting_ = true;
                    cv_.notify_all();
                }
                cv_.wait(lock);
                continue;
            }
            demuxWaiting_ = false;
            lock.unlock();
            lastIo_ = steadyNow();
            ret = av_read_frame(fmt_, pkt);
            lastIo_ = 0;
            lock.lock();
            if (abort_) break;
            if (seekPending_) {
                if (ret >= 0) av_packet_unref(pkt);
                continue;
            }
            if (ret < 0) {
                if (windowStopped_) {
                    failLocked(kStoppedWindowText);
                    break;
                }
                if (ret == AVERROR(EAGAIN)) continue;
                if (timedOut_) {
                    failLocked("the origin sent nothing in time");
                    break;
                }
                if (ret == AVERROR_EOF && switchPending_) {
                    Switch done = switchVariantLocked(lock);
                    if (done == Switch::Failed) break;
                    if (done == Switch::Done) {
                        cv_.notify_all();
                        continue;
                    }
                }
                if (ret != AVERROR_EOF && !opened_) {
                    failLocked(failureText("cannot read: ", ret));
                    break;
                }
                eof_ = true;
                vpq_.items.push_back({nullptr, serial_, nullptr});
                apq_.items.push_back({nullptr, serial_, nullptr});
                updateBufferingLocked();
                cv_.notify_all();
                continue;
            }
            if (pkt->stream_index >= 0 && (pkt->stream_index == inV_ || pkt->stream_index == inA_)) {
                bool video = pkt->stream_index == inV_;
                AVRational tb = fmt_->streams[pkt->stream_index]->time_base;
                // Another variant's streams are read as the first input's.
                AVRational want = video ? vtb_ : atb_;
                if (av_cmp_q(tb, want) != 0) {
                    av_packet_rescale_ts(pkt, tb, want);
                    tb = want;
                }
                pkt->stream_index = video ? vsi_ : asi_;
                if (hls_) joinTimeline(pkt, tb);
                double pos = positionOf(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts, tb);
                double length = pkt->duration > 0 ? pkt->duration * av_q2d(tb) : 0;
                if (!video && std::isfinite(pos) && pos + length / 2 < audioFrom_) {
                    // Sound the variant played before has already given.
                    av_packet_unref(pkt);
                    continue;
                }
                if (std::isfinite(pos)) {
                    double end = pos + length;
                    (video ? lastVideoDemuxed_ : lastAudioDemuxed_) =
                        std::max(video ? lastVideoDemuxed_ : lastAudioDemuxed_, end);
                    if (video) maxVideoPos_ = std::max(maxVideoPos_, pos);
                }
                auto& q = video ? vpq_ : apq_;
                AVPacket* copy = av_packet_alloc();
                av_packet_move_ref(copy, pkt);
                q.bytes += static_cast<size_t>(copy->size);
                std::shared_ptr<const InputChange> change;
                if (auto c = changes_.find(copy->stream_index); c != changes_.end()) {
                    change = std::move(c->second);
                    changes_.erase(c);
                }
                q.items.push_back({copy, serial_, std::move(change)});
                updateBufferingLocked();
                cv_.notify_all();
            } else {
                av_packet_unref(pkt);
            }
        }
        av_packet_free(&pkt);
        cv_.notify_all();
    }

    void decodeLoop(bool video) {
        AVCodecContext* ctx = video ? vdec_ : adec_;
        PacketQueue& q = video ? vpq_ : apq_;
        AVFrame* frame = av_frame_alloc();
        int serial = -1;
        Deinterlacer deinterlacer;
        std::vector<AVFrame*> ready;
        const bool deinterlace = video && core::settings::boolean("media.deinterlace", true);
        // Pictures before this are the earlier variant's (after a switch).
        double showFrom = -INFINITY;
        // Takes what the decoder gives after a send (or once drained), under the lock.
        auto receive = [&](std::unique_lock<std::mutex>& lock, AVRational tb) -> int {
            while (!abort_) {
                lock.unlock();
                int r = avcodec_receive_frame(ctx, frame);
                // Pictures pass the deinterlacer, which may hold one back
                // and gives what it holds at the end.
                ready.clear();
                if (video && (r >= 0 || r == AVERROR_EOF)) {
                    if (deinterlace) deinterlacer.push(r >= 0 ? frame : nullptr, ready);
                    else if (r >= 0)
                        if (AVFrame* f = av_frame_alloc()) {
                            av_frame_move_ref(f, frame);
                            ready.push_back(f);
                        }
                }
                lock.lock();
                for (AVFrame*& f : ready) {
                    if (serial == serial_) takePictureLocked(f, serial, tb, showFrom, lock);
                    av_frame_free(&f);
                }
                if (r < 0) return r;
                if (video) {
                    cv_.notify_all();
                    continue;
                }
                takeSoundLocked(frame, serial, tb, lock);
            }
            return AVERROR_EXIT;
        };
        std::unique_lock lock(m_);
        while (!abort_) {
            if (q.items.empty()) {
                cv_.wait(lock);
                continue;
            }
            Packet p = q.items.front();
            q.items.pop_front();
            if (p.pkt) q.bytes -= static_cast<size_t>(p.pkt->size);
            cv_.notify_all();
            if (p.serial != serial_) {
                av_packet_free(&p.pkt);
                continue;
            }
            (video ? vDecoding_ : aDecoding_) = true;
            // A new serial (seek, flush, reopen) starts the decoder afresh.
            bool flush = p.serial != serial;
            serial = p.serial;
            AVRational tb = video ? vtb_ : atb_;
            if (p.change) {
                AVCodecParameters* known = video ? vparams_ : aparams_;
                const bool same = sameCoding(known, p.change->params);
                // What the decoder holds of the input before comes out first
                // (pictures held for reordering included: the next ones are
                // shown only from where these end). The sound of one
                // rendition goes on through the same decoder.
                if (!flush && (video || !same)) {
                    lock.unlock();
                    avcodec_send_packet(ctx, nullptr);
                    lock.lock();
                    receive(lock, tb);
                    deinterlacer.reset();
                    // Drained, the decoder takes packets again once flushed.
                    if (same) flush = true;
                }
                if (!same) {
                    // Another variant's coding: a decoder for it.
                    deinterlacer.reset();
                    lock.unlock();
                    AVCodecContext* fresh = nullptr;
                    AVCodecParameters* copy = avcodec_parameters_alloc();
                    bool made = copy && avcodec_parameters_copy(copy, p.change->params) >= 0 &&
                                makeDecoder(p.change->params, tb, &fresh);
                    lock.lock();
                    if (made) {
                        avcodec_free_context(video ? &vdec_ : &adec_);
                        (video ? vdec_ : adec_) = fresh;
                        ctx = fresh;
                        avcodec_parameters_free(video ? &vparams_ : &aparams_);
                        (video ? vparams_ : aparams_) = copy;
                        flush = false;
                    } else {
                        avcodec_parameters_free(&copy);
                        // The old decoder is drained: it starts again on what comes.
                        flush = true;
                    }
                }
                showFrom = p.change->showFrom;
            }
            lock.unlock();
            if (flush) {
                avcodec_flush_buffers(ctx);
                deinterlacer.reset();
            }
            // A decoder that is full takes the packet again once its frames are out.
            bool resend = true;
            bool fatal = false;
            while (resend && !fatal) {
                int sent = avcodec_send_packet(ctx, p.pkt);
                lock.lock();
                resend = sent == AVERROR(EAGAIN) && !abort_ && serial == serial_;
                if (sent < 0 && sent != AVERROR_EOF && sent != AVERROR(EAGAIN)) {
                    decodeErrors_++;
                    if (!opened_ && decodeErrors_ > 50) {
                        failLocked("the stream cannot be decoded");
                        fatal = true;
                    }
                    lock.unlock();
                    break;
                }
                int r = receive(lock, tb);
                if (r == AVERROR_EOF) {
                    if (serial == serial_) (video ? vEnd_ : aEnd_) = true;
                    lock.unlock();
                    avcodec_flush_buffers(ctx);
                    lock.lock();
                    cv_.notify_all();
                }
                if (resend) lock.unlock();
            }
            if (!lock.owns_lock()) lock.lock();
            av_packet_free(&p.pkt);
            (video ? vDecoding_ : aDecoding_) = false;
            cv_.notify_all();
            if (fatal) break;
        }
        for (AVFrame*& f : ready) av_frame_free(&f);
        av_frame_free(&frame);
    }

    // A decoded sound buffer of the current serial, resampled and queued for
    // the presenter once there is room; dropped before a seek's target.
    void takeSoundLocked(AVFrame* frame, int serial, AVRational tb, std::unique_lock<std::mutex>& lock) {
        if (serial != serial_) {
            av_frame_unref(frame);
            return;
        }
        int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        double pos = positionOf(pts, tb);
        double dur = frame->nb_samples / double(std::max(1, frame->sample_rate));
        if (!std::isfinite(pos)) pos = lastAudioPos_;
        // Sound is kept from the buffer that holds a seek's target.
        if (dropBefore_ >= 0 && pos + dur <= dropBefore_ + 1e-6) {
            av_frame_unref(frame);
            return;
        }
        lastAudioPos_ = pos;
        DecodedAudio a;
        a.serial = serial;
        a.position = pos;
        lock.unlock();
        bool ok = resample(frame, a.samples);
        av_frame_unref(frame);
        lock.lock();
        if (!ok) return;
        while (!abort_ && serial == serial_ && afq_.size() >= kMaxAudioFrames) cv_.wait(lock);
        if (abort_ || serial != serial_) return;
        afq_.push_back(std::move(a));
        cv_.notify_all();
    }

    // A decoded (and deinterlaced) picture of the current serial: dropped
    // before a seek's target and before what an earlier variant showed, else
    // queued for the presenter once there is room.
    void takePictureLocked(AVFrame* frame, int serial, AVRational tb, double showFrom,
                           std::unique_lock<std::mutex>& lock) {
        int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        double pos = positionOf(pts, tb);
        if (!std::isfinite(pos)) pos = lastVideoPos_;
        if (dropBefore_ >= 0 && pos < dropBefore_ - 1e-3) return;
        if (pos < showFrom) return;
        lastVideoPos_ = pos;
        while (!abort_ && serial == serial_ && vfq_.size() >= kMaxVideoFrames) cv_.wait(lock);
        if (abort_ || serial != serial_) return;
        AVFrame* keep = av_frame_alloc();
        if (!keep) return;
        av_frame_move_ref(keep, frame);
        vfq_.push_back({keep, serial, pts * av_q2d(tb), pos});
        cv_.notify_all();
    }

    // Off the lock: only the audio decoder thread touches the resampler.
    bool resample(AVFrame* frame, std::vector<int16_t>& out) {
        if (!swr_ || swrRate_ != frame->sample_rate || swrFormat_ != frame->format ||
            av_channel_layout_compare(&swrLayout_, &frame->ch_layout) != 0) {
            swr_free(&swr_);
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            if (swr_alloc_set_opts2(&swr_, &stereo, AV_SAMPLE_FMT_S16, AudioSink::kRate, &frame->ch_layout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                swr_free(&swr_);
                return false;
            }
            swrRate_ = frame->sample_rate;
            swrFormat_ = frame->format;
            av_channel_layout_uninit(&swrLayout_);
            av_channel_layout_copy(&swrLayout_, &frame->ch_layout);
        }
        int cap = swr_get_out_samples(swr_, frame->nb_samples);
        if (cap <= 0) return false;
        out.resize(static_cast<size_t>(cap) * AudioSink::kChannels);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
        int n = swr_convert(swr_, dst, cap, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (n < 0) return false;
        out.resize(static_cast<size_t>(n) * AudioSink::kChannels);
        return true;
    }

    void presentLoop() {
        std::unique_lock lock(m_);
        while (!abort_) {
            if (failed_) {
                cv_.wait(lock);
                continue;
            }
            // Stale frames of an earlier serial go first.
            while (!vfq_.empty() && vfq_.front().serial != serial_) {
                av_frame_free(&vfq_.front().frame);
                vfq_.pop_front();
                cv_.notify_all();
            }
            while (!afq_.empty() && afq_.front().serial != serial_) {
                afq_.pop_front();
                cv_.notify_all();
            }
            bool videoDone = vsi_ < 0 || (vEnd_ && vfq_.empty());
            bool audioDone = asi_ < 0 || (aEnd_ && afq_.empty());
            bool haveFrame = !vfq_.empty() || !afq_.empty();
            if (!opened_ && (haveFrame || (videoDone && audioDone && eof_))) {
                opened_ = true;
                emitLocked(SessionEvent::Opened);
                updateBufferingLocked();
            }
            if (!opened_ || seekPending_) {
                cv_.wait(lock);
                continue;
            }
            if (videoDone && audioDone && eof_) {
                if (!ended_) {
                    freezeClockLocked();
                    ended_ = true;
                    seeking_ = false;
                    emitLocked(SessionEvent::Ended);
                }
                cv_.wait(lock);
                continue;
            }
            if (!haveFrame) {
                // Ran dry before the end: nothing decoded and nothing left to decode.
                bool starved = vpq_.items.empty() && apq_.items.empty();
                if (clockRunning_ && !stalled_ && starved) {
                    // In real time the clock waits for the data. A virtual clock is
                    // the test's: it runs on, and the position stays where what was
                    // shown ends.
                    if (ts_->mode() != TimeSource::Mode::Virtual) {
                        freezeClockLocked();
                        if (presentedEnd_ >= 0) basePos_ = std::min(basePos_, presentedEnd_);
                    }
                    stalled_ = true;
                    updateBufferingLocked();
                }
                cv_.wait(lock);
                continue;
            }
            // The first picture after opening or a seek is shown even when paused.
            if (!playing_ && !clockStarted_ && !vfq_.empty() && !firstShown_ &&
                (afq_.empty() || vfq_.front().position <= afq_.front().position + 0.1)) {
                DecodedVideo v = vfq_.front();
                vfq_.pop_front();
                presentVideoLocked(v);
                basePos_ = v.position;
                av_frame_free(&v.frame);
                firstShown_ = true;
                clockStarted_ = true;
                seeking_ = false;
                cv_.notify_all();
            }
            if (!playing_) {
                cv_.wait(lock);
                continue;
            }
            if (stalled_) {
                // Playing on after running dry waits until enough is buffered again.
                bool enough = eof_ || bufferedUntilLocked() - nextPositionLocked() >= kLikelyAheadSeconds ||
                              queuesFullLocked() || vfq_.size() >= kMaxVideoFrames - 1 ||
                              afq_.size() >= kMaxAudioFrames - 1;
                if (!enough) {
                    cv_.wait(lock);
                    continue;
                }
                stalled_ = false;
                if (!clockRunning_ && clockStarted_) {
                    clockRunning_ = true;
                    baseTime_ = ts_->now();
                }
                updateBufferingLocked();
            }
            if (!clockRunning_) {
                if (!clockStarted_) {
                    // The clock starts on the first picture; sound before it is
                    // already due.
                    if (vsi_ >= 0 && vfq_.empty() && !vEnd_) {
                        cv_.wait(lock);
                        continue;
                    }
                    basePos_ = vfq_.empty() ? nextPositionLocked() : vfq_.front().position;
                }
                seeking_ = false;
                clockStarted_ = true;
                clockRunning_ = true;
                baseTime_ = ts_->now();
                updateBufferingLocked();
            }
            if (ts_->mode() == TimeSource::Mode::Accelerated && (awaitedLocked(true) || awaitedLocked(false))) {
                cv_.wait(lock);
                continue;
            }
            double clock = basePos_ + (ts_->now() - baseTime_);
            bool takeVideo = !vfq_.empty() && (afq_.empty() || vfq_.front().position <= afq_.front().position);
            double next = takeVideo ? vfq_.front().position : afq_.front().position;
            if (next <= clock + 1e-9) {
                if (takeVideo) {
                    DecodedVideo v = vfq_.front();
                    vfq_.pop_front();
                    bool late =
                        ts_->mode() == TimeSource::Mode::Real && clock - v.position > kLateSeconds && !vfq_.empty();
                    if (!late || !firstShown_) presentVideoLocked(v);
                    firstShown_ = true;
                    presentedEnd_ = std::max(presentedEnd_, v.position + frameSeconds_);
                    av_frame_free(&v.frame);
                } else {
                    DecodedAudio a = std::move(afq_.front());
                    afq_.pop_front();
                    if (sink_) sink_->write(a.samples.data(), a.samples.size() / AudioSink::kChannels);
                    presentedEnd_ = std::max(
                        presentedEnd_, a.position + a.samples.size() / double(AudioSink::kChannels * AudioSink::kRate));
                }
                cv_.notify_all();
                updateBufferingLocked();
                continue;
            }
            ts_->waitUntil(lock, cv_, baseTime_ + (next - basePos_));
        }
    }

    // An accelerated clock jumps to the next frame that is decoded. It must not
    // jump past a stream whose next frame is still on its way: that stream
    // would fall behind the clock for good, its pictures would all come late
    // and its packets would pile up behind the position (the seconds bound
    // counts from the position), until the byte bound. It waits while the
    // stream's decoder has a packet, or the demuxer is still reading one.
    bool awaitedLocked(bool video) const {
        if ((video ? vsi_ : asi_) < 0 || (video ? vEnd_ : aEnd_)) return false;
        if (!(video ? vfq_.empty() : afq_.empty())) return false;
        const PacketQueue& q = video ? vpq_ : apq_;
        return !q.items.empty() || (video ? vDecoding_ : aDecoding_) || (!eof_ && !demuxWaiting_);
    }

    double nextPositionLocked() const {
        double p = INFINITY;
        if (!vfq_.empty()) p = std::min(p, vfq_.front().position);
        if (!afq_.empty()) p = std::min(p, afq_.front().position);
        return std::isfinite(p) ? p : basePos_;
    }

    void presentVideoLocked(const DecodedVideo& v) {
        VideoFrame f;
        f.pts = v.pts;
        f.position = v.position;
        f.width = v.frame->width;
        f.height = v.frame->height;
        f.picture = Picture::ref(v.frame);
        if (outputs_.surface) outputs_.surface->present(f);
        if (outputs_.probe) outputs_.probe->record(f, ts_->now());
    }

    MediaRequest req_;
    std::function<void(SessionEvent)> report_;
    FfmpegBackend::Options opt_;
    std::shared_ptr<TimeSource> ts_;
    std::unique_ptr<TimeSource::Watch> watch_;
    double ioTimeout_ = 10;
    size_t maxPlaylistBytes_ = 0;
    size_t maxPlaylistEntries_ = 0;

    std::mutex m_;
    std::condition_variable cv_;
    bool abort_ = false;
    std::atomic<bool> abortFlag_{false};
    std::atomic<double> lastIo_{0};
    std::atomic<bool> timedOut_{false};
    std::atomic<bool> seekInterrupt_{false};
    std::atomic<bool> windowStopped_{false};

    bool playing_ = false;
    bool opened_ = false;
    bool failed_ = false;
    bool ended_ = false;
    bool eof_ = false;
    bool vEnd_ = false, aEnd_ = false;
    bool stalled_ = false;
    // The demuxer waits for room (or has reached the end); a decoder holds a packet.
    bool demuxWaiting_ = false;
    bool vDecoding_ = false, aDecoding_ = false;
    bool likely_ = false, empty_ = true, full_ = false;
    bool seekPending_ = false, seeking_ = false;
    double seekTarget_ = 0;
    double dropBefore_ = -1;
    int serial_ = 0;
    AVRational vtb_{1, 1}, atb_{1, 1};
    int decodeErrors_ = 0;
    bool clockStarted_ = false, clockRunning_ = false, firstShown_ = false;
    double basePos_ = 0, baseTime_ = 0;
    double presentedEnd_ = -1;
    double frameSeconds_ = 0.04;
    double lastVideoDemuxed_ = 0, lastAudioDemuxed_ = 0;
    double lastVideoPos_ = 0, lastAudioPos_ = 0;
    std::string error_;
    double startTime_ = 0, posOffset_ = 0;
    double duration_ = std::numeric_limits<double>::quiet_NaN();
    bool hls_ = false;
    HlsWindow window_;
    std::string windowUrl_;
    // The live window's last sequence number plus one, and when it last moved.
    int64_t windowEnd_ = -1;
    double windowMovedReal_ = 0, windowMovedClock_ = 0;
    // The final URL of a redirected playlist request; the cause of a failure
    // that the demuxer's own error would hide; the keys the playlists name.
    std::string redirectedUrl_;
    // Demux thread only: where a reopened programme starts, the playlist cut
    // for the next open, and each stream's timestamp shift across joints.
    size_t vodStart_ = 0;
    double cutAt_ = 0;          // the time (from the start) the reopened playlists begin at
    int64_t cutSequence_ = -1;  // the segment a live window reopened in another variant begins at
    struct Jump {
        bool known = false;
        int64_t end = 0;
        int64_t shift = 0;
    };
    std::map<int, Jump> jumps_;
    std::string nestedError_;
    std::vector<std::string> keyUris_;
    int width_ = 0, height_ = 0;
    VideoOutputs outputs_;
    std::unique_ptr<AudioSink> sink_;

    PacketQueue vpq_, apq_;
    std::deque<DecodedVideo> vfq_;
    std::deque<DecodedAudio> afq_;

    AVFormatContext* fmt_ = nullptr;
    AVIOContext* topPb_ = nullptr;
    AVCodecContext* vdec_ = nullptr;
    AVCodecContext* adec_ = nullptr;
    int vsi_ = -1, asi_ = -1;
    SwrContext* swr_ = nullptr;
    int swrRate_ = 0, swrFormat_ = -1;
    AVChannelLayout swrLayout_{};
    int (*origOpen_)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
    int (*origClose_)(AVFormatContext*, AVIOContext*) = nullptr;
    std::mutex memoryMutex_;
    std::set<AVIOContext*> memoryContexts_;
    std::set<AVIOContext*> metered_;  // segment transfers being measured

    // Variant choice. The estimate is the backend's; the rest is the demux
    // thread's: the ladder and where the measure moves it, the variant the
    // open input plays, whether the input is playing out to a switch, and
    // whether it is open (no switch is decided while it opens).
    std::shared_ptr<SharedThroughput> throughput_;
    double maxBitrate_ = 0, startBitrate_ = kDefaultStartBitrate;
    int screenWidth_ = 0, screenHeight_ = 0;
    std::unique_ptr<VariantSwitcher> switcher_;
    size_t variant_ = 0;
    bool switchPending_ = false;
    bool demuxing_ = false;
    // The open input's streams that carry vsi_ and asi_, and the change of
    // input their next packets hand to the decoders.
    int inV_ = -1, inA_ = -1;
    std::map<int, std::shared_ptr<const InputChange>> changes_;
    // The latest picture time demuxed, and the end of the sound of the input
    // before a switch (the next input's sound before it is dropped).
    double maxVideoPos_ = -INFINITY, audioFrom_ = -INFINITY;
    // The coding the decoders were made for.
    AVCodecParameters* vparams_ = nullptr;
    AVCodecParameters* aparams_ = nullptr;

    std::thread demuxThread_, vdecThread_, adecThread_, presentThread_;

    friend class FfmpegSession;
};

class FfmpegSession final : public Session {
public:
    FfmpegSession(MediaRequest request, SessionEventHandler handler, FfmpegBackend::Options options)
        : Session(std::move(handler)) {
        core_ = std::make_shared<FfmpegCore>(std::move(request), reporter(), std::move(options));
    }
    ~FfmpegSession() override { stop(); }

    void start() override {
        if (started_ || !core_) return;
        started_ = true;
        core_->start();
    }
    void play() override {
        if (core_) core_->setPlaying(true);
    }
    void pause() override {
        if (core_) core_->setPlaying(false);
    }
    void seek(double position) override {
        if (core_) core_->seek(position);
    }
    void flush() override {
        if (core_) core_->flush();
    }
    void stop() override {
        if (!core_) return;
        closeChannel();
        core_->requestAbort();
        core_->abortFlag_ = true;
        auto core = std::move(core_);
        last_ = core->snapshot();
        last_.state = SessionState::Stopped;
        last_.playing = false;
        // Joining waits for blocking I/O to notice the abort; the main thread does not wait.
        Reaper::shared().add([core]() mutable {
            core->abortAndJoin();
            core.reset();
        });
    }
    SessionSnapshot snapshot() const override { return core_ ? core_->snapshot() : last_; }
    void setOutputs(VideoOutputs outputs) override {
        if (core_) core_->setOutputs(std::move(outputs));
    }

private:
    std::shared_ptr<FfmpegCore> core_;
    SessionSnapshot last_;
    bool started_ = false;
};

std::unique_ptr<Session> FfmpegBackend::createSession(MediaRequest request, SessionEventHandler handler) {
    // The library's own lines would name URLs with their queries (tokens); our
    // log reports failures without them.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (!options_.throughput) options_.throughput = std::make_shared<SharedThroughput>();
    return std::make_unique<FfmpegSession>(std::move(request), std::move(handler), options_);
}

std::shared_ptr<SharedThroughput> FfmpegBackend::throughput() {
    if (!options_.throughput) options_.throughput = std::make_shared<SharedThroughput>();
    return options_.throughput;
}

}  // namespace media
