/*
 * Passes on an index only if a tab exists there; without tabs, none.
 */
#include "shell/ZVUITabBarController.h"

void ZVUITabBarController::setSelectedIndex(int index) {
    if (index < 0 || index >= static_cast<int>(viewControllers().size())) return;
    ui::TabBarController::setSelectedIndex(index);
}
