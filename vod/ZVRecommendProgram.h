/*
 * A plain shared record whose optional strings keep an absent value distinct from empty.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

class ZVRecommendProgram {
public:
    std::optional<std::string> programId;
    std::optional<std::string> programName;
    std::optional<std::string> imageUrl;
};

using ZVRecommendProgramPtr = std::shared_ptr<ZVRecommendProgram>;
