#pragma once
// The heads-up view every notice is built on: a dark rounded box centred in
// its host (moved by an offset) holding a spinner, a custom view or nothing,
// over a label and a detail label. Shown and hidden with a fade on the main clock.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ZVHudView : public ui::View {
public:
    enum class Mode { Indeterminate, Text, CustomView };
    // Fade in and out.
    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kIndicatorSize = 37;
    static constexpr double kLabelGap = 4;

    // Sized to the host's bounds; not yet added to it.
    static std::shared_ptr<ZVHudView> initWithView(const std::shared_ptr<ui::View>& host);
    // Made, added to the host and shown.
    static std::shared_ptr<ZVHudView> showHUDAddedTo(const std::shared_ptr<ui::View>& host, bool animated);

    void init() override;
    std::string className() const override { return "ZVHudView"; }

    Mode mode() const { return mode_; }
    void setMode(Mode m);
    const std::string& labelText() const { return label_->text(); }
    void setLabelText(const std::string& t);
    const std::string& detailsLabelText() const { return details_->text(); }
    void setDetailsLabelText(const std::string& t);
    void setLabelFont(const ui::Font& f);
    void setDetailsLabelFont(const ui::Font& f);
    double margin() const { return margin_; }
    void setMargin(double m);
    double xOffset() const { return xOffset_; }
    void setXOffset(double x);
    double yOffset() const { return yOffset_; }
    void setYOffset(double y);
    std::shared_ptr<ui::View> customView() const { return custom_; }
    void setCustomView(std::shared_ptr<ui::View> v);

    bool removeFromSuperViewOnHide = false;
    // Runs once each time the view has finished hiding.
    std::function<void()> completionBlock;

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds of the main clock; a later show or hide replaces it.
    void hide(bool animated, double delay);
    // True from show until hiding starts.
    bool isShowing() const { return showing_; }

    std::shared_ptr<ui::View> bezelView() const { return bezel_; }
    std::shared_ptr<ui::Label> label() const { return label_; }
    std::shared_ptr<ui::Label> detailsLabel() const { return details_; }
    std::shared_ptr<ui::ActivityIndicatorView> indicator() const { return indicator_; }

    void layoutSubviews() override;
    std::string describe() const override;

private:
    void finishHiding();
    void cancelDelayedHide();

    Mode mode_ = Mode::Indeterminate;
    double margin_ = 20, xOffset_ = 0, yOffset_ = 0;
    bool showing_ = false;
    uint64_t generation_ = 0;
    std::shared_ptr<ui::View> bezel_, custom_;
    std::shared_ptr<ui::Label> label_, details_;
    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
    core::TimerPtr hideTimer_;
};
