#pragma once
// Finger touches on the touch pad, turned into the box's touch events.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"
#include "platform/ui/View.h"

// One touch sample: the position on the pad scaled to 0…10000 on both
// axes, and its action (0 down, 1 up, 2 move).
struct ZVTouchPoint {
    double x = 0;
    double y = 0;
    int phase = 0;
};

class ZVTouchUtil {
public:
    static ZVTouchUtil& sharedSingleton();

    // The first touch of the set, measured in `detectView`, sent as one
    // point to the box at `hostIp`.
    void detectTouch(const ui::TouchSet& touches, const ui::Event& event, const ui::View* detectView,
                     const std::string& hostIp);
    // Builds the touch body and hands it to the box link; no list, nothing.
    void sendTouches(const std::optional<std::vector<ZVTouchPoint>>& points, double downTime, double eventTime,
                     const std::string& hostIP);
    // The body as it goes out.
    static core::Json touchBody(const std::vector<ZVTouchPoint>& points, double downTime, double eventTime);

    double lastDownTime() const { return lastDownTime_; }
    void setLastDownTime(double t) { lastDownTime_ = t; }

private:
    double lastDownTime_ = 0;
};
