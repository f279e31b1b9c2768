#pragma once
// The headless demo walk: after start-up reaches the tab bar it goes through
// the home tab, the live tab and a channel's guide with a programme played
// again, the VOD tab with an episode played and the film on sale asking to
// be bought (its purchase sheet drawn), the business hall with its add
// page, and a live channel in the player
// going back in time-shift and returning to live; it logs each step and
// draws each screen it reaches into a folder as numbered pictures. Every
// playing step waits for the picture to move.
#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"

class ZVAppDelegate;
class ZViPhonePlayerViewController;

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
    void walkPurchase(const std::shared_ptr<ZVAppDelegate>& d);
    void walkBusinessTab(const std::shared_ptr<ZVAppDelegate>& d);
    void walkPlayer(const std::shared_ptr<ZVAppDelegate>& d);
    void watchPlayer(const std::string& what, std::function<bool(ZViPhonePlayerViewController&)> playing,
                     std::function<void(const std::shared_ptr<ZViPhonePlayerViewController>&)> next);
    void closePlayer(const std::shared_ptr<ZViPhonePlayerViewController>& player, std::function<void()> next);
    static std::shared_ptr<ZViPhonePlayerViewController> playerOnScreen(const std::shared_ptr<ZVAppDelegate>& d);
    void finish(int code, const std::string& why);
    std::string nextPicturePath(const std::string& what);

    core::RunLoop& loop_;
    std::string pngDir_;
    std::function<void(int, const std::string&)> finished_;
    int pictures_ = 0;
    bool advertDrawn_ = false;
    core::TimerPtr step_;
};
