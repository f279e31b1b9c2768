/*
 * Shows a seek in one of two looks: an image with time, state text and progress bar, or an image
 * with only the cancel label. setCurrentImage and setCancelImage switch between them by showing
 * one group of views and hiding the other. The text and progress setters leave visibility alone,
 * so what they set during the cancel look appears when the normal one returns. init creates the
 * views the other methods use and must run first.
 */
#include "playerui/ZVFastForwardBackView.h"

#include <algorithm>

#include "playerui/ZVPlayerUiSupport.h"

using namespace zvplayerui;

namespace {

std::shared_ptr<ui::Label> whiteCentred(const ui::Rect& f, double size) {
    auto l = ui::create<ui::Label>(f);
    l->setBackgroundColor(ui::Color::clear());
    l->setTextColor(ui::Color::whiteColor());
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setFont(ui::Font::systemFont(size));
    return l;
}

}  // namespace

void ZVFastForwardBackView::init() {
    ui::View::init();
    // Kept in a member because the image setters choose their sizes by it later.
    pad_ = padIdiom();
    const double w = frame().width();
    setBackgroundColor(ui::Color::white(0, 0.7));
    setCornerRadius(5);
    setClipsToBounds(true);

    currentStateImgV = ui::create<ui::ImageView>(ui::Rect{0, 0, pad_ ? 68.0 : 37.0, pad_ ? 39.0 : 30.0});
    // The labels hang from the image's bottom edge, so it is centred before they are placed. On
    // the phone it is 30 high around 30 and ends at 45; the time label then covers 52 to 77 and
    // the state label starts at 77.
    currentStateImgV->setCenter({w / 2, pad_ ? 50.0 : 30.0});
    addSubview(currentStateImgV);
    const double iconBottom = currentStateImgV->frame().maxY();
    timeLabel = whiteCentred({0, iconBottom + (pad_ ? 10 : 7), w, pad_ ? 30.0 : 25.0}, pad_ ? 18 : 16);
    if (pad_) timeLabel->setText("0:58/5:14");
    addSubview(timeLabel);
    stateLabel = whiteCentred({0, timeLabel->frame().maxY(), w, 20}, 11);
    if (pad_) stateLabel->setText("慢速快退");
    addSubview(stateLabel);
    // Lies over the state label, starting at the same top edge. This works because the two are not
    // shown together.
    cancelLabel = whiteCentred({10, stateLabel->frame().minY(), w - 20, 30}, pad_ ? 15 : 12);
    cancelLabel->setBackgroundColor(ui::Color::rgba(0.5, 0, 0.5));
    cancelLabel->setCornerRadius(3);
    cancelLabel->setClipsToBounds(true);
    cancelLabel->setText(ui::localized("松开手指，取消进退"));
    cancelLabel->setHidden(true);
    addSubview(cancelLabel);
    progressBackGroundView = ui::create<ui::View>(ui::Rect{10, stateLabel->frame().maxY() + 10, w - 20, 2});
    progressBackGroundView->setBackgroundColor(ui::Color::gray());
    addSubview(progressBackGroundView);
    progressCurrentView = ui::create<ui::View>(ui::Rect{0, 0, 0, 2});
    progressCurrentView->setBackgroundColor(ui::Color::rgb255(253, 185, 1));
    progressBackGroundView->addSubview(progressCurrentView);
}

void ZVFastForwardBackView::setCurrentImage(const std::shared_ptr<ui::Image>& img) {
    // Without an image the whole switch is skipped and the overlay keeps its present look.
    if (!img) return;
    const double w = frame().width();
    auto f = currentStateImgV->frame();
    // Restores the height that setCancelImage may have changed. The centre is set afterwards,
    // because it places the frame by the size it has then.
    currentStateImgV->setFrame({f.x(), f.y(), f.width(), pad_ ? 39.0 : 30.0});
    currentStateImgV->setImage(img);
    currentStateImgV->setCenter({w / 2, pad_ ? 50.0 : 30.0});
    for (const auto& v :
         std::vector<std::shared_ptr<ui::View>>{timeLabel, stateLabel, progressBackGroundView, progressCurrentView}) {
        v->setHidden(false);
    }
    cancelLabel->setHidden(true);
}

void ZVFastForwardBackView::setCancelImage(const std::shared_ptr<ui::Image>& img) {
    if (!img) return;
    const double w = frame().width();
    auto f = currentStateImgV->frame();
    // The cancel image is 68 high on the tablet and a square of 33 on the phone, where its centre
    // also moves down from 30 to 35, so it covers 18.5 to 51.5.
    currentStateImgV->setFrame(pad_ ? ui::Rect{f.x(), f.y(), f.width(), 68} : ui::Rect{f.x(), f.y(), 33, 33});
    currentStateImgV->setImage(img);
    currentStateImgV->setCenter({w / 2, pad_ ? 50.0 : 35.0});
    for (const auto& v :
         std::vector<std::shared_ptr<ui::View>>{timeLabel, stateLabel, progressBackGroundView, progressCurrentView}) {
        v->setHidden(true);
    }
    cancelLabel->setHidden(false);
}

void ZVFastForwardBackView::setCurrentTimeLabel(const std::string& text) {
    // An empty text leaves the last one standing, here and in setCurrentStateLabel.
    if (!text.empty()) timeLabel->setText(text);
}

void ZVFastForwardBackView::setCurrentStateLabel(const std::string& text) {
    if (!text.empty()) stateLabel->setText(text);
}

void ZVFastForwardBackView::setCurrentProgressValue(double value) {
    const auto bar = progressBackGroundView->frame();
    // The value is a fraction of the bar: with a bar of 140, 0.25 gives a width of 35, while 1.7
    // fills the bar and -0.2 empties it.
    progressCurrentView->setFrame({0, 0, std::clamp(value, 0.0, 1.0) * bar.width(), bar.height()});
}

double ZVFastForwardBackView::getCurrentProgressValue() const {
    const double w = progressBackGroundView->frame().width();
    // Worked out from the two widths, so it returns the limited value: after setting 1.7 it gives
    // 1. A bar without width gives 0 instead of a division by zero.
    return w > 0 ? progressCurrentView->frame().width() / w : 0;
}
