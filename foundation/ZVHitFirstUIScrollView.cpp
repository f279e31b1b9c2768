/*
 * Lets any content view lose its touch to a scroll, controls included, and turns the base class's
 * touch delay off in init.
 */
#include "foundation/ZVHitFirstUIScrollView.h"

void ZVHitFirstUIScrollView::init() {
    ScrollView::init();
    delaysContentTouches = false;
    canCancelContentTouches = true;
}

bool ZVHitFirstUIScrollView::touchesShouldCancelInContentView(ui::View&) { return true; }
