/*
 * Turns views into pixels: the public render and write calls lay out the tree, gather the root
 * views and hand them to renderViews, which picks or makes the image and walks each tree with
 * drawView. drawView recurses from back to front, moving the cairo context into each view's own
 * space and undoing that before it returns. A picture passed in for reuse may be drawn again only
 * in a band of rows, and a mark on the context lets drawView skip views outside that band.
 * ImageContext uses the same colour code for free drawing into an image of its own. Layout has to
 * run before drawing, since drawing reads frames as they stand.
 */
#include "platform/ui/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/DesktopVideo.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Marks a cairo context that draws a part of a reused picture.
const cairo_user_data_key_t partialKey{};

void roundedPath(cairo_t* cr, const Rect& r, double radius, unsigned corners) {
    // The radius is held to half the shorter side so that opposite arcs cannot overlap: a 100 x 20
    // rect asked for 30 gets 10. A negative radius becomes 0.
    radius = std::max(0.0, std::min({radius, r.width() / 2, r.height() / 2}));
    auto rad = [&](unsigned c) { return (corners & c) ? radius : 0.0; };
    // Starts afresh, so that no line is drawn from a point left by earlier path calls to the first
    // arc.
    cairo_new_sub_path(cr);
    double tr = rad(CornerTopRight), br = rad(CornerBottomRight), bl = rad(CornerBottomLeft), tl = rad(CornerTopLeft);
    // Clockwise from the top right, with y growing downwards, so -M_PI / 2 points up. Cairo joins
    // each arc to the next with a straight side, and an arc of radius 0 is just the corner point,
    // which leaves that corner square.
    cairo_arc(cr, r.maxX() - tr, r.minY() + tr, tr, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - br, r.maxY() - br, br, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + bl, r.maxY() - bl, bl, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + tl, r.minY() + tl, tl, M_PI, 1.5 * M_PI);
    cairo_close_path(cr);
}

// Fills the current path and uses it up, so a caller that also wants to clip or stroke must build
// the path again. With a pattern the tile is painted as it is, and the colour's r, g, b and a play
// no part.
void paintColor(cairo_t* cr, const Color& c) {
    if (c.pattern) {
        const Image& img = *c.pattern;
        // The surface reads the image's own memory without a copy, so the image has to live
        // through the fill. Cairo takes a non-const pointer, but a source is only read.
        cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<uint8_t*>(img.data()), CAIRO_FORMAT_ARGB32,
                                                                 img.pixelWidth(), img.pixelHeight(), img.stride());
        cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        // A pattern matrix maps from user space to the tile, not the other way round. At scale 2
        // one point steps two tile pixels, so a tile 20 pixels wide repeats every 10 points.
        cairo_matrix_init_scale(&m, img.scale(), img.scale());
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(s);
        return;
    }
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_fill(cr);
}

// Three box passes approximate a gaussian; enough for a backdrop.
void blurRegion(cairo_surface_t* target, int x0, int y0, int x1, int y1, int radius) {
    // Drawing that cairo still holds back must reach memory before the bytes are read directly;
    // the mark_dirty at the end tells cairo that they changed behind its back.
    cairo_surface_flush(target);
    int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    x0 = std::clamp(x0, 0, w);
    x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h);
    y1 = std::clamp(y1, 0, h);
    // A region clamped to nothing, or only one pixel wide or high, is left as it is, as is a
    // radius of 0.
    if (x1 - x0 < 2 || y1 - y0 < 2 || radius < 1) return;
    unsigned char* data = cairo_image_surface_get_data(target);
    int stride = cairo_image_surface_get_stride(target);
    int rw = x1 - x0, rh = y1 - y0;
    // Each pass keeps a running sum over the window (edge pixels repeated), so
    // a full-window backdrop costs the same at any radius: a window of the
    // phone at scale 2 under a dialog redraws in a frame, not in seconds.
    const int n = 2 * radius + 1;
    // One scratch line serves both directions, so it is sized for the longer. Blurring reads from
    // this copy because the results overwrite the source pixels, which the window still needs
    // after it has moved past them.
    std::vector<unsigned char> line(static_cast<size_t>(std::max(rw, rh)) * 4);
    // Blurs `count` pixels that lie `step` bytes apart: 4 for a row, the stride for a column. All
    // four channels get the same treatment, so premultiplied colour never rises above its alpha.
    auto blurLine = [&](unsigned char* first, ptrdiff_t step, int count) {
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) line[static_cast<size_t>(i) * 4 + c] = first[i * step + c];
        auto at = [&](int i, int c) {
            return static_cast<int>(line[static_cast<size_t>(std::clamp(i, 0, count - 1)) * 4 + c]);
        };
        int sum[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int k = -radius; k <= radius; ++k) sum[c] += at(k, c);
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 4; ++c) {
                // With radius 1 and values 10, 20, 30 the first sum is 10 + 10 + 20 = 40, giving
                // 13. Adding 30 and dropping 10 makes 60, giving 20, and the same step again makes
                // 80, giving 26.
                first[i * step + c] = static_cast<unsigned char>(sum[c] / n);
                sum[c] += at(i + radius + 1, c) - at(i - radius, c);
            }
    };
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < rh; ++y) blurLine(data + static_cast<size_t>(y0 + y) * stride + x0 * 4, 4, rw);
        for (int x = 0; x < rw; ++x) blurLine(data + static_cast<size_t>(y0) * stride + (x0 + x) * 4, stride, rh);
    }
    cairo_surface_mark_dirty(target);
}

// The frame and alpha a view is drawn with: the model's, or with animations
// in flight where the view is at `*now`.
PresentationValues shownValues(const View& v, const double* now) {
    return now ? v.presentationAt(*now) : PresentationValues{v.center(), v.bounds().size, v.alpha()};
}

// Whether nothing `v` draws (itself, its shadow and, when it clips, what it
// holds) can fall inside the part of the picture being drawn. Only pictures
// drawn in part ask: a whole picture draws every view as before.
bool outsideClip(cairo_t* cr, const View& v, const Rect& b) {
    if (!cairo_get_user_data(cr, &partialKey)) return false;
    // Subviews of a view that does not clip may lie anywhere, so its own bounds prove nothing
    // about them.
    if (!v.clipsToBounds() && !v.subviews().empty()) return false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Cairo reports the clip in the current user space, which is why this is called once the
    // context is in the view's space. For a rotated view it is the box around the clip, which can
    // only cause a view to be drawn needlessly, not skipped wrongly.
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    Rect clip(x0, y0, x1 - x0, y1 - y0);
    Rect local(0, 0, b.width(), b.height());
    if (local.intersects(clip)) return false;
    return !(v.shadowOpacity > 0 && local.offsetBy(v.shadowOffset.width, v.shadowOffset.height).intersects(clip));
}

// Draws `v` and then everything in it, with `cr` in the superview's bounds coordinates on entry.
// The context's state is put back on each way out, so siblings do not inherit transforms or clips.
// A null `now` means the model's values.
void drawView(cairo_t* cr, View& v, const double* now) {
    const PresentationValues shown = shownValues(v, now);
    const double alpha = shown.alpha;
    // Leaves out the whole subtree, since subviews are reached only through their superview.
    if (v.isHidden() || alpha <= 0.001) return;
    cairo_save(cr);
    // Into the view's space: its centre, its transform, then its bounds origin.
    Rect b(v.bounds().origin, shown.size);
    // The transform works about the view's centre because the origin moves there first and back by
    // half the size afterwards. Untransformed, a 20 x 10 view centred on (50, 50) gets its corner
    // at (40, 45).
    cairo_translate(cr, shown.center.x, shown.center.y);
    AffineTransform t = v.transform();
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(cr, &m);
    cairo_translate(cr, -b.width() / 2, -b.height() / 2);
    if (outsideClip(cr, v, b)) {
        cairo_restore(cr);
        return;
    }
    bool group = alpha < 0.999;
    // A faded view is drawn at full strength into a group and faded once as a whole. Fading each
    // part by itself would let the background show through the subviews on top of it.
    if (group) cairo_push_group(cr);

    Rect local(0, 0, b.width(), b.height());
    if (VideoFrameSource::displayComposites() && dynamic_cast<VideoFrameSource*>(&v)) {
        // The display draws the picture beneath the tree; leave a window for it.
        cairo_rectangle(cr, 0, 0, local.width(), local.height());
        // CLEAR erases what lies behind the view in this target instead of blending with it. OVER
        // has to come back before the subviews, which would otherwise inherit CLEAR and erase as
        // well.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        // Loops over a copy of the list, so a change to the subviews while one is being drawn
        // cannot upset the loop.
        for (auto& sv : std::vector<ViewPtr>(v.subviews())) {
            cairo_save(cr);
            cairo_translate(cr, -b.x(), -b.y());
            drawView(cr, *sv, now);
            cairo_restore(cr);
        }
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        }
        cairo_restore(cr);
        return;
    }
    const auto& mask = v.cornerMask();
    bool rounded = v.cornerRadius() > 0;
    if (mask) {
        // This clip stays in force for all that follows, so it trims background, shadow, subviews
        // and border alike.
        roundedPath(cr, mask->rect, mask->radius, mask->corners);
        cairo_clip(cr);
    }
    if (auto* blur = dynamic_cast<BlurView*>(&v)) {
        double xs[2] = {0, local.width()}, ys[2] = {0, local.height()};
        double dx0 = 1e9, dy0 = 1e9, dx1 = -1e9, dy1 = -1e9;
        for (double x : xs)
            for (double y : ys) {
                // The blur works on whole pixels, so the view's four corners are taken to device
                // space and boxed. Under a rotation two corners would not be enough.
                double ux = x, uy = y;
                cairo_user_to_device(cr, &ux, &uy);
                dx0 = std::min(dx0, ux);
                dy0 = std::min(dy0, uy);
                dx1 = std::max(dx1, ux);
                dy1 = std::max(dy1, uy);
            }
        double sx = 1, sy = 0;
        // The length of a one point step in device space gives the pixels per point whatever the
        // rotation: a blurRadius of 8 at scale 2 blurs over 16 pixels.
        cairo_user_to_device_distance(cr, &sx, &sy);
        int radius = static_cast<int>(std::lround(blur->blurRadius * std::hypot(sx, sy)));
        cairo_surface_t* target = cairo_get_group_target(cr);
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
            double ox = 0, oy = 0;
            // The target may be a group surface that does not begin at the device origin; its
            // offset turns device coordinates into that surface's own pixel positions.
            cairo_surface_get_device_offset(target, &ox, &oy);
            blurRegion(target, static_cast<int>(dx0 + ox), static_cast<int>(dy0 + oy),
                       static_cast<int>(std::ceil(dx1 + ox)), static_cast<int>(std::ceil(dy1 + oy)), radius);
        }
        cairo_rectangle(cr, 0, 0, local.width(), local.height());
        paintColor(cr, blur->tint);
    }
    if (v.shadowOpacity > 0 && !v.clipsToBounds() && !v.backgroundColor().isClear()) {
        // The shadow is the view's shape moved by the offset, with hard edges. It comes before the
        // background, so that the view covers the part beneath it.
        Rect sh = local.offsetBy(v.shadowOffset.width, v.shadowOffset.height);
        if (rounded) roundedPath(cr, sh, v.cornerRadius(), CornerAll);
        else cairo_rectangle(cr, sh.x(), sh.y(), sh.width(), sh.height());
        // Opacity scales the colour's own alpha: 0.5 at a shadowOpacity of 0.5 paints at 0.25.
        paintColor(cr, v.shadowColor.withAlpha(v.shadowColor.a * std::clamp(v.shadowOpacity, 0.0, 1.0)));
    }
    if (!v.backgroundColor().isClear()) {
        if (rounded) roundedPath(cr, local, v.cornerRadius(), CornerAll);
        else cairo_rectangle(cr, 0, 0, local.width(), local.height());
        paintColor(cr, v.backgroundColor());
    }
    if (v.clipsToBounds()) {
        // The fill used up the earlier path, so it is built again here. The clip limits `draw` and
        // the subviews, and comes after the background, which fills the same shape anyway.
        if (rounded) roundedPath(cr, local, v.cornerRadius(), CornerAll);
        else cairo_rectangle(cr, 0, 0, local.width(), local.height());
        cairo_clip(cr);
    }
    // Contents and subviews live in bounds coordinates (scrolled by the bounds origin).
    cairo_save(cr);
    // With a bounds origin of y = 200, a subview at y = 300 appears 100 points below the view's
    // top.
    cairo_translate(cr, -b.x(), -b.y());
    v.draw(cr, b);
    for (auto& sv : std::vector<ViewPtr>(v.subviews())) drawView(cr, *sv, now);
    cairo_restore(cr);

    if (v.borderWidth() > 0 && !v.borderColor().isClear()) {
        double bw = v.borderWidth();
        // A stroke straddles its path, so the path is moved in by half the width: a border of 2
        // runs along 1 and covers 0 to 2. The radius shrinks by the same half to keep the outer
        // edge on the view's corner. Being drawn last, the border lies over the subviews.
        Rect inner(bw / 2, bw / 2, local.width() - bw, local.height() - bw);
        if (rounded) roundedPath(cr, inner, std::max(0.0, v.cornerRadius() - bw / 2), CornerAll);
        else cairo_rectangle(cr, inner.x(), inner.y(), inner.width(), inner.height());
        const Color& c = v.borderColor();
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        cairo_set_line_width(cr, bw);
        cairo_stroke(cr);
    }
    if (group) {
        // Popping also brings back the state from before the push, so clips set inside the group
        // no longer apply; they have already shaped its contents.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// Whether `v`, drawn first, paints every pixel of a `w` x `h` picture with an
// opaque colour before anything else is drawn, so that what the picture held
// before cannot show.
bool paintsEveryPixel(View& v, int w, int h, double scale, const double* now) {
    const PresentationValues shown = shownValues(v, now);
    if (v.isHidden() || shown.alpha < 0.999 || !v.transform().isIdentity() || v.cornerRadius() > 0 || v.cornerMask())
        return false;
    // A blur view uses what is beneath it, and a video view may leave a hole, so neither can stand
    // in for clearing.
    if (dynamic_cast<BlurView*>(&v) || dynamic_cast<VideoFrameSource*>(&v)) return false;
    const Color& c = v.backgroundColor();
    // A pattern tile can have transparent pixels, so it is not taken as opaque.
    if (c.pattern || c.a < 1) return false;
    Size b = shown.size;
    // The shown frame in pixels: a 100 x 200 view centred on (50, 100) at scale 2 spans 0 to 200
    // by 0 to 400, which covers a picture of just that size.
    double x0 = (shown.center.x - b.width / 2) * scale, y0 = (shown.center.y - b.height / 2) * scale;
    return x0 <= 0 && y0 <= 0 && x0 + b.width * scale >= w && y0 + b.height * scale >= h;
}

std::shared_ptr<Image> renderViews(const std::vector<View*>& views, Size size, double scale, bool asRoots,
                                   std::shared_ptr<Image> reuse, const RenderOptions& options) {
    // One clock reading for the whole picture; none when nothing is on its way.
    double clockNow = core::RunLoop::main().now();
    // Null makes every view use its model values, and also holds when no animation is running.
    const double* now = options.animationsInFlight && Animator::runningCount() > 0 ? &clockNow : nullptr;
    // Part pixels round up, and even an empty size gives a picture of 1 x 1.
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    std::shared_ptr<Image> img;
    // The pixel rows drawn again; all of them unless only a part is.
    int py0 = 0, py1 = h;
    bool partial = false;
    // A count of 1 means the caller gave up its own handle by moving it in. If anyone else still
    // held the picture, drawing here would change it under them, so a new one is made instead.
    if (reuse && reuse.use_count() == 1 && reuse->pixelWidth() == w && reuse->pixelHeight() == h &&
        reuse->scale() == scale) {
        img = std::move(reuse);
        if (options.only) {
            // Rounds outwards to whole rows: 10.3 to 20.2 points at scale 2 is 20.6 to 40.4
            // pixels, so rows 20 up to but not including 41 are drawn. The second clamp starts at
            // py0, so a part off the screen gives an empty band and not a negative one.
            py0 = std::clamp(static_cast<int>(std::floor(options.only->minY() * scale)), 0, h);
            py1 = std::clamp(static_cast<int>(std::ceil(options.only->maxY() * scale)), py0, h);
            partial = true;
        }
        // A display drawing over its last picture clears it only where an
        // opaque window will not paint over every pixel anyway.
        if (asRoots || views.empty() || !paintsEveryPixel(*views.front(), w, h, scale, now))
            std::memset(img->mutableData() + static_cast<size_t>(py0) * img->stride(), 0,
                        static_cast<size_t>(img->stride()) * (py1 - py0));
    } else {
        img = Image::blank(w, h, scale);
    }
    if (partial && py1 == py0) return img;
    // Rows drawn again get a surface of their own over the picture's memory,
    // moved up by whole pixels: everything is drawn exactly as in a whole
    // picture (a clip would composite text another way), and the surface's
    // edges keep the rest of the picture as it was.
    cairo_surface_t* s =
        cairo_image_surface_create_for_data(img->mutableData() + static_cast<size_t>(py0) * img->stride(),
                                            CAIRO_FORMAT_ARGB32, w, py1 - py0, img->stride());
    cairo_t* cr = cairo_create(s);
    if (partial) {
        // This comes before the scale, so the shift counts in pixels and the band stays on the
        // pixel grid.
        cairo_translate(cr, 0, -py0);
        // outsideClip only asks whether the value is non-null, so the key's own address serves. It
        // is static, hence no destroy callback.
        cairo_set_user_data(cr, &partialKey, const_cast<cairo_user_data_key_t*>(&partialKey), nullptr);
    }
    cairo_scale(cr, scale, scale);
    for (View* v : views) {
        cairo_save(cr);
        if (asRoots) {
            // The root sits at the origin whatever its frame says.
            Rect f = v->frame();
            // drawView places a view by its centre within the superview; taking off the frame's
            // origin puts its corner at (0, 0).
            cairo_translate(cr, -f.x(), -f.y());
        }
        drawView(cr, *v, now);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // The surface only borrows the image's memory, so pending drawing must land there before the
    // image is handed back.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    return img;
}

}  // namespace

namespace {
bool displayCompositesVideo = false;
// A static inside the function is built at its first use, so the hook can be set even while other
// globals are still being initialised.
std::function<void()>& pictureChangeHook() {
    static std::function<void()> hook;
    return hook;
}
}  // namespace

bool VideoFrameSource::displayComposites() { return displayCompositesVideo; }
void VideoFrameSource::setDisplayComposites(bool composites) { displayCompositesVideo = composites; }

void VideoFrameSource::notePictureChange() {
    // While the display composites video, drawView leaves a hole for it, so a new frame changes
    // nothing drawn here and the hook is told instead. Without compositing, or with no hook set,
    // it is reported as a display change.
    if (auto& hook = pictureChangeHook(); hook && displayCompositesVideo) hook();
    else noteDisplayChange();
}

void VideoFrameSource::setPictureChangeHook(std::function<void()> hook) { pictureChangeHook() = std::move(hook); }

ImageContext::ImageContext(Size size, bool opaque, double scale) {
    // A scale of zero or below counts as 1. The pixel size then rounds up: 10.2 points at scale 2
    // is 21 pixels.
    scale = scale > 0 ? scale : 1;
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
    img_ = opaque ? Image::solid(w, h, {0, 0, 0, 255}, scale) : Image::blank(w, h, scale);
    // Drawing goes straight into img_'s memory, so img_ has to keep that buffer for as long as the
    // surface exists.
    auto* s = cairo_image_surface_create_for_data(img_->mutableData(), CAIRO_FORMAT_ARGB32, w, h, img_->stride());
    auto* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    surface_ = s;
    cr_ = cr;
}

// The body runs before the members are destroyed, so the surface is let go while the pixels it
// points to still exist.
ImageContext::~ImageContext() {
    cairo_destroy(static_cast<cairo_t*>(cr_));
    cairo_surface_destroy(static_cast<cairo_surface_t*>(surface_));
}

void ImageContext::fillRect(const Rect& r, const Color& c) {
    auto* cr = static_cast<cairo_t*>(cr_);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    paintColor(cr, c);
}

void ImageContext::strokeRect(const Rect& r, const Color& c, double lineWidth) {
    auto* cr = static_cast<cairo_t*>(cr_);
    // The stroke is centred on the rect's edge, so a width of 2 spills 1 point outside. Only the
    // plain colour counts here; a pattern is not used.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_stroke(cr);
}

void ImageContext::drawImage(const Image& img, const Rect& r) { ui::drawImage(cr_, img, r, ContentMode::ScaleToFill); }

void ImageContext::drawText(const std::string& text, const Rect& r, const Font& font, const Color& c) {
    ui::drawText(cr_, text, font, c, r, TextAlignment::Left, LineBreakMode::WordWrap, 0);
}

std::shared_ptr<Image> ImageContext::image() const {
    // Pending drawing has to reach img_ before its bytes are copied.
    cairo_surface_flush(static_cast<cairo_surface_t*>(surface_));
    auto copy = std::make_shared<Image>(*img_);
    return copy;
}

std::shared_ptr<Image> Renderer::render(View& root, double scale) { return render(root, scale, RenderOptions{}); }

std::shared_ptr<Image> Renderer::render(View& root, double scale, const RenderOptions& options) {
    Application::shared().layoutAll();
    // The root is laid out on its own as well, since it need not belong to a window. No picture is
    // reused here, so `options.only` has no effect.
    root.layoutIfNeeded();
    return renderViews({&root}, root.frame().size, scale, true, nullptr, options);
}

std::shared_ptr<Image> Renderer::renderScreen(double scale) { return renderScreen(scale, nullptr); }

std::shared_ptr<Image> Renderer::renderScreen(double scale, std::shared_ptr<Image> reuse) {
    // The picture is moved at each step, not copied: one more handle would raise its count to 2
    // and renderViews would refuse to reuse it.
    return renderScreen(scale, std::move(reuse), RenderOptions{});
}

std::shared_ptr<Image> Renderer::renderScreen(double scale, std::shared_ptr<Image> reuse,
                                              const RenderOptions& options) {
    auto& app = Application::shared();
    app.layoutAll();
    auto windows = app.windows();
    std::vector<View*> views;
    // These are bare pointers; the local `windows` list stays in scope until the drawing is done.
    // Its order is the drawing order, and the first window is the one that may spare the clearing.
    for (auto& w : windows) views.push_back(w.get());
    return renderViews(views, app.screenBounds().size, scale, false, std::move(reuse), options);
}

bool Renderer::writePng(View& root, const std::string& path, double scale) {
    return core::files::writeFileAtomic(path, render(root, scale)->pngData());
}

bool Renderer::writeScreenPng(const std::string& path, double scale) {
    return writeScreenPng(path, scale, RenderOptions{});
}

bool Renderer::writeScreenPng(const std::string& path, double scale, const RenderOptions& options) {
    // With no picture to reuse the file always gets a whole screen, whatever `options.only` says.
    return core::files::writeFileAtomic(path, renderScreen(scale, nullptr, options)->pngData());
}

}  // namespace ui
