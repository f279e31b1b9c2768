#pragma once
// The start page: shown at launch while the portal address is checked (with
// failover) and a region is made sure of; then it announces the settled
// region with NOTI_LOCATION_SELECT_OK.
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class ZVNewerGuideViewController : public ui::ViewController {
public:
    void viewDidLoad() override;

    // Runs the checks on a global queue and posts on the main queue; once per page.
    void checkPortalAndRegion();
    bool isChecking() const { return checking_; }
    std::shared_ptr<ui::Label> statusLabel() const { return status_; }

    // Told on the main queue when the checks are done (after the notification).
    std::function<void(bool portalFound, bool regionStored)> onChecked;

private:
    std::shared_ptr<ui::Label> status_;
    bool started_ = false;
    bool checking_ = false;
};
