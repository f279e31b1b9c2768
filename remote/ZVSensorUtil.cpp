/*
 * Samples the accelerometer and sends the readings to one box as JSON events. Readings arrive on
 * the global queue, become a ZVSensor there and hop to the main queue, where sendGrabity() adds
 * the address in hostIp_ and sendSensor() hands the body to ZVUdpUtil. Starting and stopping both
 * move run_, and a reading is sent only while the number its run began with is still current.
 */
#include "remote/ZVSensorUtil.h"

#include "boxlink/ZVUdpUtil.h"
#include "foundation/ZVLog.h"
#include "platform/core/Log.h"
#include "remote/ZVEventNumber.h"

using core::Json;

ZVSensorUtil& ZVSensorUtil::sharedSingleton() {
    static ZVSensorUtil util;
    return util;
}

ZVSensorUtil::ZVSensorUtil() : motionManager_(&sdk::MotionManager::shared()), queueMotion_(&core::dispatch::global()) {}

void ZVSensorUtil::startSensor(const std::string& hostIp) {
    core::log::infof("startSensor:%s", hostIp.c_str());
    hostIp_ = hostIp;
    // Counted before the availability check, so a start that finds no accelerometer still cuts off
    // readings from the run before it.
    const auto run = ++run_;
    if (!motionManager_->isAccelerometerAvailable()) {
        core::log::info("This device has no accelerometer");
        return;
    }
    motionManager_->setAccelerometerUpdateInterval(kUpdateInterval);
    auto* manager = motionManager_;
    motionManager_->startAccelerometerUpdates(*queueMotion_,
                                              [this, manager, run](const std::optional<sdk::AccelerometerData>& data,
                                                                   const std::optional<sdk::MotionError>& error) {
                                                  if (error || !data) {
                                                      // The first error or missing reading ends the
                                                      // updates. run_ stays as it is, so readings already
                                                      // queued for the main thread still go out.
                                                      manager->stopAccelerometerUpdates();
                                                      return;
                                                  }
                                                  ZVSensor sensor;
                                                  sensor.type = kSensorType;
                                                  sensor.time = data->timestamp;
                                                  sensor.accuracy = 0;
                                                  // The sign is flipped and the value scaled by ten on
                                                  // all three axes: a z of -1, lying flat face up,
                                                  // goes out as 10.0.
                                                  sensor.a = data->x * -10.0;
                                                  sensor.b = data->y * -10.0;
                                                  sensor.c = data->z * -10.0;
                                                  core::dispatch::main().async([this, sensor, run] {
                                                      // Compared here rather than on the global queue,
                                                      // because a stop can come between the reading and
                                                      // this block.
                                                      if (run == run_.load()) sendGrabity(sensor);
                                                  });
                                              });
}

void ZVSensorUtil::stopSensor() {
    core::log::infof("stopSensor:%s", hostIp_.c_str());
    ++run_;
    motionManager_->stopAccelerometerUpdates();
}

void ZVSensorUtil::sendGrabity(const ZVSensor& sensor) { sendSensor(sensor, hostIp_); }

Json ZVSensorUtil::sensorBody(const ZVSensor& sensor) {
    Json body = Json::object();
    body["type"] = sensor.type;
    body["accuracy"] = sensor.accuracy;
    body["eventTime"] = zvremote::milliseconds(sensor.time);
    body["x"] = zvremote::floatNumber(sensor.a);
    body["y"] = zvremote::floatNumber(sensor.b);
    body["z"] = zvremote::floatNumber(sensor.c);
    return body;
}

void ZVSensorUtil::sendSensor(const ZVSensor& sensor, const std::string& hostIP) {
    zvGuard("sendSensor:hostIP:", [&] { ZVUdpUtil::sharedSingleton().sendSensor(sensorBody(sensor), hostIP); });
}
