/*
 * Makes the two-button bar: init() builds both buttons with one helper and localized titles, and
 * layoutSubviews() derives their frames from the current bounds.
 */
#include "foundation/ZVImageViewConfirmCancel.h"

#include <algorithm>

#include "platform/ui/Theme.h"

namespace {
std::shared_ptr<ui::Button> makeButton(const std::string& title, const ui::Color& fill) {
    auto b = ui::create<ui::Button>();
    b->setTitle(ui::localized(title));
    b->setTitleColor(ui::Color::whiteColor());
    b->titleLabel()->setFont(ui::Font::systemFont(16));
    b->setBackgroundColor(fill);
    b->setCornerRadius(3);
    b->setClipsToBounds(true);
    return b;
}
}  // namespace

void ZVImageViewConfirmCancel::init() {
    ImageView::init();
    setUserInteractionEnabled(true);
    btConfirm = makeButton("确定", ui::Color::rgb255(0x2b, 0x8c, 0xe0));
    btCancel = makeButton("取消", ui::Color::rgb255(0x8a, 0x8a, 0x8a));
    addSubview(btConfirm);
    addSubview(btCancel);
}

void ZVImageViewConfirmCancel::layoutSubviews() {
    // Two equal buttons with 10-point gutters, confirm on the left.
    double w = bounds().width(), h = bounds().height();
    // The 30 is three gutters of 10. In a bar of 320 by 52 each button is 145 by 36, confirm from
    // 10 to 155 and cancel from 165 to 310. The max() keeps sizes from going negative in a tiny
    // bar.
    double bw = std::max(0.0, (w - 30) / 2), bh = std::max(0.0, h - 16);
    // Alone, the confirm button spans the bar inside the same gutters.
    double alone = std::max(0.0, std::min(confirmOnlyWidth, w - 20));
    btConfirm->setFrame({10, 8, confirmOnlyWidth > 0 ? alone : bw, bh});
    btCancel->setFrame({20 + bw, 8, bw, bh});
}
