#pragma once
// One service (an application) on the set-top box that the phone can open.
#include <memory>
#include <string>

class ZVBusinessInfo {
public:
    std::string name;      // shown, and the name spoken to open it
    std::string url;       // handed to the box to open the service
    std::string imageUrl;  // the tile picture
};

using ZVBusinessInfoPtr = std::shared_ptr<ZVBusinessInfo>;
