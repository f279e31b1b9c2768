/*
 * Compares the hardware string, read at each call, with two exact values; the shared instance
 * keeps no state.
 */
#include "foundation/UIDeviceHardware.h"

#include "platform/core/DeviceFacts.h"

UIDeviceHardware& UIDeviceHardware::sharedSingleton() {
    static UIDeviceHardware instance;
    return instance;
}

bool UIDeviceHardware::isIphone6OrIphone6plus() const {
    const auto& hardware = core::device().hardware;
    return hardware == "iPhone7,2" || hardware == "iPhone7,1";
}
