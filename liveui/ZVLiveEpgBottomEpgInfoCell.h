#pragma once
// A programme row of the week panel: start time, name and the one button
// that fits the programme's state (live, time-shift, catch-up or booking).
#include <memory>

#include "live/ZVEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class ZVLiveEpgBottomEpgInfoCell : public ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "epgInfoCellIdentifier";
    static constexpr double kWidth = 320;
    static constexpr double kHeight = 45;
    // The buttons sit 17 + 45 points from the right edge, 45 + 20 wide.
    static constexpr double kButtonX = kWidth - 17 - 45;
    static constexpr double kButtonWidth = 45 + 20;

    ZVLiveEpgBottomEpgInfoCell() : ui::TableViewCell(Style::Default, kIdentifier) {}
    void init() override;
    std::string className() const override { return "ZVLiveEpgBottomEpgInfoCell"; }

    // Back to the look the row has when created, before a programme's state.
    void resetLook();

    std::shared_ptr<ui::Label> labEpgBeginTime;
    std::shared_ptr<ui::Label> labEpgName;
    std::shared_ptr<ui::Button> btPlayBackAndPlaying;
    std::shared_ptr<ui::Button> btOrder;
    std::shared_ptr<ui::ImageView> imgvBottomLine;
    ZVEpgPtr curEpg;
};
