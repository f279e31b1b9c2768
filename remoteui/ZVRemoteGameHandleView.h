#pragma once
// The game-pad page of the remote: a game-controller picture whose buttons
// light while pressed. It sends nothing to the box.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVRemoteGameHandleView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteGameHandleView"; }

    std::shared_ptr<ui::Button> btTriangle, btCircle, btCross, btSquare;
    std::shared_ptr<ui::Button> btUp, btRight, btDown, btLeft, btStart, btSelect;
    std::shared_ptr<ui::Label> labStart, labSelect;
    std::shared_ptr<ui::ImageView> actionPad, directionPad;
};
