#pragma once
// What the remote screen reaches of screens that later subsystems build: the
// switch-screen coordinator, made whenever the remote screen is, and the
// purchase screen of a refused programme. The application installs them once
// at start-up; a member left empty falls back to a default of this folder.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ViewController.h"

struct ZVRemoteNeighbours {
    // Makes (or finds) the switch-screen coordinator; asked once, when the
    // remote screen is made.
    std::function<void()> createSwitchScreenCoordinator;
    // The purchase screen of one channel or programme.
    std::function<std::shared_ptr<ui::ViewController>(const std::string& programId)> makePurchaseScreen;

    static void install(ZVRemoteNeighbours neighbours);
    static void reset();
    // A copy of what is installed.
    static ZVRemoteNeighbours installed();

    // The installed member, else the default.
    static void callCreateSwitchScreenCoordinator();
    static std::shared_ptr<ui::ViewController> purchaseScreen(const std::string& programId);
};

// The default purchase screen while none is installed: it names the
// programme and closes on a tap.
class ZVPurchasePlaceholderViewController : public ui::ViewController {
public:
    explicit ZVPurchasePlaceholderViewController(std::string programId) : programId_(std::move(programId)) {}
    void viewDidLoad() override;
    const std::string& programId() const { return programId_; }

private:
    std::string programId_;
};
