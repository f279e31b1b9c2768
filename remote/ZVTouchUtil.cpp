/*
 * Turns a finger on a view into a touch event for the box. detectTouch() scales the first touch to
 * the view and maps its phase to an action, sendTouches() has touchBody() write the JSON and
 * passes it to ZVUdpUtil. lastDownTime_ is the state kept between calls: a Began touch sets it and
 * the moves and the lift after it repeat it, so the box can tell which events belong together.
 */
#include "remote/ZVTouchUtil.h"

#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVLog.h"
#include "platform/core/Log.h"
#include "remote/ZVEventNumber.h"

using core::Json;

ZVTouchUtil& ZVTouchUtil::sharedSingleton() {
    static ZVTouchUtil util;
    return util;
}

void ZVTouchUtil::detectTouch(const ui::TouchSet& touches, const ui::Event& event, const ui::View* detectView,
                              const std::string& hostIp) {
    if (touches.empty() || !touches.front() || !detectView) return;
    if (touches.size() > 1) core::log::info("Only detect one finger touch!");
    // The first touch is the one the pad tracks, so a second finger never
    // takes over the pointer.
    const auto& touch = *touches.front();
    const auto size = detectView->frame().size;
    // Written as negations so that a NaN size is refused along with zero and negative ones; the
    // division below needs a real extent.
    if (!(size.width > 0) || !(size.height > 0)) return;
    const auto location = touch.locationInView(detectView);

    ZVTouchPoint point;
    // On a pad 273 wide, 91 becomes 91 / 273 * 10000 = 3333.33.
    point.x = location.x / size.width * 10000.0;
    point.y = location.y / size.height * 10000.0;
    switch (touch.phase) {
    case ui::TouchPhase::Began:
        point.phase = 0;
        lastDownTime_ = event.timestamp;
        break;
    case ui::TouchPhase::Moved: point.phase = 2; break;
    case ui::TouchPhase::Ended:
    // A cancelled touch lifts the finger as well: the box would keep it
    // down otherwise.
    case ui::TouchPhase::Cancelled: point.phase = 1; break;
    default: point.phase = 0; break;
    }
    sendTouches(std::vector<ZVTouchPoint>{point}, lastDownTime_, event.timestamp, hostIp);
}

Json ZVTouchUtil::touchBody(const std::vector<ZVTouchPoint>& points, double downTime, double eventTime) {
    Json body = Json::object();
    body["pointCount"] = static_cast<long long>(points.size());
    body["downTime"] = zvremote::milliseconds(downTime);
    body["eventTime"] = zvremote::milliseconds(eventTime);
    // A single point goes flat into the body. An empty list takes the other branch and gives a
    // pointCount of 0 with an empty positions array.
    if (points.size() == 1) {
        body["x"] = zvremote::floatNumber(points.front().x);
        body["y"] = zvremote::floatNumber(points.front().y);
        body["action"] = points.front().phase;
    } else {
        Json positions = Json::array();
        for (size_t i = 0; i < points.size(); ++i) {
            Json p = Json::object();
            p["x"] = zvremote::floatNumber(points[i].x);
            p["y"] = zvremote::floatNumber(points[i].y);
            // The index is the place in the list, not an identity of the finger.
            p["index"] = static_cast<long long>(i);
            p["action"] = points[i].phase;
            positions.push_back(std::move(p));
        }
        body["positions"] = std::move(positions);
    }
    return body;
}

void ZVTouchUtil::sendTouches(const std::optional<std::vector<ZVTouchPoint>>& points, double downTime, double eventTime,
                              const std::string& hostIP) {
    // Only a missing list is dropped; an empty one is still sent.
    if (!points) return;
    zvGuard("sendTouches",
            [&] { ZVUdpUtil::sharedSingleton().sendTouches(touchBody(*points, downTime, eventTime), hostIP); });
}
