/*
 * Builds the common layout of a popup dialog and keeps it fitted to the view's size. init creates
 * the parts, lets placeAreas position the content area and the button row, and ties both buttons
 * to the virtual handlers, so an override in a subclass receives the tap. Unless overridden, the
 * handlers log the tap and pass it to the delegate if that still exists. A later change of size
 * runs placeAreas again, which is how a subclass can set its height after init.
 */
#include "foundation/ZVDialogBaseImageView.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Theme.h"

void ZVDialogBaseImageView::init() {
    ImageView::init();
    setUserInteractionEnabled(true);
    setFrame({0, 0, kWidth, kInitialHeight});

    imgvBg = ui::create<ui::ImageView>(bounds());
    imgvBg->setBackgroundColor(ui::theme::color("bgcolor_8"));
    imgvBg->setCornerRadius(3);
    imgvBg->setClipsToBounds(true);
    imgvBg->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(imgvBg);

    labTitle = ui::create<ui::Label>(ui::Rect(0, kTitleTop, kWidth, kTitleHeight));
    labTitle->setTextAlignment(ui::TextAlignment::Center);
    labTitle->setBackgroundColor(ui::Color::clear());
    labTitle->setTextColor(ui::theme::color("color_poptitle_txt"));
    labTitle->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(labTitle);

    imgvContentBase = ui::create<ui::ImageView>();
    imgvContentBase->setUserInteractionEnabled(true);
    addSubview(imgvContentBase);

    imgvConfirmCancel = ui::create<ZVImageViewConfirmCancel>();
    addSubview(imgvConfirmCancel);
    placeAreas();

    // Weak: the buttons live inside this view.
    std::weak_ptr<ZVDialogBaseImageView> weak = std::static_pointer_cast<ZVDialogBaseImageView>(shared());
    imgvConfirmCancel->btConfirm->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto d = weak.lock()) d->onHitConfirmButton(&sender);
        },
        ui::TouchUpInside);
    imgvConfirmCancel->btCancel->addTarget(
        this,
        [weak](ui::Control& sender) {
            if (auto d = weak.lock()) d->onHitCancelButton(&sender);
        },
        ui::TouchUpInside);
}

void ZVDialogBaseImageView::placeAreas() {
    double w = bounds().width(), h = bounds().height();
    double barTop = h - ZVImageViewConfirmCancel::kHeight;
    imgvConfirmCancel->setFrame({0, barTop, w, ZVImageViewConfirmCancel::kHeight});
    // The title ends at 10 + 30 = 40, so the content starts at 50 and takes what is left above the
    // button row. In a dialog too short for that its height is held at 0 instead of going
    // negative.
    double top = labTitle->frame().maxY() + kContentGap;
    imgvContentBase->setFrame({0, top, w, std::max(0.0, barTop - top)});
}

void ZVDialogBaseImageView::boundsSizeChanged(ui::Size oldSize) {
    ImageView::boundsSizeChanged(oldSize);
    // init sets the frame before it creates the children, so a size change can arrive while this
    // pointer is still null. The button row is created last, so once it exists the title and
    // content area that placeAreas uses exist too.
    if (imgvConfirmCancel) placeAreas();
}

// An override that does not call this version leaves the delegate without word of the tap.
void ZVDialogBaseImageView::onHitConfirmButton(ui::Control* sender) {
    core::log::info("onHitConfirmButton_inDialogBase");
    if (auto d = delegateDialogBase.lock()) d->dialogBaseImageView_onHitConfirmButton(*this, sender);
}

void ZVDialogBaseImageView::onHitCancelButton(ui::Control* sender) {
    core::log::info("onHitCancelButton_inDialogBase");
    if (auto d = delegateDialogBase.lock()) d->dialogBaseImageView_onHitCancelButton(*this, sender);
}
