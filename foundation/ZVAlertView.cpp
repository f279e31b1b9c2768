/*
 * Lays out a titled message dialog whose height follows its text, and passes button presses to a
 * weakly held delegate. Changing the message or its font measures the text again and resizes the
 * dialog.
 */
#include "foundation/ZVAlertView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Theme.h"

void ZVAlertView::init() {
    // Must run first: the title label and content base used below are expected to exist after it.
    ZVDialogBaseImageView::init();
    labTitle->setFont(ui::Font::boldSystemFont(18));
    labMessage = ui::create<ui::Label>(imgvContentBase->bounds().inset({0, kMessageInset, 0, kMessageInset}));
    labMessage->setNumberOfLines(0);
    labMessage->setLineBreakMode(ui::LineBreakMode::WordWrap);
    labMessage->setTextAlignment(ui::TextAlignment::Center);
    labMessage->setFont(ui::Font::systemFont(15));
    labMessage->setTextColor(ui::theme::color("color_popinput_txt"));
    labMessage->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    imgvContentBase->addSubview(labMessage);
    fitToMessage();
}

void ZVAlertView::fitToMessage() {
    double textWidth = kWidth - 2 * kMessageInset;
    // A height of 0 in the size and 0 lines leave the text unlimited; only the width constrains
    // it.
    double textHeight = labMessage->text().empty() ? 0
                                                   : ui::measureText(labMessage->text(), labMessage->font(),
                                                                     {textWidth, 0}, ui::LineBreakMode::WordWrap, 0)
                                                         .height;
    double fixed = kTitleTop + kTitleHeight + kContentGap + ZVImageViewConfirmCancel::kHeight;
    // kContentGap counts twice, once in fixed and once below the text. Rounding up avoids clipping
    // a fractional last line, and short texts stay at 170.
    double height = std::max(kMinimumHeight, std::ceil(fixed + textHeight + kContentGap));
    // Read before setFrame, which keeps the top-left corner and so shifts the centre when the
    // height changes.
    ui::Point c = center();
    ui::Rect f = frame();
    if (f.height() == height) return;
    setFrame({f.x(), f.y(), f.width(), height});
    // A shown dialog grows about its centre instead of down from its top.
    if (superview()) setCenter(c);
    // Taken from the content base's bounds after the resize, so the label matches the new height.
    labMessage->setFrame(imgvContentBase->bounds().inset({0, kMessageInset, 0, kMessageInset}));
}

void ZVAlertView::showNotifyTitle(const std::string& title, const std::string& message) {
    labTitle->setText(title);
    labMessage->setText(message);
    fitToMessage();
}

void ZVAlertView::setMessageAlignment(ui::TextAlignment alignment) { labMessage->setTextAlignment(alignment); }

void ZVAlertView::setMessageFont(const ui::Font& font) {
    labMessage->setFont(font);
    fitToMessage();
}

void ZVAlertView::onHitConfirmButton(ui::Control*) {
    // The lock keeps the delegate alive during the call; if it is unset or gone, the press has no
    // effect here.
    if (auto d = alertDelegate_.lock()) d->onHitConfirmBtn();
}

void ZVAlertView::onHitCancelButton(ui::Control*) {
    if (auto d = alertDelegate_.lock()) d->onHitCancelBtn();
}
