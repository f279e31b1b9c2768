#pragma once
#include <memory>
#include <optional>
#include <string>

// The status of one programme in a column, as the portal sends it.
class ZVVodStatus {
public:
    std::optional<std::string> programID;
    std::optional<std::string> status;
};

using ZVVodStatusPtr = std::shared_ptr<ZVVodStatus>;
