// The gateway roads of the panel's lists: answers are taken only when they
// name this screen as their controller.
#include "playerui/ZViPhonePlayerViewController.h"

void ZViPhonePlayerViewController::gatewayAnswer(const std::string& name, const core::Notification& note) {
    auto it = note.userInfo.find("controller");
    if (it == note.userInfo.end()) return;
    auto* token = std::any_cast<std::shared_ptr<int>>(&it->second);
    if (!token || *token != gatewayToken_) return;
    (void)name;
}

void ZViPhonePlayerViewController::gatewayTodayEpgList() { isLoadingEpgOrProgramList = false; }

void ZViPhonePlayerViewController::gatewayPlaybackEpgList() { isLoadingEpgOrProgramList = false; }
