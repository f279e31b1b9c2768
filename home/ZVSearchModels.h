#pragma once
// The search tab's records.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "live/ZVLiveInfo.h"
#include "platform/core/Json.h"
#include "vod/ZVVodInfo.h"

// One hot search word.
struct ZVKeyword {
    std::string keyword;
    long long times = 0;
};
using ZVKeywordPtr = std::shared_ptr<ZVKeyword>;

// One category of the general search; subId "0" stands for "all" in the tabs.
struct ZVSearchCategory {
    long long rootType = 0;  // 1 live, 2 VOD
    std::string subId;
    std::string subName;
    long long count = 0;
};
using ZVSearchCategoryPtr = std::shared_ptr<ZVSearchCategory>;

// A hit of the general search: a channel for root type 1, a programme for 2.
using ZVSearchHit = std::variant<ZVLiveInfoPtr, ZVVodInfoPtr>;

struct ZVSearchResult {
    long long columnSize = 0;
    long long count = 0;
    // The root type asked for.
    long long rootType = 0;
    std::vector<ZVSearchHit> arrResult;
    std::vector<ZVSearchCategoryPtr> arrCategory;
};
using ZVSearchResultPtr = std::shared_ptr<ZVSearchResult>;

// One channel whose name or programme matches.
struct ZVSearchChannelInfo {
    std::string channelID;
    std::string channelName;
    // The one logo chosen for this device; "" when the reply offered none.
    std::string imageUrl;
    std::string programName;
};
using ZVSearchChannelInfoPtr = std::shared_ptr<ZVSearchChannelInfo>;

// One matching programme of a channel.
struct ZVSearchLiveDetail {
    enum Status : unsigned { kEnded = 0, kOnAir = 1, kNotStarted = 2 };

    std::string channelID;
    std::string channelName;
    std::string programID;
    std::string programName;
    std::string startTime;  // yyyyMMddHHmmss, device zone
    std::string endTime;
    // Resolution key → catch-up URL.
    core::Json historyUrl = core::Json::object();
    unsigned epgStatus = kEnded;
};
using ZVSearchLiveDetailPtr = std::shared_ptr<ZVSearchLiveDetail>;
