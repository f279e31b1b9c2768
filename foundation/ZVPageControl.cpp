/*
 * Fetches both dot images from the theme again at init and whenever the page or the page count is
 * set, then requests a redraw.
 */
#include "foundation/ZVPageControl.h"

#include "platform/ui/Theme.h"

void ZVPageControl::init() {
    PageControl::init();
    updateDots();
}

void ZVPageControl::updateDots() {
    currentDotImage = ui::theme::image("home_white_point.png");
    dotImage = ui::theme::image("home_gray_point.png");
    setNeedsDisplay();
}

void ZVPageControl::setNumberOfPages(int n) {
    PageControl::setNumberOfPages(n);
    updateDots();
}

void ZVPageControl::setCurrentPage(int page) {
    PageControl::setCurrentPage(page);
    updateDots();
}
