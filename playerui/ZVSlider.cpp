/*
 * Keeps the programme points in the order they were added, which is also the order in which they
 * leave. Only the front one is ever tested or removed, so points have to be added from the
 * earliest to the latest.
 */
#include "playerui/ZVSlider.h"

#include "playerui/ZVPlayerUiSupport.h"

std::shared_ptr<ui::Button> ZVSlider::addEpgPointBtn(long tag, ui::Point center) {
    auto img = zvplayerui::image("player_point.png");
    const ui::Size size = img ? img->size() : ui::Size{0, 0};
    auto b = ui::create<ui::Button>(ui::Rect{0, 0, size.width + 5, size.height + 5});
    b->setCenter(center);
    b->setImage(img, ui::StateNormal);
    b->setTag(static_cast<int>(tag));
    // Just below the topmost subview (the thumb); the first point of a slider
    // with nothing inside goes in at the bottom.
    const size_t count = subviews().size();
    insertSubview(b, count > 0 ? count - 1 : 0);
    _arrEpgPoint.push_back(b);
    return b;
}

void ZVSlider::moveEpgPointBtn(long begin, double scale) {
    for (const auto& p : _arrEpgPoint) {
        auto f = p->frame();
        // With tag 600, begin 300 and scale 0.5 the point's centre lands at x 150; half the width
        // comes off because a frame is placed by its left edge.
        p->setFrame({static_cast<double>(p->tag() - begin) * scale - f.width() / 2, f.y(), f.width(), f.height()});
    }
}

void ZVSlider::removeEpgPointBtn() {
    if (_arrEpgPoint.empty()) return;
    _arrEpgPoint.front()->removeFromSuperview();
    _arrEpgPoint.erase(_arrEpgPoint.begin());
}

// Drops at most one point per call.
void ZVSlider::checkEpgPointToRemove(double x) {
    if (!_arrEpgPoint.empty() && _arrEpgPoint.front()->frame().x() < x) removeEpgPointBtn();
}
