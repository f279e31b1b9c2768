#pragma once
// The main tab bar: 0 home, 1 live, 2 VOD, 3 business hall, 4 search.
#include "platform/ui/ViewController.h"

class ZVUITabBarController : public ui::TabBarController {
public:
    enum Tab { kTabHome = 0, kTabLive = 1, kTabVod = 2, kTabBusiness = 3, kTabSearch = 4 };
    // An index outside the tabs is ignored, so a stale index never blanks the screen.
    void setSelectedIndex(int index);
    unsigned supportedInterfaceOrientations() const override { return ui::MaskPortrait; }
};
