/*
 * Shows a strip of day tiles above a single table of programmes. Setup builds both and selects
 * today, which reports day 0 to the delegate; a list handed to refreshEpgListInEpgBottomView then
 * replaces the rows and scrolls to the programme on air. A button press finds its programme
 * through the tag written when the row was filled, so tags are indexes into the current list. The
 * delegate is held weakly, and day and play requests are dropped once it is gone.
 */
#include "liveui/ZVLiveEpgBottomView.h"

#include <algorithm>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/LiveUiTheme.h"
#include "platform/core/Clock.h"
#include "platform/ui/Theme.h"

void ZVLiveEpgBottomView::init() {
    ui::View::init();
    setFrame(ui::Rect(0, 0, 320, 300));
    double w = 320;
    viewWeekList = ui::create<ui::View>(ui::Rect(0, 0, w, 54));
    addSubview(viewWeekList);
    // The two arrows are plain labels with no touch handler; they only frame the strip, which
    // keeps the 250 points between them.
    for (auto [text, x] : {std::pair{"<", 0.0}, std::pair{">", w - 35}}) {
        auto l = ui::create<ui::Label>(ui::Rect(x, 8, 35, 35));
        l->setText(text);
        l->setFont(ui::Font::systemFont(22));
        l->setTextAlignment(ui::TextAlignment::Center);
        viewWeekList->addSubview(l);
    }
    scrvWeekList = ui::create<ui::ScrollView>(ui::Rect(35, 0, w - 70, 54));
    scrvWeekList->setBackgroundColor(liveui::color("color_bg_2"));
    viewWeekList->addSubview(scrvWeekList);
    tvEpgList = ui::create<ui::TableView>(ui::Rect(0, 54, w, 300 - 54));
    tvEpgList->setBackgroundColor(liveui::color("color_bg_1"));
    tvEpgList->separatorStyle = 0;
    auto me = std::static_pointer_cast<ZVLiveEpgBottomView>(shared());
    // The aliasing constructor shares the ownership count of the view itself while pointing at its
    // data source base. A fresh shared pointer made from this would start a second count and
    // delete the view twice.
    tvEpgList->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(this)));
    tvEpgList->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this)));
    addSubview(tvEpgList);

    // Seven past days, up to the same Sunday as the week panel.
    int weekday = ZVTimeUtil::getWeekdayOfDay(0);
    // Weekdays run from 1 for Sunday to 7 for Saturday. A Wednesday (4) gives 8 - 4 = 4, the
    // coming Sunday, so the strip has 7 + 1 + 4 = 12 tiles. Sunday itself runs on to the next
    // Sunday, and Saturday takes 8 instead of 1, so the strip does not end tomorrow.
    long long last = weekday == 1 ? 7 : weekday == 7 ? 8 : 8 - weekday;
    for (long long d = -kPastDays; d <= last; ++d) {
        dateListArray.push_back(ZVTimeUtil::getDateOfDay(d));
        weekListArray.push_back(ZVLiveEpgBottomSwipeView::nsinteger2Weekday(ZVTimeUtil::getWeekdayOfDay(d)));
    }
    // The view owns the tiles and the tiles keep their handlers, so a strong pointer in the
    // handler would form a cycle and the view would never be freed.
    std::weak_ptr<ZVLiveEpgBottomView> weak = me;
    for (size_t i = 0; i < dateListArray.size(); ++i) {
        auto tile = ui::create<ZVLiveEpgWeekDateTouchView>(ui::Rect(59.0 * i, 0, 59, 54));
        tile->labDate->setText(dateListArray[i]);
        tile->labWeek->setText(i == kPastDays ? ui::localized("今天") + " " : weekListArray[i]);
        // The tag is the tile's index in the strip, not a day offset; the offset is the tag minus
        // kPastDays.
        tile->setTag(static_cast<int>(i));
        tile->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitWeekDateViewSelect(static_cast<ZVLiveEpgWeekDateTouchView&>(c));
            },
            ui::TouchUpInside);
        scrvWeekList->addSubview(tile);
        arrWeekDateView.push_back(tile);
    }
    scrvWeekList->setContentSize(ui::Size(59.0 * arrWeekDateView.size(), 54));
    double stripWidth = scrvWeekList->bounds().size.width;
    // Centres today in the strip: its middle lies at 59 * 7 + 29.5 = 442.5, and half of the 250
    // point strip is 125, so the offset is 317.5. The limit below stops the strip from scrolling
    // past its last tile.
    double x = std::max(0.0, 59.0 * kPastDays + 29.5 - stripWidth / 2);
    scrvWeekList->setContentOffset(
        ui::Point(std::min(x, std::max(0.0, 59.0 * arrWeekDateView.size() - stripWidth)), 0));
    // Must come after the tiles exist, as it recolours them all. It also sends the first request,
    // so the delegate has to be set before init runs.
    onHitWeekDateViewSelect(*arrWeekDateView[kPastDays]);
}

void ZVLiveEpgBottomView::onHitWeekDateViewSelect(ZVLiveEpgWeekDateTouchView& tile) {
    for (const auto& t : arrWeekDateView) {
        ui::Color c = liveui::color(t.get() == &tile ? "color_bg_txt_5" : "color_bg_txt_1");
        t->labDate->setTextColor(c);
        t->labWeek->setTextColor(c);
    }
    // Today's tile has tag 7 and reports 0; the first tile reports -7.
    if (auto d = delegateEpgBottomView.lock()) d->onHitWeekDateInEpgBottomView(tile.tag() - kPastDays);
}

void ZVLiveEpgBottomView::refreshEpgListInEpgBottomView(const std::vector<ZVEpgPtr>& list) {
    arrEpgListForShow = list;
    // Forget the old list's position first, or a day with nothing on air would scroll to where the
    // last list had its live row.
    cellCurEpgCenter_Y = 0;
    tvEpgList->reloadData();
    tvEpgList->layoutIfNeeded();
    // The rows were filled by the reload; the programme on air set its centre.
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& e = list[i];
        // Without both times a programme cannot be placed against the clock, so it cannot be the
        // scroll target.
        if (!e || !e->startTime || !e->endTime) continue;
        auto start = ZVTimeUtil::fullDateForTimeString(*e->startTime),
             end = ZVTimeUtil::fullDateForTimeString(*e->endTime);
        double now = core::nowWall();
        // Both ends count as on air. When one programme ends at the very second the next begins,
        // the later row overwrites the earlier one.
        if (start && end && *start <= now && now <= *end) cellCurEpgCenter_Y = i * cellHeight + cellHeight / 2;
    }
    // Puts the live row in the middle of the table: with a height of 246, a centre at 300 scrolls
    // to 300 - 123 = 177. A row within the first half height gives no positive offset and causes
    // no scroll.
    double y = cellCurEpgCenter_Y - tvEpgList->bounds().size.height / 2;
    if (y > 0) tvEpgList->setContentOffset(ui::Point(0, y), true);
}

void ZVLiveEpgBottomView::resetLiveEpgBottomViewHeight(double y, double height) {
    ui::Rect f = frame();
    // The table takes up the whole change, since the strip has a fixed height. Growing from 300 to
    // 369 adds 69, so the table goes from 246 to 315.
    double change = height - f.size.height;
    setFrame(ui::Rect(f.origin.x, y, f.size.width, height));
    ui::Rect t = tvEpgList->frame();
    tvEpgList->setFrame(ui::Rect(t.origin.x, t.origin.y, t.size.width, std::max(0.0, t.size.height + change)));
}

ui::TableViewCellPtr ZVLiveEpgBottomView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(
        table.dequeueReusableCell(ZVLiveEpgBottomEpgInfoCell::kIdentifier));
    // Handlers are added only when a cell is created. Adding them on every fill would make a
    // reused cell fire once for each row it had shown.
    if (!cell) {
        cell = ui::create<ZVLiveEpgBottomEpgInfoCell>();
        std::weak_ptr<ZVLiveEpgBottomView> weak = std::static_pointer_cast<ZVLiveEpgBottomView>(shared());
        cell->btPlayBackAndPlaying->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitPlayingRoPlaybackButton(c);
            },
            ui::TouchUpInside);
        cell->btOrder->addTarget(
            this,
            [weak](ui::Control& c) {
                if (auto s = weak.lock()) s->onHitEpgBookingButton(c);
            },
            ui::TouchUpInside);
    }
    // The branches below mostly switch things on, so a reused cell must first lose the buttons and
    // colours of its former row.
    cell->resetLook();
    cell->btPlayBackAndPlaying->setBackgroundImage(nullptr);
    if (ip.row < 0 || ip.row >= static_cast<int>(arrEpgListForShow.size()) || !arrEpgListForShow[ip.row]) return cell;
    const ZVEpg& e = *arrEpgListForShow[ip.row];
    std::optional<double> start, end;
    if (e.startTime) start = ZVTimeUtil::fullDateForTimeString(*e.startTime);
    if (e.endTime) end = ZVTimeUtil::fullDateForTimeString(*e.endTime);
    if (start) cell->labEpgBeginTime->setText(ZVTimeUtil::formatShortTimeDate(*start));
    cell->labEpgName->setText(e.programName.value_or(""));
    double now = core::nowWall();
    // Without a start time the row keeps its name but gets no button, as it cannot be called past,
    // live or coming.
    if (!start) return cell;
    // Past, on air and coming are tested in this order. A programme that has started but has no
    // end time fits none of them and stays without a button.
    if (end && *end < now) {
        std::string level;
        auto url = ZVCommonUtil::getUrlWithStrBitrite(e.historyUrl, std::nullopt, &level);
        // Catch-up needs a text address containing "http"; a past programme without one gets no
        // button here.
        if (url && url->is_string() && url->get<std::string>().find("http") != std::string::npos) {
            cell->btPlayBackAndPlaying->setHidden(false);
            cell->btPlayBackAndPlaying->setTag(ip.row);
        }
    } else if (end && *start <= now && now <= *end) {
        cell->btPlayBackAndPlaying->setHidden(false);
        cell->btPlayBackAndPlaying->setTitle(ui::localized("正在播放"));
        cell->btPlayBackAndPlaying->setBackgroundImage(liveui::image("live_button_playing.png"));
        cell->btPlayBackAndPlaying->setTitleColor(liveui::color("color_bg_txt_5"));
        cell->labEpgBeginTime->setTextColor(liveui::color("color_bg_txt_5"));
        cell->labEpgName->setTextColor(liveui::color("color_bg_txt_5"));
        // A negative tag means live, since row numbers start at 0; onHitPlayingRoPlaybackButton
        // relies on this.
        cell->btPlayBackAndPlaying->setTag(-1);
        cellCurEpgCenter_Y = ip.row * cellHeight + cellHeight / 2;
    } else if (*start >= now) {
        cell->btOrder->setHidden(false);
        // The state is read from the booking service at each fill, so a reload picks up bookings
        // changed elsewhere.
        cell->btOrder->setSelected(
            ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID(e.programID.value_or("")));
        cell->btOrder->setTag(ip.row);
    }
    return cell;
}

void ZVLiveEpgBottomView::onHitPlayingRoPlaybackButton(ui::Control& sender) {
    auto d = delegateEpgBottomView.lock();
    if (!d) return;
    if (sender.tag() < 0) return d->onHitPlayLivingButtonInEpgCell();
    size_t i = static_cast<size_t>(sender.tag());
    // The list may have become shorter since the tag was written, so the index is checked before
    // use.
    if (i < arrEpgListForShow.size()) d->onHitPlaybackButtonInEpgCell(arrEpgListForShow[i]);
}

void ZVLiveEpgBottomView::onHitEpgBookingButton(ui::Control& sender) {
    // Booking is left to the swipe panel's helper, so both panels toggle it in the same way.
    ZVLiveEpgBottomSwipeView::toggleBooking(sender, arrEpgListForShow, delegateEpgBottomView.lock());
}
