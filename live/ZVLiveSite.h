/*
 * Carries one site of a location as optional texts that stay unset until a converter fills them.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>

// A site of a location.
class ZVLiveSite {
public:
    std::optional<std::string> siteId;
    std::optional<std::string> siteName;
    std::optional<std::string> siteUrl;
    std::optional<std::string> desc;
};

using ZVLiveSitePtr = std::shared_ptr<ZVLiveSite>;
