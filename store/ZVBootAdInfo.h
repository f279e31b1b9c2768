#pragma once
#include <memory>
#include <string>

// One boot (start-up) advert with the path of its downloaded picture.
class ZVBootAdInfo {
public:
    std::string adId;
    std::string version;  // "yyyyMMddHHmmss"; a later time is a newer advert
    std::string imageUrl;
    long long type = 0;
    long long duration = 0;
    std::string targetUrl;
    std::string startDate;  // "yyyyMMddHHmmss"
    std::string endDate;    // "yyyyMMddHHmmss"
    std::string description;
    std::string resolution;
    std::string localAdImageUrl;  // empty until the picture is downloaded
    std::string locationid;
};

using ZVBootAdInfoPtr = std::shared_ptr<ZVBootAdInfo>;
