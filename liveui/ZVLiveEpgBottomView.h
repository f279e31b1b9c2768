/*
 * Declares a view that is data source and delegate of its own table: row count and cells come from
 * one programme array, while day taps and play presses leave through a weakly held delegate.
 */
#pragma once
// The earlier guide panel: the same strip of days over one programme table,
// without time-shift; the programme on air is marked "正在播放".
#include <memory>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "liveui/ZVLiveEpgBottomSwipeView.h"

class ZVLiveEpgBottomView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // Both the number of past days and the index of today's tile; changing it moves every
    // tag-to-offset conversion with it.
    static constexpr int kPastDays = 7;

    explicit ZVLiveEpgBottomView(std::weak_ptr<ZVLiveEpgBottomSwipeViewDelegate> delegate = {})
        : delegateEpgBottomView(std::move(delegate)) {}
    void init() override;
    std::string className() const override { return "ZVLiveEpgBottomView"; }

    void refreshEpgListInEpgBottomView(const std::vector<ZVEpgPtr>& list);
    void resetLiveEpgBottomViewHeight(double y, double height);
    void onHitWeekDateViewSelect(ZVLiveEpgWeekDateTouchView& tile);
    void onHitPlayingRoPlaybackButton(ui::Control& sender);
    void onHitEpgBookingButton(ui::Control& sender);

    int numberOfRows(ui::TableView&, int) override { return static_cast<int>(arrEpgListForShow.size()); }
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath indexPath) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return cellHeight; }

    // Weak because the delegate may own this panel; a strong pointer would keep both alive.
    std::weak_ptr<ZVLiveEpgBottomSwipeViewDelegate> delegateEpgBottomView;
    // Filled together with the tiles, so one index serves all three arrays.
    std::vector<std::string> dateListArray, weekListArray;
    std::vector<std::shared_ptr<ZVLiveEpgWeekDateTouchView>> arrWeekDateView;
    std::vector<ZVEpgPtr> arrEpgListForShow;
    double cellHeight = ZVLiveEpgBottomEpgInfoCell::kHeight;
    // Measured from the top of the table's content; 0 means no live row was found.
    double cellCurEpgCenter_Y = 0;
    std::shared_ptr<ui::View> viewWeekList;
    std::shared_ptr<ui::ScrollView> scrvWeekList;
    std::shared_ptr<ui::TableView> tvEpgList;
};
