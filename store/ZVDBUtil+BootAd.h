#pragma once
// Boot adverts whose pictures have been downloaded, one row per advert; no
// owner and no stamps.
#include <string>
#include <vector>

#include "store/ZVBootAdInfo.h"
#include "store/ZVDBUtil.h"

class ZVDBUtil_BootAd {
public:
    // Replaces the advert's row; false when the write failed.
    static bool saveBootAdInfo(ZVDBUtil& self, const ZVBootAdInfoPtr& info);
    static bool deleteBootAdRecord(ZVDBUtil& self, const std::string& adId);
    // Every stored advert, its picture path moved into the current Caches
    // folder (the folder changes between installations). A path that does
    // not lie in the picture cache reads as "" (not downloaded).
    static std::vector<ZVBootAdInfoPtr> queryBootAdInfoList(ZVDBUtil& self);
    // True when the advert is not stored or its version is newer than the
    // stored one.
    static bool queryBootAdNeedDownload(ZVDBUtil& self, const ZVBootAdInfoPtr& info);
};
