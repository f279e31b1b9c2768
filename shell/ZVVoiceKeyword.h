#pragma once
// One keyword list of the portal: its version (compared by integer value) and
// name → comma-separated spoken aliases, in reply order.
#include <memory>
#include <string>

#include "platform/core/Json.h"

class ZVVoiceKeyword {
public:
    std::string version;
    core::Json keywords = core::Json::object();
};

using ZVVoiceKeywordPtr = std::shared_ptr<ZVVoiceKeyword>;
