#pragma once
// The seek-feedback overlay: a direction or cancel icon, the position and
// state texts, a bar, and the cancel hint.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVFastForwardBackView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVFastForwardBackView"; }
    void setCurrentImage(const std::shared_ptr<ui::Image>& image);  // seek mode
    void setCancelImage(const std::shared_ptr<ui::Image>& image);   // cancel mode
    void setCurrentTimeLabel(const std::string& text);
    void setCurrentStateLabel(const std::string& text);
    void setCurrentProgressValue(double value);
    double getCurrentProgressValue() const;

    std::shared_ptr<ui::ImageView> currentStateImgV;
    std::shared_ptr<ui::Label> timeLabel, stateLabel, cancelLabel;
    std::shared_ptr<ui::View> progressBackGroundView, progressCurrentView;

private:
    bool pad_ = false;
};
