/*
 * Runs interlaced pictures through a libavfilter chain of source, bwdif and sink, built on the
 * first interlaced frame and rebuilt after a change of size or format. push feeds the chain and
 * drain collects what its sink has ready; while no graph exists, frames are moved straight to the
 * output. A null push drains the held picture and frees the graph.
 */
#include "platform/media/Deinterlacer.h"

#include <cstdint>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <string>

#include "platform/core/Log.h"

namespace media {

namespace {
// The timestamps pass through in any time base: they are scaled back on the way out.
constexpr AVRational kTimeBase{1, 90000};
}  // namespace

Deinterlacer::~Deinterlacer() { reset(); }

// Freeing the graph also frees its filters, so both pointers are cleared with it. The size, format
// and refused_ stay, so a refused format is not tried again after a reset.
void Deinterlacer::reset() {
    avfilter_graph_free(&graph_);
    source_ = sink_ = nullptr;
}

bool Deinterlacer::build(const AVFrame* frame) {
    reset();
    // Stored before anything can fail, since push compares later frames with these even after a
    // refusal.
    width_ = frame->width;
    height_ = frame->height;
    format_ = frame->format;
    graph_ = avfilter_graph_alloc();
    if (!graph_) return false;
    AVRational sar = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    // A 64x64 YUV420P frame with no known aspect gives
    // "video_size=64x64:pix_fmt=0:time_base=1/90000:pixel_aspect=1/1".
    std::string args = "video_size=" + std::to_string(frame->width) + "x" + std::to_string(frame->height) +
                       ":pix_fmt=" + std::to_string(frame->format) + ":time_base=" + std::to_string(kTimeBase.num) +
                       "/" + std::to_string(kTimeBase.den) + ":pixel_aspect=" + std::to_string(sar.num) + "/" +
                       std::to_string(sar.den);
    AVFilterContext* deint = nullptr;
    // One picture per frame ("send_frame"), the field order as each frame
    // says, and only frames marked interlaced touched.
    bool ok = avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                           graph_) >= 0 &&
              avfilter_graph_create_filter(&deint, avfilter_get_by_name("bwdif"), "deinterlace",
                                           "mode=send_frame:parity=auto:deint=interlaced", nullptr, graph_) >= 0 &&
              avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                           graph_) >= 0 &&
              avfilter_link(source_, 0, deint, 0) >= 0 && avfilter_link(deint, 0, sink_, 0) >= 0 &&
              avfilter_graph_config(graph_, nullptr) >= 0;
    if (!ok) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        core::log::infof("media: interlaced %s pictures are shown as they are: the deinterlacer cannot take them",
                         name ? name : "unknown");
        // A half-built graph must go: push takes a non-null graph_ as ready for use.
        reset();
    }
    return ok;
}

void Deinterlacer::drain(std::vector<AVFrame*>& out) {
    while (graph_) {
        AVFrame* f = av_frame_alloc();
        if (!f) return;
        // A negative result is the normal way out: the filter wants another frame, or has given
        // its last.
        if (av_buffersink_get_frame(sink_, f) < 0) {
            av_frame_free(&f);
            return;
        }
        // The filter counts in fields (half the time base): back to ours.
        if (f->pts != AV_NOPTS_VALUE) f->pts = av_rescale_q(f->pts, av_buffersink_get_time_base(sink_), kTimeBase);
        // FfmpegCore reads this field before pts, so it needs the rescaled time too: 7200 at
        // 1/180000 becomes 3600.
        f->best_effort_timestamp = f->pts;
        out.push_back(f);
    }
}

void Deinterlacer::push(AVFrame* frame, std::vector<AVFrame*>& out) {
    if (!frame) {
        if (graph_ && av_buffersrc_add_frame(source_, nullptr) >= 0) drain(out);
        reset();
        return;
    }
    bool changed = frame->width != width_ || frame->height != height_ || frame->format != format_;
    // The inner call also frees the graph, so this frame then builds a new one or passes through.
    if (graph_ && changed) {
        // A new picture size or format: what is held comes out first.
        push(nullptr, out);
    }
    if (changed) refused_ = false;
    // A failed build sets refused_, so the attempt and its log line are not repeated for every
    // picture.
    if (!graph_ && frame->interlaced_frame && !refused_) refused_ = !build(frame);
    if (!graph_) {
        AVFrame* f = av_frame_alloc();
        if (!f) {
            av_frame_unref(frame);
            return;
        }
        av_frame_move_ref(f, frame);
        out.push_back(f);
        return;
    }
    // KEEP_REF leaves the caller's reference in place, so a rejected picture can still be handed
    // out; on success it is dropped below.
    if (av_buffersrc_add_frame_flags(source_, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        // Shown as it is rather than lost.
        AVFrame* f = av_frame_alloc();
        if (f) av_frame_move_ref(f, frame);
        // Earlier pictures go out before this one, to keep the order.
        drain(out);
        if (f) out.push_back(f);
        return;
    }
    av_frame_unref(frame);
    drain(out);
}

namespace testing {

// With luma 235 and 16, and an edge 4 pixels apart between fields on a 64-pixel line, across
// averages 219 * 4 / 64 = 13.7 and within 0, giving 13.7 / (0 + 1) = 13.7.
double combing(const AVFrame* frame) {
    if (!frame || frame->height < 4 || frame->width < 1) return 0;
    const uint8_t* y = frame->data[0];
    const int stride = frame->linesize[0];
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    // Samples deeper than 8 bits take two bytes, read low byte first.
    const int bytes = d && d->comp[0].depth > 8 ? 2 : 1;
    auto at = [&](int row, int x) -> int {
        const uint8_t* p = y + static_cast<ptrdiff_t>(row) * stride + static_cast<ptrdiff_t>(x) * bytes;
        return bytes == 2 ? (p[0] | (p[1] << 8)) : p[0];
    };
    double across = 0, within = 0;
    // Both sums stop two lines before the end, so they cover the same pixels and share one
    // divisor.
    for (int row = 0; row + 2 < frame->height; ++row)
        for (int x = 0; x < frame->width; ++x) {
            across += std::abs(at(row, x) - at(row + 1, x));
            within += std::abs(at(row, x) - at(row + 2, x));
        }
    // Per pixel, with one level added below: a flat picture is not combed.
    const double pixels = static_cast<double>(frame->height - 2) * frame->width;
    return (across / pixels) / (within / pixels + 1);
}

}  // namespace testing

}  // namespace media
