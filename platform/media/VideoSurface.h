#pragma once
// Where presented frames go: the surface keeps the latest one for drawing, a
// probe (tests, benchmarks) records each one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/DesktopVideo.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

struct AVFrame;
struct SwsContext;

namespace ui {
class Image;
}

namespace media {

// A decoded picture shared without copying; frees its frame with the last owner.
class Picture {
public:
    // Takes a new reference to `frame`.
    static std::shared_ptr<Picture> ref(const AVFrame* frame);
    ~Picture();
    const AVFrame* frame() const { return frame_; }
    int width() const;
    int height() const;

private:
    explicit Picture(AVFrame* f) : frame_(f) {}
    AVFrame* frame_;
};

struct VideoFrame {
    double pts = 0;       // seconds on the stream's time line
    double position = 0;  // seconds from the stream start
    int width = 0;
    int height = 0;
    std::shared_ptr<const Picture> picture;  // none for a scripted session's frames
};

class VideoSurface {
public:
    void present(const VideoFrame& frame);
    void clear();  // black: before the first frame and after a failure
    bool hasFrame() const;
    VideoFrame latest() const;
    // The latest picture as a premultiplied ARGB32 image, converted only now;
    // nullptr when there is none.
    std::shared_ptr<ui::Image> image() const;
    // Grows with every present() and clear(), so a drawer takes each picture once.
    uint64_t serial() const;
    // Called on the presenting thread after each present() and clear().
    void setPresentHook(std::function<void()> hook);
    ~VideoSurface();

private:
    mutable std::mutex mutex_;
    VideoFrame latest_;
    bool has_ = false;
    uint64_t serial_ = 0;
    std::function<void()> hook_;
    mutable SwsContext* sws_ = nullptr;  // cached for one source size and format
    mutable int swsW_ = 0, swsH_ = 0, swsFormat_ = -1;
};

enum class ScalingMode { Fit, Fill };

// Where a video of `videoSize` goes in `bounds`: fit keeps all of it (bars),
// fill covers the bounds (cropped). An unknown size fills the bounds.
ui::Rect destRect(ui::Size videoSize, ui::Rect bounds, ScalingMode mode);

// Headless it draws the latest picture through cairo; in a desktop window it
// hands the picture's planes to the display, which asks for them whenever the
// surface reports a new one.
class VideoSurfaceView : public ui::View, public ui::VideoFrameSource {
public:
    ~VideoSurfaceView() override;
    std::string className() const override { return "VideoSurfaceView"; }
    void setSurface(std::shared_ptr<VideoSurface> s);
    const std::shared_ptr<VideoSurface>& surface() const { return surface_; }
    void setScalingMode(ScalingMode m) { mode_ = m; }
    ScalingMode scalingMode() const { return mode_; }
    void draw(void* cairoContext, const ui::Rect& rect) const override;
    // Main thread. Planes of 4:2:0 pictures are handed over as decoded; other
    // layouts are converted once per picture.
    bool currentVideoFrame(ui::VideoFrameRef& out) override;

private:
    // One pending main-thread wake per view at most, however fast pictures come.
    struct Wake {
        std::atomic<bool> pending{false};
    };

    std::shared_ptr<VideoSurface> surface_;
    ScalingMode mode_ = ScalingMode::Fit;
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    // What the display was last given: kept alive until the next call.
    std::shared_ptr<const Picture> held_;
    AVFrame* converted_ = nullptr;
    SwsContext* sws_ = nullptr;
    int swsW_ = 0, swsH_ = 0, swsFormat_ = -1;
    uint64_t convertedSerial_ = 0;
};

class ProbeVideoSink {
public:
    struct Record {
        double pts = 0;
        double position = 0;
        int width = 0;
        int height = 0;
        double clock = 0;  // the session's time source when presented
        int counter = -1;  // read from the picture's strip; -1 without a picture
    };
    void record(const VideoFrame& frame, double clock);
    std::vector<Record> records() const;
    size_t count() const;
    Record last() const;  // a default Record when none
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
};

namespace testing {
// The frame number carried in the top rows of the test clips: one bit per
// 10-pixel block, white = 1, read at the block centres of the luma plane.
int readFrameCounter(const AVFrame* frame);
// The same reading from a rendered picture, where the video's top-left is (x0, y0)
// and `scale` pixels make one video pixel.
int readFrameCounter(const ui::Image& image, int x0, int y0, double scale = 1);
}  // namespace testing

}  // namespace media
