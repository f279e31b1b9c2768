/*
 * Wraps a download view and a title bar made elsewhere in the types the library arranges. The
 * inner views are created in init, so it must run before any forwarded call.
 */
#include "medialib/ZVMediaViews.h"

void ZVDownloadTile::init() {
    ui::Control::init();
    view_ = ui::create<ZVDownloadVodInfoView>(item_);
    view_->setFrame(ui::Rect{0, 0, kWidth, kHeight});
    // The tile owns view_, which keeps this lambda; a strong pointer would be a cycle.
    std::weak_ptr<ui::Control> weak = std::static_pointer_cast<ui::Control>(shared());
    view_->addTarget(
        this,
        [weak](ui::Control&) {
            if (auto self = weak.lock()) self->sendActionsForControlEvents(ui::TouchUpInside);
        },
        ui::TouchUpInside);
    addSubview(view_);
}

void ZVDownloadTile::setImageWithProgramImageUrl(const std::string& url) { view_->setImageWithProgramImageUrl(url); }

void ZVDownloadTile::setButtonShowWithDownloadStatus(long status) { view_->setButtonShowWithDownloadStatus(status); }

void ZVDownloadTile::removeNotificationObserverInView() { view_->removeNotificationObserverInView(); }

void ZVColumnTitleView::init() {
    // The home tab's bar builds its own label and button.
    ui::View::init();
    // Uses bounds, not frame, because the child is placed in this view's own coordinates.
    view_ = ui::create<ZVRecommandColumnTitleView>(bounds());
    addSubview(view_);
    labColumnName = view_->labColumnName();
    btInTitleView = view_->btInTitleView();
}
