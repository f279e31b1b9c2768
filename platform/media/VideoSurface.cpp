#include "platform/media/VideoSurface.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#include <cairo.h>

#include <algorithm>

#include "platform/ui/Image.h"

namespace media {

std::shared_ptr<Picture> Picture::ref(const AVFrame* frame) {
    if (!frame) return nullptr;
    AVFrame* copy = av_frame_alloc();
    if (!copy) return nullptr;
    if (av_frame_ref(copy, frame) < 0) {
        av_frame_free(&copy);
        return nullptr;
    }
    return std::shared_ptr<Picture>(new Picture(copy));
}

Picture::~Picture() { av_frame_free(&frame_); }
int Picture::width() const { return frame_->width; }
int Picture::height() const { return frame_->height; }

void VideoSurface::present(const VideoFrame& frame) {
    std::lock_guard lock(mutex_);
    latest_ = frame;
    has_ = true;
}

void VideoSurface::clear() {
    std::lock_guard lock(mutex_);
    latest_ = {};
    has_ = false;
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
    std::lock_guard lock(mutex_);
    if (!has_ || !latest_.picture) return nullptr;
    const AVFrame* f = latest_.picture->frame();
    if (f->width <= 0 || f->height <= 0) return nullptr;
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
    uint8_t* dst[4] = {img->mutableData(), nullptr, nullptr, nullptr};
    int dstStride[4] = {img->stride(), 0, 0, 0};
    sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dstStride);
    return img;
}

ui::Rect destRect(ui::Size video, ui::Rect bounds, ScalingMode mode) {
    if (video.width <= 0 || video.height <= 0 || bounds.size.width <= 0 || bounds.size.height <= 0) return bounds;
    double sx = bounds.size.width / video.width;
    double sy = bounds.size.height / video.height;
    double s = mode == ScalingMode::Fit ? std::min(sx, sy) : std::max(sx, sy);
    double w = video.width * s;
    double h = video.height * s;
    return {{bounds.origin.x + (bounds.size.width - w) / 2, bounds.origin.y + (bounds.size.height - h) / 2}, {w, h}};
}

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
        ui::Rect r = destRect({static_cast<double>(img->pixelWidth()), static_cast<double>(img->pixelHeight())}, b, mode_);
        cairo_surface_t* s = cairo_image_surface_create_for_data(img->mutableData(), CAIRO_FORMAT_ARGB32,
                                                                 img->pixelWidth(), img->pixelHeight(), img->stride());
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
        int x = x0 + static_cast<int>((bit * kBlock + kBlock / 2) * scale);
        int y = y0 + static_cast<int>(kRow * scale);
        if (x >= img.pixelWidth() || y >= img.pixelHeight()) return -1;
        ui::Pixel p = img.pixel(x, y);
        int luma = (p.r * 299 + p.g * 587 + p.b * 114) / 1000;
        if (luma >= 128) value |= 1 << bit;
    }
    return value;
}

}  // namespace testing
}  // namespace media
