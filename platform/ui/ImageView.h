#pragma once
// Image views: an image (or its highlighted twin) fitted by the content mode;
// optionally cycling through animation images on the main clock.
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView() {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    explicit ImageView(Rect frame) : View(frame) {
        setUserInteractionEnabled(false);
        setBackgroundColor(Color::clear());
    }
    explicit ImageView(std::shared_ptr<Image> img);
    ~ImageView() override;
    std::string className() const override { return "ImageView"; }

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> img) {
        image_ = std::move(img);
        setNeedsDisplay();
    }
    std::shared_ptr<Image> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> img) { highlightedImage_ = std::move(img); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) {
        highlighted_ = h;
        setNeedsDisplay();
    }
    // The image on show now.
    std::shared_ptr<Image> currentImage() const;

    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> imgs) { animationImages_ = std::move(imgs); }
    double animationDuration = 0;  // 0 = 1/30 s a frame
    int animationRepeatCount = 0;  // 0 = forever
    void startAnimating();
    void stopAnimating();
    bool isAnimatingImages() const { return timer_ != nullptr; }

    Size sizeThatFits(Size) const override;
    void draw(void* cr, const Rect& rect) const override;
    std::string describe() const override;

private:
    std::shared_ptr<Image> image_, highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    core::TimerPtr timer_;
    size_t frame_ = 0;
    int shown_ = 0;
};

// Draws `img` into `box` with the content mode (a resizable image keeps its caps).
void drawImage(void* cr, const Image& img, const Rect& box, ContentMode mode, double alpha = 1);

}  // namespace ui
