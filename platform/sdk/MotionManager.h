#pragma once
// The phone's motion manager. Linux has no accelerometer, so the samples
// come from a scripted source: a list of readings (or errors) that the
// manager hands out one per update interval of the main loop's clock,
// repeating the last reading once the list is used up.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/core/RunLoop.h"

namespace sdk {

// One reading: acceleration in g along the phone's axes, and its time on
// the main loop's uptime clock.
struct AccelerometerData {
    double x = 0;
    double y = 0;
    double z = 0;
    double timestamp = 0;
};

struct MotionError {
    int code = 0;
    std::string message;
};

// One step of a script: a reading (its timestamp is set when it is handed
// out) or an error.
struct MotionScriptStep {
    std::optional<AccelerometerData> sample;
    std::optional<MotionError> error;
};

class MotionManager {
public:
    // Whether the device has an accelerometer (false unless set).
    static constexpr const char* kAvailableSetting = "sdk.motion.available";

    using Handler = std::function<void(const std::optional<AccelerometerData>&, const std::optional<MotionError>&)>;

    static MotionManager& shared();

    bool isAccelerometerAvailable() const;
    double accelerometerUpdateInterval() const;
    void setAccelerometerUpdateInterval(double seconds);

    // Readings go to `handler` on `queue`, one per interval. Starting again
    // replaces the queue and the handler. Does nothing without an
    // accelerometer. Safe from any thread.
    void startAccelerometerUpdates(core::dispatch::Queue& queue, Handler handler);
    void stopAccelerometerUpdates();
    bool isAccelerometerActive() const;

    // ---- the scripted source ----
    void setScript(std::vector<MotionScriptStep> steps);
    // Lying flat and face up: (0, 0, -1 g).
    static std::vector<MotionScriptStep> flatFaceUp();
    // Shaken along x: +1.5 g and -1.5 g alternating, `count` readings.
    static std::vector<MotionScriptStep> shake(int count);
    static MotionScriptStep errorStep(int code, std::string message);

    // Stopped, interval 0.1 s, the flat script.
    void resetForTests();

private:
    MotionManager();
    void tick(unsigned long long generation);

    mutable std::mutex mutex_;
    double interval_ = 0.1;
    bool active_ = false;
    unsigned long long generation_ = 0;
    core::TimerPtr timer_;
    core::dispatch::Queue* queue_ = nullptr;
    std::shared_ptr<Handler> handler_;
    std::vector<MotionScriptStep> script_;
    size_t next_ = 0;
};

}  // namespace sdk
