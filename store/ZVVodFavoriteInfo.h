#pragma once
#include <memory>
#include <optional>
#include <string>

// One favourite VOD programme. Stamps are milliseconds since 1970 as decimal
// text; a server stamp of "0" (or "0000" once read back from the database)
// marks a change the portal has not confirmed yet.
class ZVVodFavoriteInfo {
public:
    std::optional<std::string> programID;
    std::optional<std::string> programName;
    std::optional<std::string> actors;
    double rank = 0;
    std::optional<std::string> director;
    std::optional<std::string> year;
    std::optional<std::string> imageUrl;
    std::optional<std::string> localModifyTime;
    std::optional<std::string> serverModifyTime;
    long long status = 0;  // 0 present, -1 deleted and awaiting synchronisation
    long long totalEpisode = 0;

    // "<ZVVodFavoriteInfo: 0x…, ID: …, totalEpisode: …>"
    std::string description() const;
};

using ZVVodFavoriteInfoPtr = std::shared_ptr<ZVVodFavoriteInfo>;
