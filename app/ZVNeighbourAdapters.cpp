/*
 * Puts a screen's own view inside the media library's type: init() builds it and adds it as a
 * subview, and the tile's other methods pass straight to it, so init() must have run before they
 * are called.
 */
#include "app/ZVNeighbourAdapters.h"

void ZVDownloadTileAdapter::init() {
    ZVDownloadTile::init();
    view_ = ui::create<ZVDownloadVodInfoView>(item_);
    view_->setFrame(ui::Rect{0, 0, kWidth, kHeight});
    // Weak, because the tile holds the view that keeps this handler; a strong capture would keep
    // both alive for good.
    std::weak_ptr<ui::Control> weak = std::static_pointer_cast<ui::Control>(shared());
    view_->addTarget(this, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->sendActionsForControlEvents(ui::TouchUpInside);
    }, ui::TouchUpInside);
    addSubview(view_);
}

void ZVDownloadTileAdapter::setImageWithProgramImageUrl(const std::string& url) {
    view_->setImageWithProgramImageUrl(url);
}

void ZVDownloadTileAdapter::setButtonShowWithDownloadStatus(long status) {
    view_->setButtonShowWithDownloadStatus(status);
}

void ZVDownloadTileAdapter::removeNotificationObserverInView() { view_->removeNotificationObserverInView(); }

void ZVColumnTitleViewAdapter::init() {
    // The home tab's bar builds its own label and button; the base's are not made.
    ui::View::init();
    view_ = ui::create<ZVRecommandColumnTitleView>(bounds());
    addSubview(view_);
    labColumnName = view_->labColumnName();
    btInTitleView = view_->btInTitleView();
}
