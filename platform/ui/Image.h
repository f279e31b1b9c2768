#pragma once
// A decoded raster image. Pixels are kept as premultiplied ARGB32 rows (the
// layout cairo draws from) so the renderer paints them without a copy.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied) alpha
    bool operator==(const Pixel&) const = default;
};

class Image {
public:
    // What a picture is decoded for, which sets its pixel cap: Full for a
    // picture shown whole (setting "images.maxPixels", 8192×8192), View for
    // one shown in a cell, a poster or a banner, which never fills more than
    // a screen (setting "images.maxViewPixels", 2048×2048).
    enum class Use { Full, View };

    // PNG, JPEG or GIF (first frame); nullptr when the bytes are no image.
    // A picture declaring more pixels than the cap of its use, in its header
    // or in any GIF frame, is refused before its pixels are decoded, and so is
    // a GIF frame declaring more pixels than its bytes can possibly hold.
    static std::shared_ptr<Image> fromData(std::string_view bytes, double scale = 1, Use use = Use::Full);
    static long long maxPixels(Use use);
    // Most bytes of a picture fetched from outside (setting "images.maxBytes", 8 MiB).
    static int64_t maxDataBytes();
    // A "@2x"/"@3x" suffix before the extension sets the scale.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // A blank (transparent) image of the given pixel size.
    static std::shared_ptr<Image> blank(int pixelWidth, int pixelHeight, double scale = 1);
    static std::shared_ptr<Image> solid(int pixelWidth, int pixelHeight, Pixel colour, double scale = 1);

    // Size in points (pixels / scale), as layout sees it.
    double width() const { return pixelWidth_ / scale_; }
    double height() const { return pixelHeight_ / scale_; }
    Size size() const { return {width(), height()}; }
    double scale() const { return scale_; }
    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }

    // Turned about its centre; the result is sized to hold the whole turned picture.
    std::shared_ptr<Image> rotated(double degrees) const;
    // Every visible pixel painted in `colour`, keeping each pixel's alpha.
    std::shared_ptr<Image> tinted(Pixel colour) const;
    // Stretchable form: the caps keep their size when drawn larger.
    std::shared_ptr<Image> resizable(EdgeInsets capInsets) const;
    const EdgeInsets& capInsets() const { return capInsets_; }
    bool isResizable() const { return resizable_; }

    std::string pngData() const;
    // Pixel at (x, y) in pixels; transparent outside the picture.
    Pixel pixel(int x, int y) const;
    void setPixel(int x, int y, Pixel p);

    // Premultiplied ARGB32, `stride()` bytes a row.
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* mutableData() {
        if (hasScaledCopies_) dropScaledCopies();
        return pixels_.data();
    }
    int stride() const { return pixelWidth_ * 4; }

    // The renderer's copies of this picture scaled to the pixel sizes it was
    // last drawn at (a few), so a picture is scaled once per size instead of
    // on every draw. Changing the pixels drops them. nullptr: none that size.
    std::shared_ptr<const Image> scaledCopy(int pixelWidth, int pixelHeight) const;
    void keepScaledCopy(std::shared_ptr<const Image> copy) const;

    // Name under which the theme found it (for test dumps); may be empty.
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    Image(int pixelWidth, int pixelHeight, double scale);

private:
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1;
    std::vector<uint8_t> pixels_;
    EdgeInsets capInsets_;
    bool resizable_ = false;
    std::string name_;
    // Shared by copies of the image until either changes; replaced, never
    // changed in place, under one lock of all images.
    struct ScaledCopies;
    void dropScaledCopies();
    mutable std::shared_ptr<const ScaledCopies> scaledCopies_;
    mutable bool hasScaledCopies_ = false;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace ui
