#pragma once
// The player's top bar: the back button, the title of what plays and, by
// layout, the lock-screen and remote-control buttons (neither has an action).
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVPlayerNavigationBar : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVPlayerNavigationBar"; }

    std::shared_ptr<ui::Button> backButton;
    std::shared_ptr<ui::Label> titleName;
    std::shared_ptr<ui::Label> titleProgram;  // never made
    std::shared_ptr<ui::Button> btLockScreen;
    std::shared_ptr<ui::Button> btnRemoteCtl;  // pad only
    std::shared_ptr<ui::ImageView> headerBg;   // pad only

    // Asks for the idiom and changes nothing.
    void setButtonsFrameWithNavBarFrame(const ui::Rect& frame);
    // The title becomes `name`; the programme is not shown.
    void refreshNavBarWithName(const std::string& name, const std::string& program);
    void resetLayout4iPhone(bool iPhone, bool showSource);
};
