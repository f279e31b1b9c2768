/*
 * Builds a mask for two corners on one side from the view's bounds at the time of the call.
 */
#include "foundation/UIView+RectCorner.h"

void UIView_RectCorner::setCornerOnLeft(ui::View& view) {
    view.setCornerMask(ui::CornerMask{view.bounds(), ui::CornerTopLeft | ui::CornerBottomLeft, kRadius});
}

void UIView_RectCorner::setCornerOnRight(ui::View& view) {
    view.setCornerMask(ui::CornerMask{view.bounds(), ui::CornerTopRight | ui::CornerBottomRight, kRadius});
}
