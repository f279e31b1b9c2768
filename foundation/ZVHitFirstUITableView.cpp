/*
 * Lets any content view lose its touch to a table scroll, controls included, and turns the base
 * class's touch delay off in init.
 */
#include "foundation/ZVHitFirstUITableView.h"

void ZVHitFirstUITableView::init() {
    TableView::init();
    delaysContentTouches = false;
    canCancelContentTouches = true;
}

bool ZVHitFirstUITableView::touchesShouldCancelInContentView(ui::View&) { return true; }
