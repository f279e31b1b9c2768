#pragma once
// The application's window: it tells the outcome of a push or pull to the
// box and a failed send to the box, whichever screen is showing, and carries
// the TV button that pulls the whole screen.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

class ZVUIWindow : public ui::Window {
public:
    static constexpr double kNoticeSeconds = 2.0;
    static constexpr int kPushSuccessSound = 4095;
    static constexpr const char* kSendFailText = "指令发送失败，请检查网络";

    using ui::Window::Window;
    ~ZVUIWindow() override;
    void init() override;
    std::string className() const override { return "ZVUIWindow"; }

    // One subscription to push outcomes per call; every subscription shows the notice once.
    void addPushScreenNotificationObserver();
    // Drops every subscription to push outcomes.
    void removePushScreenNotificationObserver();

    // The TV button: asks for a pull of the whole screen.
    void onHitTvButton();
    std::shared_ptr<ui::Button> tvButton() const { return tvButton_; }

    // How a notice is shown; the default is the HUD's toast for kNoticeSeconds.
    using NoticePresenter = std::function<void(const std::string& text, double seconds)>;
    void setNoticePresenter(NoticePresenter presenter) { presenter_ = std::move(presenter); }
    // Plays a system sound (the vibration after a successful push).
    using SoundPlayer = std::function<void(int soundId)>;
    void setSoundPlayer(SoundPlayer player) { sound_ = std::move(player); }

private:
    void showNotice(const std::string& text);
    void onPushResponse(const core::Notification& n);

    NoticePresenter presenter_;
    SoundPlayer sound_;
    std::shared_ptr<ui::Button> tvButton_;
    int pushObservers_ = 0;
};
