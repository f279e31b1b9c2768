#pragma once
#include <string>

class UIDevice_IdentifierAddition {
public:
    // Lower-case hex MD5 of the device's vendor identifier: the client's
    // identity towards the portal, the box and the push service.
    static std::string deviceUUIDHashMD5Length32();
    // The marketing name of the hardware string; an unknown string as is.
    static std::string getCurrentDeviceModel();
};
