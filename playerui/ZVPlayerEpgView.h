#pragma once
// One programme row of the play bar's EPG strip: its start time, its name,
// the one play action that fits it and the booking action. The row sets its
// own frame by the device idiom.
#include <memory>
#include <string>

#include "live/ZVEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVPlayerEpgView : public ui::View {
public:
    static constexpr double kPhoneWidth = 79, kPhoneHeight = 88;
    static constexpr double kPadWidth = 160, kPadHeight = 160;

    ZVPlayerEpgView() = default;
    void init() override;
    std::string className() const override { return "ZVPlayerEpgView"; }
    bool isPadLayout() const { return pad_; }

    std::shared_ptr<ui::Label> labEpgBeginTime;
    std::shared_ptr<ui::Label> labEpgName;
    std::shared_ptr<ui::Button> btPlayBackAndPlaying;
    std::shared_ptr<ui::Button> btOrder;
    ZVEpgPtr curEpg;

private:
    bool pad_ = false;
};
