/*
 * Shows a still, highlighted or animated picture in a view and paints pictures with cairo. A
 * repeating timer on the main run loop advances a frame counter, and both measuring and drawing
 * ask for the current picture, so they agree on which one is shown. Drawing turns the content mode
 * into a target rectangle, then paints from a kept scaled copy where the target fits the device
 * pixels, or else scales during the paint. Resizable pictures take a separate path in nine parts.
 */
#include "platform/ui/ImageView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ui {

ImageView::ImageView(std::shared_ptr<Image> img) : image_(std::move(img)) {
    setUserInteractionEnabled(false);
    setBackgroundColor(Color::clear());
    if (image_) setFrame(Rect(0, 0, image_->width(), image_->height()));
}

ImageView::~ImageView() {
    // The run loop's timer repeats, so it is ended here instead of firing once more for a view
    // that is gone.
    if (timer_) timer_->invalidate();
}

std::shared_ptr<Image> ImageView::currentImage() const {
    // A running animation wins over the highlighted picture. The counter keeps growing, so the
    // remainder picks the picture: with 3 pictures, frame 4 shows index 1.
    if (timer_ && !animationImages_.empty()) return animationImages_[frame_ % animationImages_.size()];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

void ImageView::startAnimating() {
    // Starting while already running changes nothing; the animation does not jump back to its
    // first picture.
    if (animationImages_.empty() || timer_) return;
    // Without a duration the pictures run at 30 a second: 15 pictures take 0.5 s.
    double d = animationDuration > 0 ? animationDuration : animationImages_.size() / 30.0;
    double step = d / animationImages_.size();
    frame_ = 0;
    shown_ = 0;
    // The timer's callback holds the view weakly, so an animation does not keep its view alive.
    std::weak_ptr<View> weak = shared();
    timer_ = core::RunLoop::main().schedule(step, true, [weak](core::Timer& t) {
        auto v = std::static_pointer_cast<ImageView>(weak.lock());
        if (!v) {
            t.invalidate();
            return;
        }
        v->frame_++;
        // A round ends when the counter reaches a multiple of the picture count: 3 pictures with a
        // repeat count of 2 stop at frame 6. A count of zero or less runs until stopped.
        if (v->frame_ % v->animationImages_.size() == 0 && v->animationRepeatCount > 0 &&
            ++v->shown_ >= v->animationRepeatCount)
            v->stopAnimating();
    });
}

void ImageView::stopAnimating() {
    if (timer_) timer_->invalidate();
    // Clearing the pointer is what brings back the still picture and lets startAnimating run
    // again.
    timer_.reset();
}

Size ImageView::sizeThatFits(Size) const {
    auto img = currentImage();
    return img ? img->size() : Size{0, 0};
}

void ImageView::draw(void* cr, const Rect&) const {
    if (auto img = currentImage()) drawImage(cr, *img, bounds(), contentMode());
}

std::string ImageView::describe() const {
    auto img = currentImage();
    if (!img) return "image=none";
    return "image=" + (img->name().empty() ? std::string("unnamed") : img->name());
}

namespace {
// A part outside the clip paints nothing.
bool clippedAway(cairo_t* cr, const Rect& to) {
    // The extents come back in user space, the same space as `to`. They are a bounding box, so an
    // irregular clip may let through a part that paints nothing, which costs only time.
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return to.maxX() <= x1 || to.x() >= x2 || to.maxY() <= y1 || to.y() >= y2;
}

// The largest scaled copy kept for a picture, in pixels.
constexpr double kMaxScaledCopyPixels = 1024.0 * 1024.0;

std::shared_ptr<const Image> makeScaledCopy(cairo_surface_t* src, const Image& img, int w, int h) {
    auto copy = Image::blank(w, h, 1);
    cairo_surface_t* dst =
        cairo_image_surface_create_for_data(copy->mutableData(), CAIRO_FORMAT_ARGB32, w, h, copy->stride());
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(w) / img.pixelWidth(), static_cast<double>(h) / img.pixelHeight());
    cairo_set_source_surface(cr, src, 0, 0);
    // Padding repeats the edge pixels; otherwise the filter would blend transparency into the
    // border.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(dst);
    cairo_surface_destroy(dst);
    return copy;
}

// The whole picture into `to` where the target's pixels meet whole device
// pixels under an unrotated transform: then a copy scaled once to that pixel
// size paints the same pixels as scaling on each draw, at the cost of a blit.
bool paintScaledCopy(cairo_t* cr, cairo_surface_t* src, const Image& img, const Rect& to, double alpha) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Rotated, skewed or mirrored drawing is left to paintPart.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.yy <= 0) return false;
    const double x = m.xx * to.x() + m.x0, y = m.yy * to.y() + m.y0;
    const double w = m.xx * to.width(), h = m.yy * to.height();
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
    // At two device pixels a point, x = 10.5 lands on pixel 21 and passes; at one it is refused.
    // Sizes below one pixel would round to an empty copy.
    if (!whole(x) || !whole(y) || !whole(w) || !whole(h) || w < 1 || h < 1 || w * h > kMaxScaledCopyPixels)
        return false;
    const int pw = static_cast<int>(std::lround(w)), ph = static_cast<int>(std::lround(h));
    if (pw == img.pixelWidth() && ph == img.pixelHeight()) return false;
    auto copy = img.scaledCopy(pw, ph);
    if (!copy) {
        copy = makeScaledCopy(src, img, pw, ph);
        // The copy is kept without `alpha`, which is applied when painting, so one copy serves
        // every opacity.
        img.keepScaledCopy(copy);
    }
    cairo_surface_t* scaled = cairo_image_surface_create_for_data(const_cast<uint8_t*>(copy->data()),
                                                                  CAIRO_FORMAT_ARGB32, pw, ph, copy->stride());
    cairo_save(cr);
    // The position is already in device pixels, so the transform must not apply a second time. The
    // caller's clip still holds, and the restore brings the transform back.
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, std::round(x), std::round(y), pw, ph);
    cairo_clip(cr);
    cairo_set_source_surface(cr, scaled, std::round(x), std::round(y));
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(scaled);
    return true;
}

void paintPart(cairo_t* cr, cairo_surface_t* src, double scale, Rect from, Rect to, double alpha) {
    // Zero caps give empty strips, and a box narrower than its caps gives a negative middle; both
    // are skipped before the division below.
    if (from.width() <= 0 || from.height() <= 0 || to.width() <= 0 || to.height() <= 0) return;
    if (clippedAway(cr, to)) return;
    cairo_save(cr);
    // The padded source has no outer edge, so this clip is what confines the paint to the part.
    cairo_rectangle(cr, to.x(), to.y(), to.width(), to.height());
    cairo_clip(cr);
    cairo_translate(cr, to.x(), to.y());
    cairo_scale(cr, to.width() / from.width(), to.height() / from.height());
    cairo_translate(cr, -from.x(), -from.y());
    // `from` is in points but the surface is in pixels: a 100-pixel row at scale 2 spans 50
    // points.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}
}  // namespace

void drawImage(void* crv, const Image& img, const Rect& box, ContentMode mode, double alpha) {
    if (img.pixelWidth() == 0 || img.pixelHeight() == 0 || box.isEmpty()) return;
    auto* cr = static_cast<cairo_t*>(crv);
    // The surface borrows the picture's pixels, so it is destroyed on both ways out, while `img`
    // still exists.
    cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<uint8_t*>(img.data()), CAIRO_FORMAT_ARGB32,
                                                               img.pixelWidth(), img.pixelHeight(), img.stride());
    double w = img.width(), h = img.height();
    Rect whole(0, 0, w, h);
    if (img.isResizable()) {
        // Nine parts: the caps keep their size, the middle stretches.
        EdgeInsets c = img.capInsets();
        // Four edges bound three columns. A picture 30 wide with caps of 10, drawn 100 wide, maps
        // 0, 10, 20, 30 to 0, 10, 90, 100: only the middle grows, from 10 to 80.
        double xs[4] = {0, c.left, w - c.right, w};
        double ys[4] = {0, c.top, h - c.bottom, h};
        double bx[4] = {box.x(), box.x() + c.left, box.maxX() - c.right, box.maxX()};
        double by[4] = {box.y(), box.y() + c.top, box.maxY() - c.bottom, box.maxY()};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                paintPart(cr, src, img.scale(), Rect(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]),
                          Rect(bx[i], by[j], bx[i + 1] - bx[i], by[j + 1] - by[j]), alpha);
        cairo_surface_destroy(src);
        return;
    }
    Rect to = box;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A 100×50 picture in a 200×200 box fits at factor 2 as 200×100 and fills at factor 4 as
        // 400×200. The overhang is not clipped to the box here.
        double s = mode == ContentMode::ScaleAspectFit ? std::min(box.width() / w, box.height() / h)
                                                       : std::max(box.width() / w, box.height() / h);
        to = Rect(box.midX() - w * s / 2, box.midY() - h * s / 2, w * s, h * s);
        break;
    }
    // The remaining modes keep the picture's own size: it starts centred, and each edge named by
    // the mode replaces one coordinate, so a corner replaces both.
    default: {
        double x = box.midX() - w / 2, y = box.midY() - h / 2;
        if (mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft) x = box.x();
        if (mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight)
            x = box.maxX() - w;
        if (mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight) y = box.y();
        if (mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight)
            y = box.maxY() - h;
        to = Rect(x, y, w, h);
    }
    }
    // The clip is tested first so that no scaled copy is made for a picture out of sight.
    if (to.width() > 0 && to.height() > 0 && !clippedAway(cr, to) && !paintScaledCopy(cr, src, img, to, alpha))
        paintPart(cr, src, img.scale(), whole, to, alpha);
    cairo_surface_destroy(src);
}

}  // namespace ui
