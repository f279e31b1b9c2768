#pragma once
// Accelerometer samples, sent to the box as its gravity-sensor events while
// the touch pad's sensor switch is on.

#include <atomic>
#include <memory>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/JsonFwd.h"
#include "platform/sdk/MotionManager.h"

struct ZVSensor {
    int type = 0;
    double time = 0;
    int accuracy = 0;
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
};

class ZVSensorUtil {
public:
    static constexpr double kUpdateInterval = 0.5;
    static constexpr int kSensorType = 9;

    static ZVSensorUtil& sharedSingleton();

    // Starts sampling for the box at `hostIp`; starting again moves the
    // samples to the new box.
    void startSensor(const std::string& hostIp);
    void stopSensor();
    // One sample to the remembered box (main thread).
    void sendGrabity(const ZVSensor& sensor);
    void sendSensor(const ZVSensor& sensor, const std::string& hostIP);
    static core::Json sensorBody(const ZVSensor& sensor);

    sdk::MotionManager& motionManager() { return *motionManager_; }
    core::dispatch::Queue& queueMotion() { return *queueMotion_; }
    const std::string& hostIp() const { return hostIp_; }

private:
    ZVSensorUtil();

    sdk::MotionManager* motionManager_;
    core::dispatch::Queue* queueMotion_;
    std::string hostIp_;
    // Moves on every start and stop, so a reading already on its way to the
    // main thread is not sent after a stop.
    std::atomic<unsigned long long> run_{0};
};
