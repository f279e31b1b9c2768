#pragma once
// What the player's advert manager needs of the advert service: the portal's
// three advert lists and the advert server's three per-play questions. The
// advert service sits in a later subsystem and is wired in by the
// application; until it is, every list is empty, so every advert slot ends
// at once and play starts. The members are called on a global queue.
#include <functional>
#include <string>
#include <vector>

#include "model/ZVAdvertisement.h"

struct ZVPlayerAdSource {
    using List = std::vector<ZVAdvertisementPtr>;
    // The advert server's questions; `type` "1" begin, "2" pause. The error
    // code is handed back but not examined.
    using ByOne = std::function<List(const std::string& id, const std::string& type, int* errCode)>;

    std::function<bool()> isGotVideoAd;
    std::function<List()> getAdPlayerBeginList;
    std::function<List()> getAdPlayerPauseList;
    std::function<List()> getVideoAdPlayerBeginList;
    ByOne getAdvertisementListWithChannelId;
    ByOne getAdvertisementListWithColumnId;
    std::function<List(const std::string& absTime, const std::string& channelId, const std::string& type,
                       int* errCode)>
        getAdvertisementListWithAbsTime;

    static void install(ZVPlayerAdSource source);
    static void reset();
    static bool isInstalled();

    // The installed member's answer, or the empty one.
    static bool sourceIsGotVideoAd();
    static List beginList();
    static List pauseList();
    static List videoBeginList();
    static List listWithChannelId(const std::string& channelId, const std::string& type);
    static List listWithColumnId(const std::string& columnId, const std::string& type);
    static List listWithAbsTime(const std::string& absTime, const std::string& channelId, const std::string& type);
};
