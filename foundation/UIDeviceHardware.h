#pragma once

class UIDeviceHardware {
public:
    static UIDeviceHardware& sharedSingleton();
    // True on the two phone models whose screens need the larger layout.
    bool isIphone6OrIphone6plus() const;

private:
    UIDeviceHardware() = default;
};
