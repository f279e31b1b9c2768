#pragma once
// The button row at the foot of the popups: a confirm and a cancel button
// that the owning dialog wires and callers may retitle.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"

class ZVImageViewConfirmCancel : public ui::ImageView {
public:
    static constexpr double kHeight = 52;
    using ImageView::ImageView;
    void init() override;
    std::string className() const override { return "ZVImageViewConfirmCancel"; }
    void layoutSubviews() override;

    std::shared_ptr<ui::Button> btConfirm;
    std::shared_ptr<ui::Button> btCancel;
    // When above 0, the confirm button alone: it keeps its origin and takes
    // this width (a dialog without its second button).
    double confirmOnlyWidth = 0;
};
