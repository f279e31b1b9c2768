#pragma once
// One advert, from the portal's advert list or from the advert server.
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

class ZVAdvertisement {
public:
    std::string adID;
    std::string adTitle;
    // Portal kinds "1" carousel, "2" before play, "3" pause, "6" video before
    // play; for advert-server creatives the reply's creative type.
    std::string adType;
    long long adIndex = 0;  // carousel position; -1 for portal adverts of other kinds
    std::string adContentType;
    std::string adDescription;
    std::string adShowUrl;    // the picture or video
    std::string adTargetUrl;  // opened on tap
    double adDuration = 0;    // seconds
    bool adCanSkipByGuest = false;
    bool adCanSkipByMember = false;

    // A portal advert object. nullptr unless it is an object with at least
    // one member; members of unexpected kinds read as empty or 0.
    static std::shared_ptr<ZVAdvertisement> toAdvertisement(const core::Json& portalAdvert);
    // An advert-server creative. `creativeBase` is the address the creative
    // files lie under; adType is left for the caller, who knows the reply's
    // creative type.
    static std::shared_ptr<ZVAdvertisement> toAdvertisementNew(const core::Json& creative,
                                                               std::string_view creativeBase);
};

using ZVAdvertisementPtr = std::shared_ptr<ZVAdvertisement>;
