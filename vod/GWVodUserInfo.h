#pragma once
#include <memory>
#include <optional>
#include <string>

// The subscriber's gateway account. adminPassword is a secret: never log it.
class GWVodUserInfo {
public:
    std::string account;
    std::optional<std::string> customerGroup;
    std::optional<std::string> adminPassword;
};

using GWVodUserInfoPtr = std::shared_ptr<GWVodUserInfo>;
