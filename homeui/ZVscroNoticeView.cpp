/*
 * Scrolls a list of notices through a clipped lane, one label serving them all. setAntimate()
 * prepares a notice, starts its first pass and sets a timer for the next notice, while runPass()
 * chains the remaining passes through the animation's completion. Both callbacks carry the
 * generation they were created under and do nothing once it has changed, which is how disAppear()
 * cancels them.
 */
#include "homeui/ZVscroNoticeView.h"

#include <algorithm>

#include "platform/core/Dispatch.h"
#include "platform/ui/Font.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

void ZVscroNoticeView::init() {
    ui::View::init();
    const double w = bounds().size.width, h = bounds().size.height;
    setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_6"));
    // The text runs in a lane between the icon's square and the right-hand
    // cover, and is cut at its ends: the strip's colour may be translucent, so
    // the square and the cover alone would let the text show through them. The
    // lane's bounds start where it lies, so the label keeps the strip's
    // coordinates.
    auto lane = ui::create<ui::View>(ui::Rect(h, 0, std::max(0.0, w - kCoverWidth - h), h));
    ui::Rect laneBounds = lane->bounds();
    // With h = 30 and w = 320 the lane covers 30 to 310, and a label at x = 310 sits just outside
    // its right end.
    laneBounds.origin = ui::Point(h, 0);
    lane->setBounds(laneBounds);
    lane->setBackgroundColor(ui::Color::clear());
    lane->setClipsToBounds(true);
    addSubview(lane);
    noticeLabel_ = ui::create<ui::Label>(ui::Rect(w - kCoverWidth, 0, 0, h));
    noticeLabel_->setBackgroundColor(ui::Color::clear());
    noticeLabel_->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    noticeLabel_->setFont(ui::Font::systemFont(kFontSize));
    lane->addSubview(noticeLabel_);
    auto square = ui::create<ui::View>(ui::Rect(0, 0, h, h));
    square->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_6"));
    noticeImgv_ = ui::create<ui::ImageView>(ui::Rect(10, (h - 14) / 2, 15, 14));
    noticeImgv_->setImage(UIImage_ZVThemeManager::ZVimageNamed("trumpet.png"));
    square->addSubview(noticeImgv_);
    addSubview(square);
    auto cover = ui::create<ui::View>(ui::Rect(w - kCoverWidth, 0, kCoverWidth, h));
    cover->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_6"));
    addSubview(cover);
}

void ZVscroNoticeView::setAntimate() {
    // An empty list leaves the strip where it is; running past the end of a filled one removes it.
    if (arrNotice_.empty()) return;
    if (i_ < 0 || static_cast<size_t>(i_) >= arrNotice_.size()) {
        disAppear();
        return;
    }
    const ZVNoticeInfomationPtr notice = arrNotice_[static_cast<size_t>(i_)];
    const std::string text = notice ? notice->noticeContent : std::string();
    // The generous width keeps a long notice on one line.
    const ui::Size size = ui::measureText(text, ui::Font::systemFont(kFontSize), ui::Size{10000, 200});
    textWidth_ = size.width;
    const double w = bounds().size.width, h = bounds().size.height;
    // Ends a pass still in progress before the label is given its new place and text.
    noticeLabel_->removeAllAnimations();
    noticeLabel_->setFrame(ui::Rect(w - kCoverWidth, (h - size.height) / 2, size.width, size.height));
    noticeLabel_->setText(text);
    // A null notice or a negative count gives 0 passes and a delay of 0, so the next notice
    // follows at once.
    const long long shows = notice ? std::max(0LL, notice->showNum) : 0;
    ++i_;
    // Raised before runPass(), which captures the new value for its completion.
    const unsigned long long generation = ++generation_;
    passesLeft_ = shows;
    runPass();
    std::weak_ptr<ZVscroNoticeView> weak = std::static_pointer_cast<ZVscroNoticeView>(shared_from_this());
    // Three shows wait 45 s, the time of three passes back to back.
    core::dispatch::after(kAnimationDuration * static_cast<double>(shows), core::dispatch::main(), [weak, generation] {
        auto self = weak.lock();
        if (self && self->generation_ == generation) self->setAntimate();
    });
}

void ZVscroNoticeView::runPass() {
    if (passesLeft_ <= 0) return;
    --passesLeft_;
    const double w = bounds().size.width;
    ui::Rect frame = noticeLabel_->frame();
    frame.origin.x = w - kCoverWidth;
    noticeLabel_->setFrame(frame);
    std::weak_ptr<ZVscroNoticeView> weak = std::static_pointer_cast<ZVscroNoticeView>(shared_from_this());
    const unsigned long long generation = generation_;
    auto label = noticeLabel_;
    // The text has left completely when its right edge reaches 0. A pass takes 15 s at any length,
    // so longer texts move faster: 200 points of text in a 320 strip cover 510 points, or 34 a
    // second.
    const double endX = -textWidth_;
    ui::View::animate(
        kAnimationDuration, 0, ui::AnimationCurveLinear,
        [label, endX] {
            ui::Rect f = label->frame();
            f.origin.x = endX;
            label->setFrame(f);
        },
        [weak, generation](bool finished) {
            auto self = weak.lock();
            // An animation that was cut short does not start another pass.
            if (finished && self && self->generation_ == generation) self->runPass();
        });
}

void ZVscroNoticeView::disAppear() {
    ++generation_;
    passesLeft_ = 0;
    removeFromSuperview();
}
