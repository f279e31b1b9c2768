/*
 * Shows a week of programmes as a strip of day tiles above a pager with one table per day. A day's
 * tile, table and cached list share one tag, kTagBase plus its index, and today's index is
 * _playbackMaxDays. Choosing a tile or swiping the pager changes the day shown and tells the
 * delegate its offset from today. The programmes come back through refreshEpgListInEpgBottomView,
 * which drops lists for a day no longer shown. Row buttons carry their row in the tag, and the
 * press handlers decode it against the list shown.
 */
#include "liveui/ZVLiveEpgBottomSwipeView.h"

#include <algorithm>
#include <cmath>

#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVHudNotify.h"
#include "foundation/ZVTimeUtil.h"
#include "live/ZVLiveUtil.h"
#include "live/ZVProgramBookingUtil.h"
#include "liveui/LiveUiTheme.h"
#include "platform/core/Clock.h"
#include "platform/core/Dates.h"
#include "platform/ui/Theme.h"

namespace {

std::string tagKey(int tag) { return std::to_string(tag); }

// True when the URL picked from historyUrl is a string containing "http", which covers https as
// well. The level is filled in by the call but not used here.
bool hasHttpCatchUpUrl(const ZVEpg& epg) {
    std::string level;
    auto url = ZVCommonUtil::getUrlWithStrBitrite(epg.historyUrl, std::nullopt, &level);
    return url && url->is_string() && url->get<std::string>().find("http") != std::string::npos;
}

}  // namespace

std::shared_ptr<ZVLiveEpgBottomSwipeView> ZVLiveEpgBottomSwipeView::initWithLiveBottomDelegate(
    const std::shared_ptr<ZVLiveEpgBottomSwipeViewDelegate>& delegate) {
    return ui::create<ZVLiveEpgBottomSwipeView>(delegate);
}

std::shared_ptr<ZVLiveEpgBottomSwipeView> ZVLiveEpgBottomSwipeView::self() {
    return std::static_pointer_cast<ZVLiveEpgBottomSwipeView>(shared());
}

// The limits are read first because the range of days depends on _playbackMaxDays, and
// epgStateFor() later gets timeMoveTotal.
void ZVLiveEpgBottomSwipeView::init() {
    ui::View::init();
    timeMoveTotal = static_cast<double>(ZVLiveUtil::sharedSingleton().getTimeshiftMaxInSecounds());
    _playbackMaxDays = ZVLiveUtil::sharedSingleton().getPlaybackMaxInDays();
    setFrame(ui::Rect(0, 0, kWidth, kInitialHeight));
    double width = kWidth;

    viewWeekList = ui::create<ui::View>(ui::Rect(0, 0, width, kWeekListHeight));
    addSubview(viewWeekList);
    auto arrow = [&](const char* text, double x) {
        auto label = ui::create<ui::Label>(ui::Rect(x, 8, kArrowWidth, 35));
        label->setText(text);
        label->setFont(ui::Font::systemFont(22));
        label->setTextColor(liveui::color("color_button_txt_1"));
        label->setTextAlignment(ui::TextAlignment::Center);
        viewWeekList->addSubview(label);
        return label;
    };
    labLeftArrow = arrow("<", 0);
    labRightArrow = arrow(">", width - kArrowWidth);
    scrvWeekList = ui::create<ui::ScrollView>(ui::Rect(kArrowWidth, 0, width - 2 * kArrowWidth, kWeekListHeight));
    scrvWeekList->setBackgroundColor(ui::Color::clear());
    scrvWeekList->showsHorizontalScrollIndicator = false;
    viewWeekList->addSubview(scrvWeekList);
    auto line = ui::create<ui::ImageView>(ui::Rect(0, kWeekListHeight - 1, width, 1));
    line->setImage(liveui::image("live_line_leftright_1.png"));
    viewWeekList->addSubview(line);

    scrvEpgTable = ui::create<ui::ScrollView>(ui::Rect(0, kWeekListHeight, width, kInitialHeight - kWeekListHeight));
    scrvEpgTable->setBackgroundColor(liveui::color("bgcolor_1"));
    // This pointer shares ownership with the panel but points at its TableViewDelegate base,
    // through which the pager's scroll events arrive. The day tables get the same delegate, so the
    // scroll handlers must check who is calling.
    scrvEpgTable->delegate = std::shared_ptr<ui::ScrollViewDelegate>(self(), static_cast<ui::TableViewDelegate*>(this));
    scrvEpgTable->pagingEnabled = true;
    scrvEpgTable->bounces = true;
    scrvEpgTable->directionalLockEnabled = true;
    scrvEpgTable->showsHorizontalScrollIndicator = false;
    scrvEpgTable->showsVerticalScrollIndicator = false;
    addSubview(scrvEpgTable);

    // Has to stay last: it fills both scroll views and takes the height of the day tables from
    // scrvEpgTable.
    setupScrvWeekList();
}

int ZVLiveEpgBottomSwipeView::getDateInfoOfToday() { return ZVTimeUtil::getWeekdayOfDay(0); }

// Takes 1 for Sunday up to 7 for Saturday and gives an empty string for other values.
std::string ZVLiveEpgBottomSwipeView::nsinteger2Weekday(int weekday) {
    static const char* names[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    if (weekday < 1 || weekday > 7) return {};
    return ui::localized(names[weekday - 1]);
}

// Lists the days from _playbackMaxDays back up to a coming Sunday. On a Wednesday w is 4, so the
// list ends 4 days ahead; a Sunday runs on to the next one, 7 days ahead. A Saturday would end the
// next day with 8 - w, so it gets 8 and includes the following week. Index i stands for the day i
// - _playbackMaxDays from today.
void ZVLiveEpgBottomSwipeView::getWeekdayDateList() {
    int w = getDateInfoOfToday();
    long long last = w == 1 ? 7 : w == 7 ? 8 : 8 - w;
    dateListArray.clear();
    weekListArray.clear();
    for (long long d = -_playbackMaxDays; d <= last; ++d) {
        dateListArray.push_back(ZVTimeUtil::getDateOfDay(d));
        weekListArray.push_back(nsinteger2Weekday(ZVTimeUtil::getWeekdayOfDay(d)));
    }
}

// Creates a tile and a table for each day and ends by selecting today. It appends to
// arrWeekDateView and arrDayTables without emptying them, so it may run only once per panel.
void ZVLiveEpgBottomSwipeView::setupScrvWeekList() {
    getWeekdayDateList();
    if (dateListArray.empty() || weekListArray.empty()) return;
    size_t count = std::min(dateListArray.size(), weekListArray.size());
    double width = bounds().size.width;
    double dayHeight = scrvEpgTable->bounds().size.height;
    auto me = self();
    for (size_t i = 0; i < count; ++i) {
        int tag = kTagBase + static_cast<int>(i);
        auto tile = ui::create<ZVLiveEpgWeekDateTouchView>(ui::Rect(kTileWidth * i, 0, kTileWidth, kWeekListHeight));
        tile->labDate->setText(dateListArray[i]);
        tile->labWeek->setText(weekListArray[i]);
        // The list starts _playbackMaxDays before today, so this index is today and its weekday
        // gives way to the word for today.
        if (static_cast<long long>(i) == _playbackMaxDays) {
            tile->labWeek->setText(ui::localized("今天") + " ");
            tile->labWeek->setAdjustsFontSizeToFitWidth(true);
        }
        tile->setTag(tag);
        // The panel owns the tile through the strip, so a strong pointer in the tile's callback
        // would keep the panel alive for good.
        std::weak_ptr<ZVLiveEpgBottomSwipeView> weak = me;
        tile->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto panel = weak.lock())
                    panel->onHitWeekDateViewSelect(static_cast<ZVLiveEpgWeekDateTouchView&>(sender));
            },
            ui::TouchUpInside);
        scrvWeekList->addSubview(tile);
        arrWeekDateView.push_back(tile);

        // Table i fills page i of the pager, which lets the offset and the tag be worked out from
        // each other.
        auto table = ui::create<ui::TableView>(ui::Rect(width * i, 0, width, dayHeight));
        table->setDataSource(std::shared_ptr<ui::TableViewDataSource>(me, static_cast<ui::TableViewDataSource*>(this)));
        table->setDelegate(std::shared_ptr<ui::TableViewDelegate>(me, static_cast<ui::TableViewDelegate*>(this)));
        table->separatorStyle = 0;
        table->setBackgroundColor(liveui::color("bgcolor_1"));
        table->setTag(tag);
        scrvEpgTable->addSubview(table);
        arrDayTables.push_back(table);
    }
    scrvWeekList->setContentSize(ui::Size(kTileWidth * count, kWeekListHeight));
    scrvEpgTable->setContentSize(ui::Size(width * count, dayHeight));

    // Clamped so that it is a valid index whatever the playback limit is.
    size_t today = static_cast<size_t>(std::clamp<long long>(_playbackMaxDays, 0, static_cast<long long>(count) - 1));
    double stripWidth = scrvWeekList->bounds().size.width;
    // Puts the middle of today's tile in the middle of the strip; the clamp keeps the strip from
    // scrolling past either end.
    double x = kTileWidth * today + kTileWidth / 2 - stripWidth / 2;
    x = std::clamp(x, 0.0, std::max(0.0, kTileWidth * count - stripWidth));
    scrvWeekList->setContentOffset(ui::Point(x, 0), true);
    // Goes the same way as a tap, so the delegate is already told about today while the panel is
    // still being set up.
    onHitWeekDateViewSelect(*arrWeekDateView[today]);
}

// Scrolls the strip just far enough to show the tile whole. With the strip at 100 and 250 wide, a
// tile from 320 to 380 sticks out on the right and moves the offset to 130. A tile that starts at
// or before the left edge is aligned with it, and one fully in view moves nothing.
void ZVLiveEpgBottomSwipeView::adjustScrollViewContentX(const ZVLiveEpgWeekDateTouchView& tile) {
    ui::Rect f = tile.frame();
    double left = scrvWeekList->contentOffset().x;
    double width = scrvWeekList->bounds().size.width;
    if (f.origin.x + f.size.width > left + width)
        scrvWeekList->setContentOffset(ui::Point(f.origin.x + f.size.width - width, 0), true);
    else if (f.origin.x <= left) scrvWeekList->setContentOffset(ui::Point(f.origin.x, 0), true);
}

// Compares addresses, so the tile passed in must be one of arrWeekDateView and not a copy.
void ZVLiveEpgBottomSwipeView::setWeekDateViewSelectHighlight(const ZVLiveEpgWeekDateTouchView& tile) {
    for (const auto& t : arrWeekDateView) {
        ui::Color c = liveui::color(t.get() == &tile ? "textcolor_8" : "textcolor_4");
        t->labDate->setTextColor(c);
        t->labWeek->setTextColor(c);
    }
}

void ZVLiveEpgBottomSwipeView::onHitWeekDateViewSelect(ZVLiveEpgWeekDateTouchView& tile) {
    adjustScrollViewContentX(tile);
    setWeekDateViewSelectHighlight(tile);
    // Set before the delegate is told, because a returned list is accepted only if it belongs to
    // the day recorded here.
    tagOfTableEpgShow = tile.tag();
    if (auto d = delegateEpgBottomViewSwipe.lock()) d->onHitWeekDateInEpgBottomView(dayOffsetForTag(tagOfTableEpgShow));
    showEpgListLoading(self());
    double width = bounds().size.width;
    scrvEpgTable->setContentOffset(ui::Point(width * (tagOfTableEpgShow - kTagBase), 0));
}

void ZVLiveEpgBottomSwipeView::scrollViewWillBeginDragging(ui::ScrollView& scrollView) {
    // Kept so that the end of the swipe can tell whether the page changed.
    if (&scrollView == scrvEpgTable.get()) scrvEpgContentOffset_X = scrollView.contentOffset().x;
}

// Swipe counterpart of tapping a tile. The pager has already moved, so only the tag, the delegate
// and the strip have to follow.
void ZVLiveEpgBottomSwipeView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    if (&scrollView != scrvEpgTable.get()) return;
    double x = scrollView.contentOffset().x;
    double width = bounds().size.width;
    // Leaves out a pager that sprang back to the page it started from and offsets beyond the
    // content.
    if (x < 0 || x == scrvEpgContentOffset_X || x > scrollView.contentSize().width || width <= 0) return;
    // With 320-point pages an offset of 640 gives page 2. An offset equal to the content width
    // would give one page too many, which the next check stops.
    int tag = kTagBase + static_cast<int>(x / width);
    if (tag - kTagBase >= static_cast<int>(arrWeekDateView.size())) return;
    tagOfTableEpgShow = tag;
    // A day that already has a list keeps showing it without the spinner, while the delegate is
    // still told and may send a newer one.
    if (getEpgListWithTableViewTag(tag).empty()) showEpgListLoading(self());
    if (auto d = delegateEpgBottomViewSwipe.lock()) d->onHitWeekDateInEpgBottomView(dayOffsetForTag(tag));
    const auto& tile = *arrWeekDateView[tag - kTagBase];
    adjustScrollViewContentX(tile);
    setWeekDateViewSelectHighlight(tile);
}

void ZVLiveEpgBottomSwipeView::refreshEpgListInEpgBottomView(const std::vector<ZVEpgPtr>& list,
                                                             long long dateSelectBetToday) {
    // An answer can arrive after the user has moved on to another day. Storing it would put that
    // day's programmes under the wrong tag, so it is dropped.
    if (dayOffsetForTag(tagOfTableEpgShow) != dateSelectBetToday) return;
    _dicmEpgListKeyTableViewTag[tagKey(tagOfTableEpgShow)] = list;
    auto table = tableWithTag(tagOfTableEpgShow);
    if (table) table->reloadData();
    hideEpgListLoading();
    // Today is the one day with a programme on air to scroll to. The table must have been reloaded
    // by now, since the position depends on its content height.
    if (dateSelectBetToday == 0 && table) setCurrentPlayingEpgInMiddleShow(list, *table);
}

// Scrolls to the first programme on air and leaves the position alone if there is none. Entries
// with a missing or unreadable time are skipped. Both ends count as on air, so at the minute of a
// change the earlier programme wins.
void ZVLiveEpgBottomSwipeView::setCurrentPlayingEpgInMiddleShow(const std::vector<ZVEpgPtr>& list,
                                                                ui::TableView& table) {
    double now = core::nowWall();
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& epg = list[i];
        if (!epg || !epg->startTime || !epg->endTime) continue;
        auto start = ZVTimeUtil::fullDateForTimeString(*epg->startTime);
        auto end = ZVTimeUtil::fullDateForTimeString(*epg->endTime);
        if (!start || !end || !(*start <= now && now <= *end)) continue;
        double tableHeight = table.bounds().size.height;
        // The content height is reliable only after the reloaded rows are laid out.
        table.layoutIfNeeded();
        double contentHeight = table.contentSize().height;
        // Middle of the row less half the table: with 45-point rows in a 360-point table, row 10
        // gives 450 + 22.5 - 180 = 292.5.
        double y = i * cellHeight + cellHeight / 2 - tableHeight / 2;
        if (contentHeight < tableHeight) y = 0;
        y = std::clamp(y, 0.0, std::max(0.0, contentHeight - tableHeight));
        table.setContentOffset(ui::Point(0, y));
        return;
    }
}

// Returns a copy, and an empty list for a day not loaded yet, which gives that day's table zero
// rows.
std::vector<ZVEpgPtr> ZVLiveEpgBottomSwipeView::getEpgListWithTableViewTag(int tag) const {
    auto it = _dicmEpgListKeyTableViewTag.find(tagKey(tag));
    return it == _dicmEpgListKeyTableViewTag.end() ? std::vector<ZVEpgPtr>{} : it->second;
}

// Null for a tag outside the days built, so callers must check.
std::shared_ptr<ui::TableView> ZVLiveEpgBottomSwipeView::tableWithTag(int tag) const {
    int i = tag - kTagBase;
    if (i < 0 || i >= static_cast<int>(arrDayTables.size())) return nullptr;
    return arrDayTables[i];
}

// Uses the application-wide HUD with an empty text, so just the spinner shows.
void ZVLiveEpgBottomSwipeView::showEpgListLoading(const std::shared_ptr<ui::View>& host) {
    ZVHudNotify::sharedSingleton()->showStrMesgWithJuHuaInView("", host, kSpinnerOffsetY);
}

void ZVLiveEpgBottomSwipeView::hideEpgListLoading() { ZVHudNotify::sharedSingleton()->hideHudNotify(); }

// Moves the panel to y and gives the whole change in height to the pager, as the day strip keeps
// its size. Going from 300 to 260 takes 40 points off the pager and the same height is given to
// every day table. The content height follows too, so that the pager scrolls sideways only.
void ZVLiveEpgBottomSwipeView::resetLiveEpgBottomViewHeight(double y, double height) {
    ui::Rect f = frame();
    double change = height - f.size.height;
    setFrame(ui::Rect(f.origin.x, y, f.size.width, height));
    ui::Rect day = scrvEpgTable->frame();
    day.size.height = std::max(0.0, day.size.height + change);
    scrvEpgTable->setFrame(day);
    for (const auto& table : arrDayTables) {
        ui::Rect t = table->frame();
        t.size.height = day.size.height;
        table->setFrame(t);
    }
    scrvEpgTable->setContentSize(ui::Size(scrvEpgTable->contentSize().width, day.size.height));
}

// The order of the checks decides. A programme on air is Live even if it began before the
// time-shift window. With a window of 3 hours at 20:00, one from 16:30 to 17:30 is CatchUp, as
// 19:30 has passed, while one from 17:30 to 18:30 is TimeShift. The end itself no longer counts as
// Live.
ZVLiveEpgBottomSwipeView::EpgState ZVLiveEpgBottomSwipeView::epgStateFor(const ZVEpg& epg, double now,
                                                                         double timeMoveTotal) {
    if (!epg.startTime) return EpgState::None;
    auto start = ZVTimeUtil::fullDateForTimeString(*epg.startTime);
    if (!start) return EpgState::None;
    std::optional<double> end;
    if (epg.endTime) end = ZVTimeUtil::fullDateForTimeString(*epg.endTime);
    if (end && *start <= now && now < *end) return EpgState::Live;
    if (*start + timeMoveTotal <= now) return EpgState::CatchUp;
    if (end && *end <= now) return EpgState::TimeShift;
    if (*start > now) return EpgState::Future;
    // Reached by a programme that has begun within the window but has no usable end time; its row
    // gets no button.
    return EpgState::None;
}

int ZVLiveEpgBottomSwipeView::numberOfRows(ui::TableView& table, int) {
    return static_cast<int>(getEpgListWithTableViewTag(table.tag()).size());
}

std::optional<double> ZVLiveEpgBottomSwipeView::heightForRow(ui::TableView&, ui::IndexPath) { return cellHeight; }

ui::TableViewCellPtr ZVLiveEpgBottomSwipeView::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<ZVLiveEpgBottomEpgInfoCell>(
        table.dequeueReusableCell(ZVLiveEpgBottomEpgInfoCell::kIdentifier));
    // The handlers are attached only when a cell is created. Attaching them on reuse as well would
    // make one tap fire several times.
    if (!cell) {
        cell = ui::create<ZVLiveEpgBottomEpgInfoCell>();
        std::weak_ptr<ZVLiveEpgBottomSwipeView> weak = self();
        cell->btPlayBackAndPlaying->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto panel = weak.lock()) panel->onHitPlayingRoPlaybackButton(sender);
            },
            ui::TouchUpInside);
        cell->btOrder->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto panel = weak.lock()) panel->onHitEpgBookingButton(sender);
            },
            ui::TouchUpInside);
    }
    // Clears what the cell's last programme left behind. It comes before the check below, so a row
    // without a programme stays blank with both buttons hidden.
    cell->resetLook();
    auto list = getEpgListWithTableViewTag(table.tag());
    if (ip.row < 0 || ip.row >= static_cast<int>(list.size()) || !list[ip.row]) return cell;
    const ZVEpg& epg = *list[ip.row];
    if (epg.startTime)
        if (auto start = ZVTimeUtil::fullDateForTimeString(*epg.startTime))
            cell->labEpgBeginTime->setText(ZVTimeUtil::formatShortTimeDate(*start));
    cell->labEpgName->setText(epg.programName.value_or(""));
    switch (epgStateFor(epg, core::nowWall(), timeMoveTotal)) {
    case EpgState::CatchUp:
        // Without a playable URL the button stays hidden, though the programme is old enough for
        // catch-up.
        if (hasHttpCatchUpUrl(epg)) {
            cell->btPlayBackAndPlaying->setHidden(false);
            cell->btPlayBackAndPlaying->setTag(ip.row);
        }
        break;
    case EpgState::TimeShift:
        cell->btPlayBackAndPlaying->setHidden(false);
        cell->btPlayBackAndPlaying->setTitle(ui::localized("时移"));
        cell->btPlayBackAndPlaying->setTitleColor(liveui::color("textcolor_1"));
        // The tag holds both the action and the row: catch-up uses the row itself, live uses -1
        // and time-shift uses -2 - row. Row 0 becomes -2 and row 3 becomes -5.
        cell->btPlayBackAndPlaying->setTag(-2 - ip.row);
        break;
    case EpgState::Live:
        cell->btPlayBackAndPlaying->setHidden(false);
        cell->btPlayBackAndPlaying->setTitle(ui::localized("正在直播"));
        cell->btPlayBackAndPlaying->setTitleColor(liveui::color("textcolor_1"));
        cell->btPlayBackAndPlaying->titleLabel()->setFont(ui::Font::systemFont(13));
        cell->btPlayBackAndPlaying->setTag(-1);
        cell->labEpgBeginTime->setTextColor(liveui::color("textcolor_8"));
        cell->labEpgName->setTextColor(liveui::color("textcolor_8"));
        break;
    case EpgState::Future:
        cell->btOrder->setHidden(false);
        cell->btOrder->setSelected(
            ZVProgramBookingUtil::sharedSingleton().isAlreadyInBookedWithEpgProgramID(epg.programID.value_or("")));
        cell->btOrder->setTag(ip.row);
        break;
    case EpgState::None: break;
    }
    return cell;
}

// Reads the tag scheme set in cellForRow: -5 gives -2 + 5 = row 3 for time-shift. The list may
// have been replaced since the row was drawn, so the index is checked before use.
void ZVLiveEpgBottomSwipeView::onHitPlayingRoPlaybackButton(ui::Control& sender) {
    auto d = delegateEpgBottomViewSwipe.lock();
    if (!d) return;
    int tag = sender.tag();
    auto list = shownList();
    if (tag == -1) {
        d->onHitPlayLivingButtonInEpgCell();
    } else if (tag <= -2) {
        size_t index = static_cast<size_t>(-2 - tag);
        if (index < list.size()) d->onHitTimeMoveButtonInEpgCell(list[index]);
    } else {
        size_t index = static_cast<size_t>(tag);
        if (index < list.size()) d->onHitPlaybackButtonInEpgCell(list[index]);
    }
}

void ZVLiveEpgBottomSwipeView::onHitEpgBookingButton(ui::Control& sender) {
    toggleBooking(sender, shownList(), delegateEpgBottomViewSwipe.lock());
}

// The button's state before the tap decides between unbooking and booking. The delegate is told
// first and the button then flips without waiting for a result; with a null delegate it flips all
// the same. A tag outside the list does nothing.
void ZVLiveEpgBottomSwipeView::toggleBooking(ui::Control& sender, const std::vector<ZVEpgPtr>& list,
                                             const std::shared_ptr<ZVLiveEpgBottomSwipeViewDelegate>& d) {
    int tag = sender.tag();
    if (tag < 0 || static_cast<size_t>(tag) >= list.size()) return;
    if (sender.isSelected()) {
        if (d) d->onHitOrderbuttonUnbookingEpgInEpgCell(list[tag]);
        sender.setSelected(false);
    } else {
        if (d) d->onHitOrderButtonBookingInEpgCell(list[tag]);
        sender.setSelected(true);
    }
}
