#pragma once
// Records of the advert server and the notice service.
#include <memory>
#include <string>

// One creative of the advert server, as it stands in a reply.
struct ZVAdvertisementNew {
    std::string adId;
    std::string adPositionId;
    std::string adHostId;
    std::string creativeId;
    std::string creativeUrl;
    std::string gotoUrl;
    std::string content;
    std::string channelId;
    double duration = 0;  // seconds
    long long rollspeed = 0;
};
using ZVAdvertisementNewPtr = std::shared_ptr<ZVAdvertisementNew>;

// One notice; the marquee scrolls noticeContent showNum times.
struct ZVNoticeInfomation {
    std::string noticeID;
    std::string noticeTitle;
    std::string noticeContent;
    long long levelID = 0;  // the home tab shows lower levels first
    std::string levelName;
    long long showNum = 0;
    std::string startTime;
    std::string endTime;
};
using ZVNoticeInfomationPtr = std::shared_ptr<ZVNoticeInfomation>;
