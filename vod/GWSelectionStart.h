#pragma once
#include <memory>
#include <optional>
#include <string>

// The gateway's answer to a selection start (VOD, resume or channel).
class GWSelectionStart {
public:
    std::optional<std::string> purchaseToken;
    std::optional<std::string> previewAssetId;
};

using GWSelectionStartPtr = std::shared_ptr<GWSelectionStart>;
