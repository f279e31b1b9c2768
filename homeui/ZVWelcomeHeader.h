#pragma once
// The carousel at the top of the home tab: paged pictures with a caption
// strip and one dot per page. The home tab fills and turns the pages.
#include <memory>
#include <string>

#include "foundation/ZVPageControl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class ZVWelcomeHeader : public ui::View {
public:
    static constexpr double kCaptionHeight = 30;
    static constexpr double kPageControlWidth = 100;

    using ui::View::View;
    std::string className() const override { return "ZVWelcomeHeader"; }
    void init() override;

    std::shared_ptr<ui::ScrollView> vScrollView() const { return vScrollView_; }
    std::shared_ptr<ui::Label> vWelcomText() const { return vWelcomText_; }
    std::shared_ptr<ZVPageControl> vPageControl() const { return vPageControl_; }
    std::shared_ptr<ui::View> captionStrip() const { return captionStrip_; }
    // One dot per page. The dots keep to the right end; when they need more
    // than the control's 100 points it grows to the left, so that the last
    // dot is not cut off at the picture's edge.
    void setNumberOfPages(int n);

private:
    std::shared_ptr<ui::ScrollView> vScrollView_;
    std::shared_ptr<ui::View> captionStrip_;
    std::shared_ptr<ui::Label> vWelcomText_;
    std::shared_ptr<ZVPageControl> vPageControl_;
};

// One page of the carousel; a control so that a tap reaches the home tab.
class ZVWelcomeCell : public ui::Control {
public:
    using ui::Control::Control;
    std::string className() const override { return "ZVWelcomeCell"; }
    void init() override;

    std::shared_ptr<ui::ImageView> vImageView() const { return vImageView_; }
    const std::string& imageUrl() const { return imageUrl_; }
    void setImageUrl(std::string url) { imageUrl_ = std::move(url); }
    int cellNumber() const { return cellNumber_; }
    void setCellNumber(int n) { cellNumber_ = n; }

private:
    std::shared_ptr<ui::ImageView> vImageView_;
    std::string imageUrl_;
    int cellNumber_ = 0;
};
