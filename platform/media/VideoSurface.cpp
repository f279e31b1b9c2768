/*
 * Keeps the newest decoded picture and delivers it by two routes. present() stores a frame under
 * the surface's mutex, raises the serial and then runs the hook, which posts a wake to the main
 * loop. currentVideoFrame() lends out YUV planes, converting them when they can't be passed on as
 * they are, while draw() gets a BGRA image from image() and paints it with cairo. A separate probe
 * logs frames together with a number read from their top rows.
 */
#include "platform/media/VideoSurface.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <cairo.h>

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/ui/Image.h"

namespace media {

std::shared_ptr<Picture> Picture::ref(const AVFrame* frame) {
    if (!frame) return nullptr;
    AVFrame* copy = av_frame_alloc();
    if (!copy) return nullptr;
    // On failure the empty frame from av_frame_alloc() is still ours, so it has to be freed before
    // leaving.
    if (av_frame_ref(copy, frame) < 0) {
        av_frame_free(&copy);
        return nullptr;
    }
    // The constructor is private, which rules out std::make_shared. From here the Picture owns the
    // frame, and its destructor drops the reference.
    return std::shared_ptr<Picture>(new Picture(copy));
}

Picture::~Picture() { av_frame_free(&frame_); }
int Picture::width() const { return frame_->width; }
int Picture::height() const { return frame_->height; }

void VideoSurface::present(const VideoFrame& frame) {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        latest_ = frame;
        has_ = true;
        ++serial_;
        // Copied under the lock but run after it is released: the mutex isn't recursive, so a hook
        // that calls serial() or latest() from inside the lock would deadlock. The copy also
        // survives a setPresentHook() on another thread.
        hook = hook_;
    }
    if (hook) hook();
}

void VideoSurface::clear() {
    std::function<void()> hook;
    {
        std::lock_guard lock(mutex_);
        // Drops the surface's hold on the picture; its memory stays until other owners, such as a
        // view's held_, let go too.
        latest_ = {};
        has_ = false;
        ++serial_;
        hook = hook_;
    }
    if (hook) hook();
}

uint64_t VideoSurface::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

// Replaces any earlier hook, and an empty function turns the calls off. A present() that has
// already copied the old hook may still run it after this returns.
void VideoSurface::setPresentHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

bool VideoSurface::hasFrame() const {
    std::lock_guard lock(mutex_);
    return has_;
}

VideoFrame VideoSurface::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

VideoSurface::~VideoSurface() { sws_freeContext(sws_); }

std::shared_ptr<ui::Image> VideoSurface::image() const {
    // Held through the whole conversion, because the cached scaler and latest_ are both shared; a
    // present() on another thread waits until it is done.
    std::lock_guard lock(mutex_);
    if (!has_ || !latest_.picture) return nullptr;
    const AVFrame* f = latest_.picture->frame();
    if (f->width <= 0 || f->height <= 0) return nullptr;
    // A scaler is tied to its source size and format, so a change in any of them needs a new one.
    // After a failed creation sws_ is null, and the next call tries again.
    if (!sws_ || swsW_ != f->width || swsH_ != f->height || swsFormat_ != f->format) {
        sws_freeContext(sws_);
        // Little-endian BGRA is cairo's ARGB32; video is opaque, so premultiplied
        // and straight alpha agree.
        sws_ = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                              AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        swsW_ = f->width;
        swsH_ = f->height;
        swsFormat_ = f->format;
        if (!sws_) return nullptr;
    }
    auto img = std::make_shared<ui::Image>(f->width, f->height, 1.0);
    // BGRA is packed into a single plane, so only the first pointer and stride are used.
    uint8_t* dst[4] = {img->mutableData(), nullptr, nullptr, nullptr};
    int dstStride[4] = {img->stride(), 0, 0, 0};
    sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dstStride);
    return img;
}

ui::Rect destRect(ui::Size video, ui::Rect bounds, ScalingMode mode) {
    if (video.width <= 0 || video.height <= 0 || bounds.size.width <= 0 || bounds.size.height <= 0) return bounds;
    double sx = bounds.size.width / video.width;
    double sy = bounds.size.height / video.height;
    // The smaller factor keeps both sides inside, the larger leaves no gap. For a 200x100 video in
    // 100x100 bounds sx is 0.5 and sy is 1: Fit gives 100x50 placed 25 down, Fill gives 200x100
    // starting 50 left of the bounds.
    double s = mode == ScalingMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
    double w = video.width * s;
    double h = video.height * s;
    return {{bounds.origin.x + (bounds.size.width - w) / 2, bounds.origin.y + (bounds.size.height - h) / 2}, {w, h}};
}

VideoSurfaceView::~VideoSurfaceView() {
    av_frame_free(&converted_);
    sws_freeContext(sws_);
}

void VideoSurfaceView::setSurface(std::shared_ptr<VideoSurface> s) {
    surface_ = std::move(s);
    if (!surface_) return;
    // Pictures arrive on the presenting thread; the display is told on the
    // main thread. A wake the run loop drops unrun (a reset) frees the next one.
    std::weak_ptr<Wake> weak = wake_;
    surface_->setPresentHook([weak] {
        auto wake = weak.lock();
        // exchange() returns the old value, so of several pictures in a row only the first sees
        // false and posts; the others rely on the wake already queued.
        if (!wake || wake->pending.exchange(true)) return;
        struct Release {
            explicit Release(std::shared_ptr<Wake> w) : wake(std::move(w)) {}
            Release(const Release&) = delete;
            Release& operator=(const Release&) = delete;
            ~Release() { wake->pending = false; }
            std::shared_ptr<Wake> wake;
        };
        // Shared so that copies of the posted closure clear the flag only when the last one is
        // destroyed, whether or not it ran.
        auto release = std::make_shared<Release>(wake);
        core::RunLoop::main().post([release] {
            // Cleared before the display is told, so a picture presented during that call can
            // queue a wake of its own.
            release->wake->pending = false;
            ui::VideoFrameSource::notePictureChange();
        });
    });
    ui::noteDisplayChange();
}

bool VideoSurfaceView::currentVideoFrame(ui::VideoFrameRef& out) {
    if (!surface_) return false;
    // Read before latest(): a present() between the two pairs a newer picture with the older
    // serial, and the next call then sees a new serial and takes it again. In the other order an
    // old picture would carry the new serial and stay.
    uint64_t serial = surface_->serial();
    VideoFrame latest = surface_->latest();
    // The planes in `out` are bare pointers into this picture, so it must stay referenced after
    // the return.
    held_ = latest.picture;
    if (!held_) return false;
    const AVFrame* f = held_->frame();
    if (f->width <= 0 || f->height <= 0 || !f->data[0]) return false;
    out.width = f->width;
    out.height = f->height;
    out.serial = serial;
    // Positive strides are required as well: FFmpeg allows negative ones for pictures stored
    // bottom-up, and those take the conversion below.
    if ((f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P) && f->data[1] && f->data[2] &&
        f->linesize[0] > 0 && f->linesize[1] > 0 && f->linesize[2] > 0) {
        for (int i = 0; i < 3; ++i) {
            out.planes[i] = f->data[i];
            out.pitches[i] = f->linesize[i];
        }
        return true;
    }
    // Any other layout goes through one conversion per picture into our own frame.
    if (!converted_ || converted_->width != f->width || converted_->height != f->height) {
        av_frame_free(&converted_);
        converted_ = av_frame_alloc();
        if (!converted_) return false;
        converted_->format = AV_PIX_FMT_YUV420P;
        converted_->width = f->width;
        converted_->height = f->height;
        // Format, width and height must be set before this call, which sizes the planes from them.
        // On failure the frame is freed and nulled, so the next call starts over.
        if (av_frame_get_buffer(converted_, 0) < 0) {
            av_frame_free(&converted_);
            return false;
        }
        convertedSerial_ = 0;
    }
    // Repeated calls for the same serial reuse the planes converted earlier.
    if (convertedSerial_ != serial) {
        if (!sws_ || swsW_ != f->width || swsH_ != f->height || swsFormat_ != f->format) {
            sws_freeContext(sws_);
            sws_ = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
            swsW_ = f->width;
            swsH_ = f->height;
            swsFormat_ = f->format;
        }
        if (!sws_) return false;
        sws_scale(sws_, f->data, f->linesize, 0, f->height, converted_->data, converted_->linesize);
        convertedSerial_ = serial;
    }
    for (int i = 0; i < 3; ++i) {
        out.planes[i] = converted_->data[i];
        out.pitches[i] = converted_->linesize[i];
    }
    return true;
}

// The black fill supplies the bars for Fit, and the clip cuts off what Fill pushes past the
// bounds.
void VideoSurfaceView::draw(void* cairoContext, const ui::Rect&) const {
    auto* cr = static_cast<cairo_t*>(cairoContext);
    ui::Rect b = bounds();
    cairo_save(cr);
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    auto img = surface_ ? surface_->image() : nullptr;
    if (img) {
        ui::Rect r =
            destRect({static_cast<double>(img->pixelWidth()), static_cast<double>(img->pixelHeight())}, b, mode_);
        // cairo uses the image's pixels in place, so `img` must outlive the surface. The context
        // keeps its own reference to it as the source until cairo_restore(), which runs while
        // `img` is still in scope.
        cairo_surface_t* s = cairo_image_surface_create_for_data(img->mutableData(), CAIRO_FORMAT_ARGB32,
                                                                 img->pixelWidth(), img->pixelHeight(), img->stride());
        // Translate before scaling, since r.origin is in view units and would otherwise be scaled
        // too.
        cairo_translate(cr, r.origin.x, r.origin.y);
        cairo_scale(cr, r.size.width / img->pixelWidth(), r.size.height / img->pixelHeight());
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_destroy(s);
    }
    cairo_restore(cr);
}

void ProbeVideoSink::record(const VideoFrame& frame, double clock) {
    Record r{frame.pts, frame.position, frame.width, frame.height, clock, -1};
    // Read before locking, so the mutex covers only the append. The counter stays -1 without a
    // picture.
    if (frame.picture) r.counter = testing::readFrameCounter(frame.picture->frame());
    std::lock_guard lock(mutex_);
    records_.push_back(r);
}

std::vector<ProbeVideoSink::Record> ProbeVideoSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

size_t ProbeVideoSink::count() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

ProbeVideoSink::Record ProbeVideoSink::last() const {
    std::lock_guard lock(mutex_);
    return records_.empty() ? Record{} : records_.back();
}

void ProbeVideoSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

namespace testing {

namespace {
constexpr int kBits = 16;
constexpr int kBlock = 10;
constexpr int kRow = 6;  // the middle of the 12 strip rows
}  // namespace

// Samples one luma byte per block, the leftmost block being bit 0. White blocks 0 and 2, read at x
// = 5 and 25, give 1 + 4 = 5. The result is 0 to 65535, so -1 can't be mistaken for a reading;
// frames under 160x12 and other formats return it.
int readFrameCounter(const AVFrame* f) {
    if (!f || !f->data[0] || f->width < kBits * kBlock || f->height < 12) return -1;
    // Planar YUV formats keep luma in plane 0 at one byte a pixel.
    if (f->format != AV_PIX_FMT_YUV420P && f->format != AV_PIX_FMT_YUVJ420P && f->format != AV_PIX_FMT_YUV422P &&
        f->format != AV_PIX_FMT_YUV444P && f->format != AV_PIX_FMT_NV12)
        return -1;
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        int x = bit * kBlock + kBlock / 2;
        uint8_t y = f->data[0][kRow * f->linesize[0] + x];
        if (y >= 128) value |= 1 << bit;
    }
    return value;
}

int readFrameCounter(const ui::Image& img, int x0, int y0, double scale) {
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Scaled before truncating: bit 1 at scale 2 is read at x0 + 30, y0 + 12. A sample past
        // the right or bottom edge gives up the whole reading.
        int x = x0 + static_cast<int>((bit * kBlock + kBlock / 2) * scale);
        int y = y0 + static_cast<int>(kRow * scale);
        if (x >= img.pixelWidth() || y >= img.pixelHeight()) return -1;
        ui::Pixel p = img.pixel(x, y);
        // The weights add up to 1000, so white (255, 255, 255) comes out as 255 and the threshold
        // of 128 matches the frame version.
        int luma = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
        if (luma >= 128) value |= 1 << bit;
    }
    return value;
}

}  // namespace testing
}  // namespace media
