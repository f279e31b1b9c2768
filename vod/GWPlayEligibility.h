#pragma once
#include <memory>
#include <optional>
#include <string>

// The gateway's answer to a play-eligibility check; texts as sent.
class GWPlayEligibility {
public:
    std::optional<std::string> price;
    std::optional<std::string> orderFlag;
    std::optional<std::string> rental;
    std::optional<std::string> rentalExpiration;
    std::optional<std::string> previewAssetId;
};

using GWPlayEligibilityPtr = std::shared_ptr<GWPlayEligibility>;
