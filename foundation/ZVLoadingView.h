#pragma once
// The overlay a table shows while a load runs: a spinner and a text
// ("装载中..." by default) at the loading offset from the top.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

class ZVLoadingView : public ui::View {
public:
    static constexpr double kDefaultOffset = 120;
    using View::View;
    void init() override;
    std::string className() const override { return "ZVLoadingView"; }

    void showWithText(const std::string& text);
    void hide();
    double loadingOffset() const { return offset_; }
    void setLoadingOffset(double y);
    void layoutSubviews() override;

    std::shared_ptr<ui::ActivityIndicatorView> activityView;
    std::shared_ptr<ui::Label> textLabel;

private:
    double offset_ = kDefaultOffset;
};
