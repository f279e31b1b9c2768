/*
 * Sends taps on the speak button to a delegate and does no speech work itself.
 */
#pragma once
// The voice page of the remote: a help picture and one tap-to-speak button.
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

// The empty default body lets a delegate ignore the tap.
class ZVRemoteVoiceModeViewDelegate {
public:
    virtual ~ZVRemoteVoiceModeViewDelegate() = default;
    virtual void onHitVoiceButtonInVoiceModeView(ui::Button&) {}
};

class ZVRemoteVoiceModeView : public ui::View {
public:
    using ui::View::View;
    void init() override;
    std::string className() const override { return "ZVRemoteVoiceModeView"; }

    // Held weakly, so the page does not keep its delegate alive; once the delegate is gone, a tap
    // does nothing.
    std::weak_ptr<ZVRemoteVoiceModeViewDelegate> delegateVoiceModeView;
    void setDelegateVoiceModeView(std::weak_ptr<ZVRemoteVoiceModeViewDelegate> d) {
        delegateVoiceModeView = std::move(d);
    }
    void setVoiceModeViewImageAndColor();

    std::shared_ptr<ui::ImageView> help() const { return help_; }
    std::shared_ptr<ui::Button> button() const { return button_; }
    std::shared_ptr<ui::Label> caption() const { return caption_; }

private:
    // The three subviews are null until init has run, and so are their accessors.
    std::shared_ptr<ui::ImageView> help_;
    std::shared_ptr<ui::Button> button_;
    std::shared_ptr<ui::Label> caption_;
};
