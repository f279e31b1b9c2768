/*
 * Moves a header above a scroll view through three states: a drag past the pull height arms it, a
 * release there starts loading and notifies the delegate, and a finish call returns it to normal.
 * The owner has to forward both scroll events and report the end of each load, because no timer
 * here leaves the loading state. The table's top content inset is what holds the header open, so
 * the scroll handler, the release handler and the finish call all write it.
 */
#include "foundation/ZVPullRefreshHeaderView.h"

#include <algorithm>

#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Theme.h"

std::shared_ptr<ZVPullRefreshHeaderView> ZVPullRefreshHeaderView::initWithTable(
    const std::shared_ptr<ui::ScrollView>& table) {
    ui::Size s = table ? table->bounds().size : ui::Size{320, 460};
    // The negative y puts the header's bottom edge at content y 0. For a 320 by 460 table the
    // frame is (0, -460, 320, 460), so it shows only once the offset drops below 0.
    auto header = ui::create<ZVPullRefreshHeaderView>(ui::Rect(0, -s.height, s.width, s.height));
    if (table) table->addSubview(header);
    return header;
}

void ZVPullRefreshHeaderView::init() {
    View::init();
    setAutoresizingMask(ui::FlexibleWidth);
    setBackgroundColor(ui::Color::clear());
    double w = bounds().width(), h = bounds().height();
    // The labels are placed up from the bottom edge, the part a pull reveals first. With h = 460
    // this one spans 430 to 450 and the status label 412 to 432.
    lastUpdatedLabel = ui::create<ui::Label>(ui::Rect(0, h - 30, w, 20));
    lastUpdatedLabel->setFont(ui::Font::systemFont(12));
    lastUpdatedLabel->setTextColor(ui::Color::lightGray());
    lastUpdatedLabel->setTextAlignment(ui::TextAlignment::Center);
    lastUpdatedLabel->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(lastUpdatedLabel);

    statusLabel = ui::create<ui::Label>(ui::Rect(0, h - 48, w, 20));
    statusLabel->setFont(ui::Font::boldSystemFont(13));
    statusLabel->setTextColor(ui::Color::lightGray());
    statusLabel->setTextAlignment(ui::TextAlignment::Center);
    statusLabel->setAutoresizingMask(ui::FlexibleWidth);
    addSubview(statusLabel);

    activityView = ui::create<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::White);
    activityView->setFrame({25, h - 38, 20, 20});
    addSubview(activityView);
    // Has to come last: setState writes to the status label and the spinner, which must exist by
    // then.
    setState(State::Normal);
}

bool ZVPullRefreshHeaderView::sourceIsLoading() {
    // The delegate is held weakly; once it is gone the source counts as not loading.
    auto d = delegate.lock();
    return d && d->pullRefreshHeaderDataSourceIsLoading(*this);
}

void ZVPullRefreshHeaderView::setState(State s) {
    state_ = s;
    switch (s) {
    case State::Pulling:
        statusLabel->setText(ui::localized("松开即可刷新"));
        activityView->stopAnimating();
        break;
    case State::Normal:
        statusLabel->setText(ui::localized("下拉可以刷新"));
        activityView->stopAnimating();
        break;
    case State::Loading:
        statusLabel->setText(ui::localized("加载中..."));
        activityView->startAnimating();
        break;
    }
}

void ZVPullRefreshHeaderView::refreshLastUpdatedDate() {
    lastUpdated_ = core::nowWall();
    lastUpdatedLabel->setText(ui::localized("最后更新: ") + core::dates::format(*lastUpdated_, "yyyy-MM-dd HH:mm"));
}

void ZVPullRefreshHeaderView::scrollViewDidScroll(ui::ScrollView& sv) {
    double y = sv.contentOffset().y;
    if (state_ == State::Loading) {
        // Held open while loading; the user may still push it away by hand.
        if (sv.isDragging()) {
            ui::EdgeInsets inset = sv.contentInset();
            // The inset follows the finger within 0 to 65: offset -40 gives 40, -100 gives 65 and
            // 10 gives 0.
            inset.top = std::clamp(-y, 0.0, kPullHeight);
            sv.setContentInset(inset);
        }
        return;
    }
    if (!sv.isDragging() || sourceIsLoading()) return;
    // Offset -64 disarms and -66 arms; at exactly -65 neither branch runs and the state stays as
    // it was.
    if (state_ == State::Pulling && y > -kPullHeight && y < 0) setState(State::Normal);
    else if (state_ == State::Normal && y < -kPullHeight) setState(State::Pulling);
}

void ZVPullRefreshHeaderView::scrollViewDidEndDragging(ui::ScrollView& sv) {
    if (isHidden() || sourceIsLoading() || state_ == State::Loading) return;
    // The release is judged by the offset and not by the state, so letting go at exactly -65 loads
    // although the header was never armed.
    if (sv.contentOffset().y > -kPullHeight) return;
    setState(State::Loading);
    ui::EdgeInsets inset = sv.contentInset();
    inset.top = kPullHeight;
    sv.setContentInset(inset);
    // The scroll view has already chosen where its bounce ends (the old top);
    // once it has started, the header is settled open instead.
    std::weak_ptr<ui::ScrollView> weak = std::static_pointer_cast<ui::ScrollView>(sv.shared());
    core::RunLoop::main().post([weak] {
        auto s = weak.lock();
        // The table may be gone by the time this runs, and a drag begun meanwhile keeps control of
        // the offset.
        if (!s || s->isDragging()) return;
        s->stopScrolling();
        s->setContentOffset({s->contentOffset().x, -kPullHeight}, true);
    });
    if (auto d = delegate.lock()) d->pullRefreshHeaderDidTriggerRefresh(*this);
}

void ZVPullRefreshHeaderView::dataSourceDidFinishedLoading(ui::ScrollView& sv) {
    ui::EdgeInsets inset = sv.contentInset();
    // Takes 0 as the table's resting top inset, since no earlier value is stored.
    inset.top = 0;
    sv.setContentInset(inset);
    if (sv.contentOffset().y < 0 && !sv.isDragging()) sv.setContentOffset({sv.contentOffset().x, 0}, true);
    setState(State::Normal);
}
