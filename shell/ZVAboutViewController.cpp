/*
 * Builds the about page's single line from the version setting, with a default version.
 */
#include "shell/ZVAboutViewController.h"

#include "platform/core/Settings.h"
#include "shell/ZVAppUpdateChecker.h"

std::vector<std::string> ZVAboutViewController::lines() const {
    return {"版本 " + core::settings::text("shell.appVersion", ZVAppUpdateChecker::kDefaultAppVersion)};
}
