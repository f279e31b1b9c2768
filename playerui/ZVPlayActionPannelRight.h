#pragma once
// The player's right side panel: the episode button ("选集"), beside which
// the screen hangs the episode list, and the help button ("帮助").
#include <memory>
#include <string>

#include "foundation/ZVHorButton.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

class ZVPlayActionPannelRight : public ui::View {
public:
    static constexpr double kWidth = 48, kHeight = 102;
    // The panel is 48 × 102 at the origin whatever frame it is given.
    explicit ZVPlayActionPannelRight(ui::Rect frame = {}) : ui::View(frame) {}
    void init() override;
    std::string className() const override { return "ZVPlayActionPannelRight"; }

    std::shared_ptr<ui::ImageView> imgvBack;
    std::shared_ptr<ZVHorButton> btSelectEpisodes, btHelp;
    // Made and set by the screen.
    std::shared_ptr<ui::ScrollView> episodeScrollView;
    std::shared_ptr<ui::ImageView> imgvPlayHelpRight;
    std::shared_ptr<ui::Control> controlPlayHelpRight;
};
