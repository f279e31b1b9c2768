#pragma once
// The play rights of a live channel: the inherited fields carry the live
// right, the two added ones the time-shift right.
#include <memory>
#include <string>

#include "shell/ZVAuthErrorInfo.h"

class ZVLiveAuthErrorInfo : public ZVAuthErrorInfo {
public:
    // "authResultOk" when time-shift play is granted.
    const std::string& errorCodeTimeShit() const { return errorCodeTimeShit_; }
    void setErrorCodeTimeShit(std::string v) { errorCodeTimeShit_ = std::move(v); }
    // Appended to a time-shift play URL; "" when the right is refused.
    const std::string& strTimeShitPlayingAppending() const { return strTimeShitPlayingAppending_; }
    void setStrTimeShitPlayingAppending(std::string v) { strTimeShitPlayingAppending_ = std::move(v); }

private:
    std::string errorCodeTimeShit_;
    std::string strTimeShitPlayingAppending_;
};

using ZVLiveAuthErrorInfoPtr = std::shared_ptr<ZVLiveAuthErrorInfo>;
