#pragma once
// One request sent to another device that waits for its answer.
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"

class ZVXMPPSendCommandInfo {
public:
    long long commandType = 0;  // 1 push or remote command, 2 pull
    std::string sendTo;         // the address as the caller gave it
    core::TimerPtr timerTimeout;
    std::string index;  // the request's IQ id
};
using ZVXMPPSendCommandInfoPtr = std::shared_ptr<ZVXMPPSendCommandInfo>;
