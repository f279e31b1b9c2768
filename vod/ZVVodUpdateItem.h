#pragma once
#include <memory>
#include <optional>
#include <string>

// The episode count of one favourite programme now, and how many episodes it
// gained since the favourite was stored.
class ZVVodUpdateItem {
public:
    std::optional<std::string> programId;
    long long totalEpisodes = 0;
    long long updatedEpisodes = 0;

    // "<ZVVodUpdateItem: 0x…, ID: …, totalEpisodes: …, updateEpisodes: …>"
    std::string description() const;
};

using ZVVodUpdateItemPtr = std::shared_ptr<ZVVodUpdateItem>;
