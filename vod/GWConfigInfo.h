#pragma once
#include <memory>
#include <string>

// The gateway's terminal configuration; an absent value is "".
class GWConfigInfo {
public:
    std::string deviceId;
    std::string client;
    std::string caRegionCode;
    std::string userType;
    std::string account;
    std::string customerGroup;
    std::string areaCode;
};

using GWConfigInfoPtr = std::shared_ptr<GWConfigInfo>;
