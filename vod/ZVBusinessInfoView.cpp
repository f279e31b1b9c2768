/*
 * Adds the description label below what the base tile builds, so the base init runs first.
 */
#include "vod/ZVBusinessInfoView.h"

void ZVBusinessInfoView::init() {
    ZVIconTile::init();
    labDescription_ = zvtile::description(ui::Rect(0, 98, widthViewVodInfo, labHeight));
    addSubview(labDescription_);
}
