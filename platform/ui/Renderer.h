#pragma once
// Draws a view tree (or the whole screen) into an image with cairo and pango.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

// Blurs whatever was drawn beneath it (the blurred modal's backdrop).
class BlurView : public View {
public:
    using View::View;
    std::string className() const override { return "BlurView"; }
    double blurRadius = 8;
    Color tint = Color::white(1, 0.3);
};

// Raster drawing into a fresh image, e.g. a pattern tile made at set-up.
class ImageContext {
public:
    // `size` in points; the image has size × scale pixels.
    ImageContext(Size size, bool opaque, double scale);
    ~ImageContext();
    ImageContext(const ImageContext&) = delete;
    ImageContext& operator=(const ImageContext&) = delete;
    void fillRect(const Rect& r, const Color& c);
    void strokeRect(const Rect& r, const Color& c, double lineWidth);
    void drawImage(const Image& img, const Rect& r);
    void drawText(const std::string& text, const Rect& r, const Font& font, const Color& c);
    // The cairo_t*, in points, for anything else.
    void* cairo() const { return cr_; }
    // A copy of what is drawn so far.
    std::shared_ptr<Image> image() const;

private:
    std::shared_ptr<Image> img_;
    void* surface_ = nullptr;
    void* cr_ = nullptr;
};

struct RenderOptions {
    // Views that block animations move or fade are drawn where they are now
    // on the main run loop's clock rather than at their end values (a display
    // showing the motion); off, a picture shows every view as the model has it.
    bool animationsInFlight = false;
    // Drawn into a reused picture, only the rows of pixels this part of the
    // screen (in points) crosses are drawn again and the rest keeps what the
    // picture held; views wholly outside them are not drawn at all. A fresh
    // picture is drawn whole.
    std::optional<Rect> only;
};

class Renderer {
public:
    // The view and its subviews at the view's own size; `scale` pixels a point.
    static std::shared_ptr<Image> render(View& root, double scale = 1);
    // Every visible window, back to front, at the screen size.
    static std::shared_ptr<Image> renderScreen(double scale = 1);
    // The same, drawn into `reuse` when it has the screen's size and scale and
    // nothing else holds it: a display drawing every frame allocates nothing.
    static std::shared_ptr<Image> renderScreen(double scale, std::shared_ptr<Image> reuse);
    static bool writePng(View& root, const std::string& path, double scale = 1);
    static bool writeScreenPng(const std::string& path, double scale = 1);
    // The same with options.
    static std::shared_ptr<Image> render(View& root, double scale, const RenderOptions& options);
    static std::shared_ptr<Image> renderScreen(double scale, std::shared_ptr<Image> reuse,
                                               const RenderOptions& options);
    static bool writeScreenPng(const std::string& path, double scale, const RenderOptions& options);
};

}  // namespace ui
