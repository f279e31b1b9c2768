#pragma once
// A desktop window that stands in for the phone's screen: it shows the
// application's windows as `Renderer` draws them, turns the mouse into touches
// and the keyboard into text, and puts video under the view tree.
//
// Main thread only. Events are read on the main run loop: the window system's
// connection is a watched descriptor, and events pushed into the queue from
// anywhere post a task, so nothing polls. Frames are drawn when the view tree
// reports a change, at most once per display refresh, and while a block
// animation moves or fades a view at each refresh where it has moved half a
// pixel, drawing again only the rows it crosses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/DesktopVideo.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

union SDL_Event;

namespace ui {

struct DesktopDisplayOptions {
    // "phone" (320 × 568 points) or "tablet" (768 × 1024); setting "display.device".
    std::string device = "phone";
    // Pixels a point; setting "display.scale".
    double scale = 2;
    // Where the screenshot key writes its pictures; setting "display.screenshotDir".
    std::string screenshotDir = ".";
    std::string title = "zvclient";
    // Refreshes a second when the screen does not say; tests pin it.
    double refreshRate = 0;

    // The options as the settings give them.
    static DesktopDisplayOptions fromSettings();
};

class DesktopDisplay {
public:
    // Opens the window on SDL's video driver (the SDL_VIDEODRIVER variable or
    // hint chooses one), sets the device's screen size and scale, and starts
    // listening. nullptr with `error` filled when no window can be made.
    static std::unique_ptr<DesktopDisplay> open(const DesktopDisplayOptions& options, std::string* error = nullptr);
    ~DesktopDisplay();
    DesktopDisplay(const DesktopDisplay&) = delete;
    DesktopDisplay& operator=(const DesktopDisplay&) = delete;

    // Reads every queued event now (the run loop does this by itself).
    void processEvents();
    // Draws a frame now when something changed; true when one was presented.
    bool drawNow();

    // Frames presented since the window opened.
    uint64_t framesPresented() const { return frames_; }
    // Times the view tree was rendered for a frame (a new video picture alone renders none).
    uint64_t treeRenders() const;
    // The pixels uploaded for the last frame of the tree (empty when none).
    const Rect& lastDamage() const { return lastDamage_; }
    // What the window shows, at its own size in pixels (device size × scale).
    std::shared_ptr<Image> capture();
    bool writeScreenshot(const std::string& path);
    // What the screenshot key does: writes the window's picture into the
    // screenshot folder once the window has settled (no frame for a few
    // refreshes, a few seconds at most).
    void requestScreenshot();
    // The file the screenshot key wrote last (empty before).
    const std::string& lastScreenshot() const { return lastScreenshot_; }

    Size pixelSize() const;
    double scale() const { return scale_; }
    // SDL's window identifier, for events made up by tests.
    uint32_t windowId() const;

    // The keys, for the README and tests.
    static constexpr const char* kRotateKey = "F2";
    static constexpr const char* kScreenshotKey = "F12";

private:
    struct Impl;
    explicit DesktopDisplay(std::unique_ptr<Impl> impl);
    // SDL's event watch (the userData is the Impl): runs on whichever thread queues an event.
    static int queueWatch(void* userData, SDL_Event* event);
    void noteChange();
    void notePictureChange();
    // Reads the queued events on the next pass of the loop (once, however often asked).
    void pumpSoon();
    void scheduleFrame();
    // One frame, then another a refresh later while a block animation is on its way.
    bool drawFrame(bool force);
    bool drawFrameOnce(bool force);
    void keepAnimating();
    // `anyChange`: anything may have changed; else only what block animations move.
    bool drawTree(std::vector<std::pair<std::shared_ptr<View>, VideoFrameSource*>>& videos, bool anyChange);

    std::unique_ptr<Impl> impl_;
    double scale_ = 2;
    uint64_t frames_ = 0;
    Rect lastDamage_;
    std::string lastScreenshot_;
};

}  // namespace ui
