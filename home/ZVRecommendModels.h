#pragma once
// The home tab's recommendation records.
#include <memory>
#include <string>
#include <vector>

// One recommended programme; opens the VOD detail page.
struct ZVRecommendVodItem {
    std::string programID;
    std::string programName;
    // The carousel caption.
    std::string description;
    std::string imageUrl;
};
using ZVRecommendVodItemPtr = std::shared_ptr<ZVRecommendVodItem>;

// The same programme with its descriptive texts.
struct ZVRecommendVodItemEx {
    std::string programID;
    std::string programName;
    std::string description;
    std::string imageUrl;
    std::string programDes;
    std::string actors;
    std::string director;
    std::string programTime;
    std::string provider;
    std::string categoryName;
};
using ZVRecommendVodItemExPtr = std::shared_ptr<ZVRecommendVodItemEx>;

// One recommended VOD column with its programmes in reply order.
struct ZVRecommendList {
    std::string columnID;
    std::string columnName;
    std::string imageUrl;
    std::string description;
    std::vector<ZVRecommendVodItemPtr> arrRecommendList;
};
using ZVRecommendListPtr = std::shared_ptr<ZVRecommendList>;

// One recommended channel.
struct ZVRecommendLiveItem {
    std::string channelId;
    std::string channelName;
    std::string description;
    // The position in the recommendation, as text.
    std::string index;
    std::string imageUrl;
};
using ZVRecommendLiveItemPtr = std::shared_ptr<ZVRecommendLiveItem>;
