/*
 * Shows the constructor's title on both screen and tab bar.
 */
#include "shell/ZVTabPlaceholderViewController.h"

void ZVTabPlaceholderViewController::init() {
    ZVUIViewController::init();
    setTitle(titleText_);
    tabBarItem().title = titleText_;
}
