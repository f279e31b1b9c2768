#pragma once
// The shared progress HUD on the key window: a status spinner that stays
// until dismissed, and success and error notices (icon and text) that go
// after their time. One HUD at a time: each show replaces what was up, and
// dismiss takes down whichever kind is showing.
#include <memory>
#include <optional>
#include <string>

#include "foundation/ZVHudView.h"

class ZVProgressHud {
public:
    enum class Kind { None, Progress, Success, Error };
    // How long a success or error notice stays when the caller names no time.
    static constexpr double kDefaultDuration = 1.5;
    // As a notice's time: it stays until dismiss() or the next show.
    static constexpr double kUntilDismissed = -1;

    static std::shared_ptr<ZVProgressHud> sharedSingleton();
    static void resetSharedSingleton();
    ZVProgressHud() = default;
    ~ZVProgressHud();
    ZVProgressHud(const ZVProgressHud&) = delete;
    ZVProgressHud& operator=(const ZVProgressHud&) = delete;

    void showWithStatus(const std::string& status);
    void showSuccessWithStatus(const std::string& status, std::optional<double> duration = std::nullopt);
    void showErrorWithStatus(const std::string& status, std::optional<double> duration = std::nullopt);
    void dismiss();

    bool isVisible() const;
    // What is up now (None once it has gone).
    Kind kind() const;
    std::string status() const;
    std::shared_ptr<ZVHudView> hudView() const { return hud_; }

private:
    void present(Kind kind, const std::string& status, std::optional<double> duration);
    std::shared_ptr<ZVHudView> hud_;
    Kind kind_ = Kind::None;
};
