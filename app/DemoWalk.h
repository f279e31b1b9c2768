#pragma once
// The headless demo walk: after start-up reaches the tab bar it goes through
// the home, live and VOD tabs and the player, logging each step and drawing
// each screen it reaches into a folder as numbered pictures.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"

class ZVAppDelegate;

class DemoWalk {
public:
    // `finished` gets 0 when every step was reached, 1 when one could not be.
    DemoWalk(core::RunLoop& loop, std::string pngDir, std::function<void(int code, const std::string& why)> finished);
    ~DemoWalk();
    DemoWalk(const DemoWalk&) = delete;
    DemoWalk& operator=(const DemoWalk&) = delete;

    // Draws the whole screen as the next numbered picture "NN-<what>.png"
    // (nothing without a folder). `inFlight`: what animations move is drawn
    // where it is now, as a window shows it.
    void draw(const std::string& what, bool inFlight = false);
    // A screen start-up reached: drawn, and at the start page also the page
    // itself behind the loading view.
    void drawScreen(const std::string& screen, const std::shared_ptr<ZVAppDelegate>& delegate);

    // Starts the walk at the home tab.
    void start(const std::shared_ptr<ZVAppDelegate>& delegate);
    void stop();

private:
    void walkHomeTab(const std::shared_ptr<ZVAppDelegate>& d);
    void walkLiveTab(const std::shared_ptr<ZVAppDelegate>& d);
    void walkVodTab(const std::shared_ptr<ZVAppDelegate>& d);
    void walkPlayer(const std::shared_ptr<ZVAppDelegate>& d);
    void finish(int code, const std::string& why);
    std::string nextPicturePath(const std::string& what);

    core::RunLoop& loop_;
    std::string pngDir_;
    std::function<void(int, const std::string&)> finished_;
    int pictures_ = 0;
    core::TimerPtr step_;
};
