#pragma once
// The search tab's portal client (hot words, the general search, channels and
// programmes matching a keyword) and the local search history.
//
// Every portal operation is one synchronous request (callers use a global
// queue). nullopt / nullptr means the portal path gave nothing, a transport
// error (also stored through `error` when given) or a reply that is no JSON
// object. An exception inside gives the empty result instead (logged). List
// entries that are no non-empty object are passed over.
#include <optional>
#include <string>
#include <vector>

#include "home/ZVSearchModels.h"
#include "platform/core/Error.h"
#include "platform/core/Json.h"

class ZVSearchUtil {
public:
    static ZVSearchUtil& sharedSingleton();

    std::optional<std::vector<ZVKeywordPtr>> getHotSearchInfo(long long count, core::ErrorPtr* error = nullptr);
    // subId "-1" is sent as ""; categories are read only for type 0; hits
    // from "live" for root type 1, "vod" for 2, none for any other.
    ZVSearchResultPtr search(const std::string& keyword, long long start, long long end, long long rootType,
                             const std::string& subId, const std::string& columnSize, long long type,
                             core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVSearchChannelInfoPtr>> searchLiveChannel(const std::string& keyword, long long start,
                                                                         long long end,
                                                                         core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVSearchLiveDetailPtr>> searchLiveDetail(const std::string& keyword,
                                                                       const std::string& channelID, long long start,
                                                                       long long end, core::ErrorPtr* error = nullptr);

    // ---- one reply entry; nullptr unless a non-empty object ----
    static ZVKeywordPtr toKeyword(const core::Json& entry);
    static ZVSearchCategoryPtr toSearchCategory(const core::Json& entry);
    static ZVSearchChannelInfoPtr toSearchChannelInfo(const core::Json& entry);
    // epgStatus against the run loop's wall clock in the device zone; times
    // that do not parse give 0.
    static ZVSearchLiveDetailPtr toSearchLiveDetail(const core::Json& entry);
    // The status of a programme at `now`: 1 within [start, end], 2 before, 0 after.
    static unsigned epgStatusAt(const std::string& startTime, const std::string& endTime, double now);

    // ---- history ("SearchHistory", newest first, no two equal) ----
    // An empty word changes nothing.
    static void addSearchWordToHistory(const std::string& word);
    // The first `count` entries, all for 0.
    static std::vector<std::string> queryWordHistory(long long count);
    static void clearHistory();

private:
    ZVSearchUtil() = default;
};
