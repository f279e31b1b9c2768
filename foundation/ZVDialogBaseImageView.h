#pragma once
// The base of the popup dialogs: a rounded background, a title line, a
// content area and the confirm/cancel row along the bottom. Subclasses set
// their own height and title after the base has built itself, and override
// the two button handlers; the base forwards them to its delegate.
#include <memory>

#include "foundation/ZVImageViewConfirmCancel.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVDialogBaseImageView;

class ZVDialogBaseImageViewDelegate {
public:
    virtual ~ZVDialogBaseImageViewDelegate() = default;
    virtual void dialogBaseImageView_onHitConfirmButton(ZVDialogBaseImageView& /*dialog*/, ui::Control* /*sender*/) {}
    virtual void dialogBaseImageView_onHitCancelButton(ZVDialogBaseImageView& /*dialog*/, ui::Control* /*sender*/) {}
};

class ZVDialogBaseImageView : public ui::ImageView {
public:
    static constexpr double kWidth = 305;
    static constexpr double kInitialHeight = 100;
    static constexpr double kTitleTop = 10;
    static constexpr double kTitleHeight = 30;
    static constexpr double kContentGap = 10;

    // Whatever frame it is given, it starts at (0, 0, 305, 100).
    using ImageView::ImageView;
    void init() override;
    std::string className() const override { return "ZVDialogBaseImageView"; }

    virtual void onHitConfirmButton(ui::Control* sender);
    virtual void onHitCancelButton(ui::Control* sender);

    std::shared_ptr<ui::ImageView> imgvBg;
    std::shared_ptr<ui::Label> labTitle;
    std::shared_ptr<ZVImageViewConfirmCancel> imgvConfirmCancel;
    std::shared_ptr<ui::ImageView> imgvContentBase;
    std::weak_ptr<ZVDialogBaseImageViewDelegate> delegateDialogBase;

protected:
    // Keeps the button row on the bottom and the content area between it and the title.
    void boundsSizeChanged(ui::Size oldSize) override;
    void placeAreas();
};
