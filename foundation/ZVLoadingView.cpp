/*
 * Shows a spinner with a text beside it, centred as one group. The view starts hidden;
 * showWithText() sets the text, starts the spinner and reveals the view, and hide() reverses the
 * last two.
 */
#include "foundation/ZVLoadingView.h"

#include "platform/ui/Theme.h"

void ZVLoadingView::init() {
    View::init();
    setBackgroundColor(ui::Color::clear());
    setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    setHidden(true);
    activityView = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    addSubview(activityView);
    textLabel = ui::create<ui::Label>();
    textLabel->setFont(ui::Font::systemFont(14));
    textLabel->setTextColor(ui::Color::lightGray());
    textLabel->setText(ui::localized("装载中..."));
    addSubview(textLabel);
}

void ZVLoadingView::setLoadingOffset(double y) {
    offset_ = y;
    setNeedsLayout();
}

void ZVLoadingView::layoutSubviews() {
    ui::Size ts = ui::measureText(textLabel->text(), textLabel->font());
    // Spinner, gap and text together. In a width of 320 a text 60 wide gives 88, so the spinner
    // starts at 116 and the text at 144.
    double total = 20 + 8 + ts.width;
    double x = (bounds().width() - total) / 2;
    activityView->setFrame({x, offset_, 20, 20});
    textLabel->setFrame({x + 28, offset_ + (20 - ts.height) / 2, ts.width, ts.height});
}

void ZVLoadingView::showWithText(const std::string& text) {
    textLabel->setText(text.empty() ? ui::localized("装载中...") : ui::localized(text));
    activityView->startAnimating();
    setHidden(false);
    // The group's position depends on the text's width, so the frames are renewed at once.
    layoutSubviews();
}

void ZVLoadingView::hide() {
    activityView->stopAnimating();
    setHidden(true);
}
