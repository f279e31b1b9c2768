#pragma once
// The week panel of the channel guide: a strip of day tiles from the first
// catch-up day to a Sunday ahead, and below it one programme table per day,
// paged side by side. Choosing a day asks the delegate for its guide; the
// answer fills the day's table, each row marked with what can be done with
// its programme.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "liveui/ZVLiveEpgBottomEpgInfoCell.h"
#include "liveui/ZVLiveEpgWeekDateTouchView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

class ZVLiveEpgBottomSwipeViewDelegate {
public:
    virtual ~ZVLiveEpgBottomSwipeViewDelegate() = default;
    // Day offset from today: 0 today, negative in the past.
    virtual void onHitWeekDateInEpgBottomView(long long /*dayOffset*/) {}
    virtual void onHitPlaybackButtonInEpgCell(const ZVEpgPtr& /*epg*/) {}
    virtual void onHitPlayLivingButtonInEpgCell() {}
    virtual void onHitTimeMoveButtonInEpgCell(const ZVEpgPtr& /*epg*/) {}
    virtual void onHitOrderButtonBookingInEpgCell(const ZVEpgPtr& /*epg*/) {}
    virtual void onHitOrderbuttonUnbookingEpgInEpgCell(const ZVEpgPtr& /*epg*/) {}
};

class ZVLiveEpgBottomSwipeView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kTagBase = 100;
    static constexpr double kWidth = 320;
    static constexpr double kInitialHeight = 300;
    static constexpr double kWeekListHeight = 54;
    static constexpr double kTileWidth = 59;
    static constexpr double kArrowWidth = 25;
    static constexpr double kSpinnerOffsetY = 30;

    // What a programme row offers, by the time rules of the panel.
    enum class EpgState { None, CatchUp, TimeShift, Live, Future };
    // Live first (start ≤ now < end), then catch-up (start + window ≤ now),
    // time-shift (ended), future (not begun). A programme still on air is
    // always live, however long ago it began.
    static EpgState epgStateFor(const ZVEpg& epg, double now, double timeMoveTotal);

    static std::shared_ptr<ZVLiveEpgBottomSwipeView> initWithLiveBottomDelegate(
        const std::shared_ptr<ZVLiveEpgBottomSwipeViewDelegate>& delegate);

    explicit ZVLiveEpgBottomSwipeView(std::weak_ptr<ZVLiveEpgBottomSwipeViewDelegate> delegate = {})
        : delegateEpgBottomViewSwipe(std::move(delegate)) {}
    void init() override;
    std::string className() const override { return "ZVLiveEpgBottomSwipeView"; }

    void resetLiveEpgBottomViewHeight(double y, double height);
    void refreshEpgListInEpgBottomView(const std::vector<ZVEpgPtr>& list, long long dateSelectBetToday);

    void setupScrvWeekList();
    void getWeekdayDateList();
    // 1 Sunday … 7 Saturday, today in the device zone.
    static int getDateInfoOfToday();
    static std::string nsinteger2Weekday(int weekday);
    void onHitWeekDateViewSelect(ZVLiveEpgWeekDateTouchView& tile);
    void adjustScrollViewContentX(const ZVLiveEpgWeekDateTouchView& tile);
    void setWeekDateViewSelectHighlight(const ZVLiveEpgWeekDateTouchView& tile);
    void setCurrentPlayingEpgInMiddleShow(const std::vector<ZVEpgPtr>& list, ui::TableView& table);
    std::vector<ZVEpgPtr> getEpgListWithTableViewTag(int tag) const;
    void showEpgListLoading(const std::shared_ptr<ui::View>& host);
    void hideEpgListLoading();

    void onHitPlayingRoPlaybackButton(ui::Control& sender);
    void onHitEpgBookingButton(ui::Control& sender);
    // A booking button of a guide row: unbook when selected, else book, and
    // flip it whatever the booking service answers.
    static void toggleBooking(ui::Control& sender, const std::vector<ZVEpgPtr>& list,
                              const std::shared_ptr<ZVLiveEpgBottomSwipeViewDelegate>& delegate);

    // ---- table and scrolling ----
    int numberOfRows(ui::TableView& table, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

    // Day offset of a tag (tile or table).
    long long dayOffsetForTag(int tag) const { return tag - kTagBase - _playbackMaxDays; }
    std::shared_ptr<ui::TableView> tableWithTag(int tag) const;

    std::weak_ptr<ZVLiveEpgBottomSwipeViewDelegate> delegateEpgBottomViewSwipe;
    long long _playbackMaxDays = 7;
    double timeMoveTotal = 14400;
    std::vector<std::string> dateListArray;
    std::vector<std::string> weekListArray;
    std::vector<std::shared_ptr<ZVLiveEpgWeekDateTouchView>> arrWeekDateView;
    std::map<std::string, std::vector<ZVEpgPtr>> _dicmEpgListKeyTableViewTag;
    int tagOfTableEpgShow = kTagBase;
    double cellHeight = ZVLiveEpgBottomEpgInfoCell::kHeight;
    double scrvEpgContentOffset_X = 0;
    std::shared_ptr<ui::View> viewWeekList;
    std::shared_ptr<ui::ScrollView> scrvWeekList;
    std::shared_ptr<ui::ScrollView> scrvEpgTable;
    std::shared_ptr<ui::Label> labLeftArrow, labRightArrow;
    std::vector<std::shared_ptr<ui::TableView>> arrDayTables;

private:
    std::shared_ptr<ZVLiveEpgBottomSwipeView> self();
    std::vector<ZVEpgPtr> shownList() const { return getEpgListWithTableViewTag(tagOfTableEpgShow); }
};
