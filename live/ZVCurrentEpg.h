/*
 * Carries what a channel shows now and next as optional texts, so a missing detail stays distinct
 * from an empty one. An object with nothing set stands for no programme information.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// The programme on air and the next one of one channel.
class ZVCurrentEpg {
public:
    std::optional<std::string> channelID;
    std::optional<std::string> currentProgramName;
    std::optional<std::string> currentProgramDes;
    std::optional<std::string> currentStartTime;
    std::optional<std::string> currentEndTime;
    std::optional<std::string> nextProgramName;
    std::optional<std::string> nextProgramDes;
    std::optional<std::string> nextStartTime;
    std::optional<std::string> nextEndTime;
};

using ZVCurrentEpgPtr = std::shared_ptr<ZVCurrentEpg>;
