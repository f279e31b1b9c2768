#include "platform/ui/Image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/core/Settings.h"

namespace ui {

namespace {

uint8_t premul(uint8_t c, uint8_t a) { return static_cast<uint8_t>((c * a + 127) / 255); }
uint8_t unpremul(uint8_t c, uint8_t a) {
    return a == 0 ? 0 : static_cast<uint8_t>(std::min(255, (c * 255 + a / 2) / a));
}

// Only the magic numbers of the formats we accept, so loaders for other
// formats installed on the machine never see outside bytes.
bool looksLikeImage(std::string_view b) {
    auto starts = [&](std::string_view m) { return b.size() >= m.size() && b.substr(0, m.size()) == m; };
    return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") || starts("GIF89a");
}

double scaleFromPath(const std::string& path) {
    auto slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = base.find_last_of('.');
    std::string stem = dot == std::string::npos ? base : base.substr(0, dot);
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) return 2;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) return 3;
    return 1;
}

cairo_surface_t* wrap(const Image& img) {
    return cairo_image_surface_create_for_data(const_cast<uint8_t*>(img.data()), CAIRO_FORMAT_ARGB32, img.pixelWidth(),
                                               img.pixelHeight(), img.stride());
}

}  // namespace

Image::Image(int pixelWidth, int pixelHeight, double scale)
    : pixelWidth_(std::max(0, pixelWidth)),
      pixelHeight_(std::max(0, pixelHeight)),
      scale_(scale > 0 ? scale : 1),
      pixels_(static_cast<size_t>(pixelWidth_) * pixelHeight_ * 4, 0) {}

std::shared_ptr<Image> Image::blank(int w, int h, double scale) { return std::make_shared<Image>(w, h, scale); }

std::shared_ptr<Image> Image::solid(int w, int h, Pixel c, double scale) {
    auto img = blank(w, h, scale);
    for (int y = 0; y < img->pixelHeight_; ++y)
        for (int x = 0; x < img->pixelWidth_; ++x) img->setPixel(x, y, c);
    return img;
}

namespace {

bool withinCap(long long width, long long height, long long cap) {
    return width > 0 && height > 0 && width <= cap / height;
}

// An LZW code of b bits stands for at most 2^b pixels, and codes are at most
// 12 bits: a frame's data can hold no more than 4096/12 pixels a bit.
constexpr long long kGifPixelsPerDataByte = 4096 * 8 / 12 + 1;
// What a frame may declare beyond its bytes: the start of any real picture.
constexpr long long kGifPixelsWithoutData = 4096;

// A GIF's frames carry sizes and offsets of their own, which the loader
// decodes at without asking, and its canvas grows to hold every frame where
// it is placed: each frame, and the canvas so far, must fit the cap too. A
// frame must also be plausible for its bytes: the loader allocates the
// declared size whether or not the data to fill it ever comes. Only the
// block structure is walked.
bool gifFramesWithinCap(std::string_view b, long long cap) {
    auto byte = [&](size_t at) { return static_cast<unsigned char>(b[at]); };
    auto little16 = [&](size_t at) { return static_cast<long long>(byte(at) | (byte(at + 1) << 8)); };
    auto tableSize = [](unsigned char flags) { return (flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : size_t{0}; };
    auto skipSubBlocks = [&](size_t& at) {
        while (at < b.size()) {
            size_t n = byte(at);
            at += 1 + n;
            if (n == 0) return true;
        }
        return false;
    };
    if (b.size() < 13) return true;
    long long canvasW = little16(6), canvasH = little16(8);
    size_t at = 13 + tableSize(byte(10));
    while (at < b.size()) {
        unsigned char kind = byte(at);
        if (kind == 0x21) {
            at += 2;
            if (!skipSubBlocks(at)) return true;
        } else if (kind == 0x2c) {
            if (at + 10 > b.size()) return true;
            long long width = little16(at + 5), height = little16(at + 7);
            if (!withinCap(width, height, cap)) return false;
            canvasW = std::max(canvasW, little16(at + 1) + width);
            canvasH = std::max(canvasH, little16(at + 3) + height);
            if (!withinCap(canvasW, canvasH, cap)) return false;
            at += 10 + tableSize(byte(at + 9)) + 1;
            long long dataBytes = 0;
            const size_t dataStart = at;
            const bool whole = skipSubBlocks(at);
            if (at > dataStart) dataBytes = static_cast<long long>(std::min(at, b.size()) - dataStart);
            if (width * height > dataBytes * kGifPixelsPerDataByte + kGifPixelsWithoutData) return false;
            if (!whole) return true;
        } else if (kind == 0x3b) {
            return true;
        } else {
            // The loader passes over bytes that start no block, so this walk does too.
            ++at;
        }
    }
    return true;
}

struct SizeCheck {
    long long cap = 0;
    bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, gint width, gint height, gpointer user) {
    auto* check = static_cast<SizeCheck*>(user);
    if (withinCap(width, height, check->cap)) return;
    check->refused = true;
    // A zero size is the loaders' signal to stop with an error instead of decoding.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

}  // namespace

// Files say how big they are; a picture beyond its use's need is refused as
// soon as its header is read, before the loader allocates its pixels.
long long Image::maxPixels(Use use) {
    const long long fallback = use == Use::Full ? 8192LL * 8192LL : 2048LL * 2048LL;
    long long cap = core::settings::integer(use == Use::Full ? "images.maxPixels" : "images.maxViewPixels", fallback);
    return cap > 0 ? cap : fallback;
}

std::shared_ptr<Image> Image::fromData(std::string_view bytes, double scale, Use use) {
    if (!looksLikeImage(bytes)) return nullptr;
    SizeCheck check;
    check.cap = maxPixels(use);
    if (bytes.substr(0, 3) == "GIF" && !gifFramesWithinCap(bytes, check.cap)) return nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    GError* err = nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &err);
    if (err) {
        g_error_free(err);
        err = nullptr;
    }
    bool closed = gdk_pixbuf_loader_close(loader, &err);
    if (err) {
        g_error_free(err);
        err = nullptr;
    }
    // A truncated file may still have produced a full-size buffer; only a
    // loader that never reached the pixels is a failure.
    GdkPixbuf* pb = check.refused ? nullptr : gdk_pixbuf_loader_get_pixbuf(loader);
    std::shared_ptr<Image> out;
    if (pb && (ok || closed)) {
        int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        int n = gdk_pixbuf_get_n_channels(pb), rs = gdk_pixbuf_get_rowstride(pb);
        bool alpha = gdk_pixbuf_get_has_alpha(pb);
        const guchar* src = gdk_pixbuf_read_pixels(pb);
        if (withinCap(w, h, check.cap) && src && n >= 3 && gdk_pixbuf_get_bits_per_sample(pb) == 8) {
            out = blank(w, h, scale);
            for (int y = 0; y < h; ++y) {
                const guchar* row = src + static_cast<size_t>(y) * rs;
                for (int x = 0; x < w; ++x) {
                    const guchar* p = row + x * n;
                    out->setPixel(x, y, {p[0], p[1], p[2], alpha ? p[3] : uint8_t(255)});
                }
            }
        }
    }
    g_object_unref(loader);
    return out;
}

int64_t Image::maxDataBytes() { return core::settings::integer("images.maxBytes", 8LL * 1024 * 1024); }

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    auto img = fromData(ss.str(), scaleFromPath(path));
    if (img) {
        auto slash = path.find_last_of('/');
        img->setName(slash == std::string::npos ? path : path.substr(slash + 1));
    }
    return img;
}

Pixel Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return {};
    uint32_t v;
    std::memcpy(&v, &pixels_[static_cast<size_t>(y) * stride() + x * 4], 4);
    uint8_t a = v >> 24, r = (v >> 16) & 0xff, g = (v >> 8) & 0xff, b = v & 0xff;
    return {unpremul(r, a), unpremul(g, a), unpremul(b, a), a};
}

struct Image::ScaledCopies {
    std::vector<std::shared_ptr<const Image>> copies;  // oldest first
};

namespace {
std::mutex& scaledCopiesMutex() {
    static std::mutex m;
    return m;
}
// Sizes kept per picture: a theme picture may be drawn at a few sizes.
constexpr size_t kScaledCopiesKept = 4;
}  // namespace

std::shared_ptr<const Image> Image::scaledCopy(int w, int h) const {
    std::lock_guard lock(scaledCopiesMutex());
    if (!scaledCopies_) return nullptr;
    for (const auto& copy : scaledCopies_->copies)
        if (copy->pixelWidth() == w && copy->pixelHeight() == h) return copy;
    return nullptr;
}

void Image::keepScaledCopy(std::shared_ptr<const Image> copy) const {
    if (!copy) return;
    std::lock_guard lock(scaledCopiesMutex());
    auto next = std::make_shared<ScaledCopies>(scaledCopies_ ? *scaledCopies_ : ScaledCopies{});
    next->copies.push_back(std::move(copy));
    if (next->copies.size() > kScaledCopiesKept) next->copies.erase(next->copies.begin());
    scaledCopies_ = std::move(next);
    hasScaledCopies_ = true;
}

void Image::dropScaledCopies() {
    std::lock_guard lock(scaledCopiesMutex());
    scaledCopies_.reset();
    hasScaledCopies_ = false;
}

void Image::setPixel(int x, int y, Pixel p) {
    if (x < 0 || y < 0 || x >= pixelWidth_ || y >= pixelHeight_) return;
    if (hasScaledCopies_) dropScaledCopies();
    uint32_t v = (uint32_t(p.a) << 24) | (uint32_t(premul(p.r, p.a)) << 16) | (uint32_t(premul(p.g, p.a)) << 8) |
                 premul(p.b, p.a);
    std::memcpy(&pixels_[static_cast<size_t>(y) * stride() + x * 4], &v, 4);
}

std::shared_ptr<Image> Image::rotated(double degrees) const {
    double rad = degrees * M_PI / 180.0;
    double c = std::fabs(std::cos(rad)), s = std::fabs(std::sin(rad));
    // Right angles come out exact, without a half-pixel of blur from rounding.
    int w = static_cast<int>(std::lround(pixelWidth_ * c + pixelHeight_ * s));
    int h = static_cast<int>(std::lround(pixelWidth_ * s + pixelHeight_ * c));
    auto out = blank(w, h, scale_);
    out->name_ = name_;
    if (w == 0 || h == 0 || pixelWidth_ == 0 || pixelHeight_ == 0) return out;
    cairo_surface_t* dst = wrap(*out);
    cairo_surface_t* src = wrap(*this);
    cairo_t* cr = cairo_create(dst);
    cairo_translate(cr, w / 2.0, h / 2.0);
    cairo_rotate(cr, rad);
    cairo_translate(cr, -pixelWidth_ / 2.0, -pixelHeight_ / 2.0);
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    cairo_surface_flush(dst);
    cairo_surface_destroy(dst);
    return out;
}

std::shared_ptr<Image> Image::tinted(Pixel colour) const {
    auto out = std::make_shared<Image>(*this);
    for (int y = 0; y < pixelHeight_; ++y)
        for (int x = 0; x < pixelWidth_; ++x) {
            Pixel p = pixel(x, y);
            if (p.a == 0) continue;
            out->setPixel(x, y, {colour.r, colour.g, colour.b, static_cast<uint8_t>(p.a * colour.a / 255)});
        }
    return out;
}

std::shared_ptr<Image> Image::resizable(EdgeInsets caps) const {
    auto out = std::make_shared<Image>(*this);
    out->capInsets_ = caps;
    out->resizable_ = true;
    return out;
}

namespace {
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::string Image::pngData() const {
    std::string out;
    if (pixelWidth_ == 0 || pixelHeight_ == 0) return out;
    cairo_surface_t* s = wrap(*this);
    cairo_surface_write_to_png_stream(s, appendPng, &out);
    cairo_surface_destroy(s);
    return out;
}

}  // namespace ui
