#pragma once
#include <memory>
#include <optional>
#include <string>

// One play-history entry: the programme, the episode last watched and where
// to resume.
class ZVVodHistoryInfo {
public:
    std::optional<std::string> programID;
    std::optional<std::string> programName;
    std::optional<std::string> episodeID;
    std::optional<std::string> titleName;
    std::optional<std::string> imageUrl;
    long long lastPosition = 0;  // whole seconds; -1 = watched to the end
    std::optional<std::string> localModifyTime;
    std::optional<std::string> serverModifyTime;
    long long status = 0;
};

using ZVVodHistoryInfoPtr = std::shared_ptr<ZVVodHistoryInfo>;
