/*
 * Runs a delete mode over the tiles of one container: beginning it numbers the tiles, sets them
 * wobbling and gives each a delete button, a tap removes a tile and closes the gap, and stopping
 * takes the wobble and buttons away. The state lives in one shared object, so one container is
 * edited at a time. The tile list shrinks with each deletion while the recorded centres stay
 * unchanged, which gives the remaining tiles their places.
 */
#include "foundation/ZVShakeAndDelateAnimaUtil.h"

#include <algorithm>

#include "platform/ui/Theme.h"

namespace {
std::shared_ptr<ZVShakeAndDelateAnimaUtil>& instance() {
    static std::shared_ptr<ZVShakeAndDelateAnimaUtil> shared;
    return shared;
}
}  // namespace

std::shared_ptr<ZVShakeAndDelateAnimaUtil> ZVShakeAndDelateAnimaUtil::sharedSingleton() {
    auto& s = instance();
    if (!s) s = std::make_shared<ZVShakeAndDelateAnimaUtil>();
    return s;
}

void ZVShakeAndDelateAnimaUtil::resetSharedSingleton() { instance().reset(); }

void ZVShakeAndDelateAnimaUtil::setDelegateShakeAndDelateAnima(
    const std::shared_ptr<ZVShakeAndDelateAnimaDelegate>& delegate) {
    delegate_ = delegate;
}

void ZVShakeAndDelateAnimaUtil::beginEditMode(const std::shared_ptr<ui::View>& container, TileTest isAtomView) {
    // A second start while editing would add a second button to each tile and record the centres
    // again.
    if (editing_ || !container || !isAtomView) return;
    editing_ = true;
    container_ = container;
    container->setTag(kContainerTag);
    tiles_.clear();
    centers_.clear();
    int number = 1;
    // A copy: delete buttons go into the tiles, not the container, but stay safe anyway.
    auto subviews = container->subviews();
    for (auto& v : subviews) {
        if (!isAtomView(*v)) continue;
        // Only matching views use up a number: tile, tile, other, tile become 1, 2, untouched, 3.
        v->setTag(number++);
        centers_.push_back(v->center());
        auto del = ui::create<ui::Button>(ui::Rect(0, 0, kDeleteButtonSize, kDeleteButtonSize));
        del->setImage(ui::theme::image("pc_button_cancle_x"));
        del->setIdentifier("delete");
        // A strong capture would form a cycle, as the tile holds the button and the button holds
        // this handler.
        std::weak_ptr<ui::View> weakTile = v;
        std::weak_ptr<ZVShakeAndDelateAnimaUtil> weakSelf = weak_from_this();
        del->addTarget(
            this,
            [weakTile, weakSelf](ui::Control&) {
                auto self = weakSelf.lock();
                auto tile = weakTile.lock();
                if (self && tile) self->onHitDelete(tile);
            },
            ui::TouchUpInside);
        v->addSubview(del);

        ui::LayerAnimation wobble;
        wobble.keyPath = "transform.rotation.z";
        wobble.fromValue = -kWobbleAngle;
        wobble.toValue = kWobbleAngle;
        wobble.duration = kWobbleDuration;
        wobble.repeatCount = 0;  // until stopped
        wobble.autoreverses = true;
        v->addAnimation(kWobbleKey, wobble);
        tiles_.push_back({v, del});
    }
    if (auto d = delegate_.lock()) d->atomViewShakingStart();
}

void ZVShakeAndDelateAnimaUtil::onHitDelete(const std::shared_ptr<ui::View>& tile) {
    if (!editing_) return;
    auto it = std::find_if(tiles_.begin(), tiles_.end(), [&](const Entry& e) { return e.tile.lock() == tile; });
    if (it == tiles_.end()) return;
    tile->removeAnimation(kWobbleKey);
    // The button is reached through the iterator, so this has to precede the erase.
    it->deleteButton->removeFromSuperview();
    tiles_.erase(it);
    tile->removeFromSuperview();
    if (auto d = delegate_.lock()) d->onHitDelateButtonInAtomView(tile);

    // Collected after the delegate call: if the delegate ends edit mode there, the list is empty
    // and nothing slides.
    std::vector<std::shared_ptr<ui::View>> rest;
    for (auto& e : tiles_)
        if (auto t = e.tile.lock()) rest.push_back(t);
    auto centers = centers_;
    ui::View::animate(kSlideDuration, [&] {
        // With centres c0 to c3 and the second tile deleted, the first, third and fourth tiles go
        // to c0, c1 and c2.
        for (size_t i = 0; i < rest.size() && i < centers.size(); ++i) rest[i]->setCenter(centers[i]);
    });
}

std::shared_ptr<ui::Button> ZVShakeAndDelateAnimaUtil::deleteButtonOf(const std::shared_ptr<ui::View>& tile) const {
    for (auto& e : tiles_)
        if (e.tile.lock() == tile) return e.deleteButton;
    return nullptr;
}

void ZVShakeAndDelateAnimaUtil::stopEditMode() {
    if (!editing_) return;
    // Cleared before the delegate hears of the stop, so it can begin edit mode again from its
    // callback.
    editing_ = false;
    std::vector<std::shared_ptr<ui::View>> live;
    for (auto& e : tiles_) {
        e.deleteButton->removeFromSuperview();
        if (auto t = e.tile.lock()) {
            t->removeAnimation(kWobbleKey);
            live.push_back(t);
        }
    }
    tiles_.clear();
    ui::View::animate(kStopDuration, [&] {
        for (auto& t : live) t->setTransform(ui::AffineTransform::identity());
    });
    if (auto d = delegate_.lock()) d->atomViewShakingStop();
}
