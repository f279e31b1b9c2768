#pragma once
// How a view that shows video hands its pictures to the desktop display: as
// planes the window uploads straight into a YUV texture, never through cairo.
#include <cstdint>
#include <functional>

namespace ui {

// One decoded picture in planar 4:2:0 form: Y at full size, U and V at half
// size (rounded up). The planes belong to the source.
struct VideoFrameRef {
    int width = 0;
    int height = 0;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int pitches[3] = {0, 0, 0};
    // Grows with every new picture, so the display uploads each one once.
    uint64_t serial = 0;
};

// Mixed into a view whose rectangle shows video. The source calls
// `notePictureChange()` on the main thread whenever a new picture is ready,
// which makes the display draw at the video's own rate.
class VideoFrameSource {
public:
    virtual ~VideoFrameSource() = default;
    // The picture to show now; false while there is none. The planes stay
    // valid until the next call on the main thread.
    virtual bool currentVideoFrame(VideoFrameRef& out) = 0;

    // True while a display puts the video under the view tree itself: the
    // renderer then leaves such a view's rectangle transparent (background,
    // contents and all) so the picture shows through, with the views drawn
    // after it on top.
    static bool displayComposites();
    static void setDisplayComposites(bool composites);

    // Called by a source on the main thread when it has a new picture. While a
    // display composites, only the video is redrawn (the tree did not change);
    // otherwise the picture is part of the tree and this is a display change.
    static void notePictureChange();
    static void setPictureChangeHook(std::function<void()> hook);
};

}  // namespace ui
