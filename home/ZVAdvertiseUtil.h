#pragma once
// Adverts and notices: the portal's advert list (kept for the process), the
// advert server's slots (configuration "207", creatives under "209") and the
// notice service ("208").
//
// Every operation is synchronous (callers use a global queue). Advert-server
// and notice requests are GETs with the setting "advert.timeoutSeconds"
// (10 s); each query key and value is percent-encoded with only the
// unreserved characters kept, so the server decodes exactly what was given.
// A configured address that is not an http(s) URL makes no request. Log
// lines name the operation and the address without its query (which holds
// the user) and never the reply.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "home/ZVAdvertModels.h"
#include "model/ZVAdvertisement.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

class ZVAdvertiseUtil {
public:
    static constexpr const char* kRecommend = "advertisementRecommend";
    static constexpr const char* kPlayerBegin = "advertisementPlayerBegin";
    static constexpr const char* kPlayerPause = "advertisementPlayerPause";
    static constexpr const char* kPlayerBeginVideo = "advertisementPlayerBeginVideo";
    // The kind → its adverts in reply order.
    using AdvertKinds = std::map<std::string, std::vector<ZVAdvertisementPtr>>;
    // Query pairs in the order they are sent.
    using QueryPairs = std::vector<std::pair<std::string, std::string>>;

    static ZVAdvertiseUtil& sharedSingleton();
    // Empties the kept portal list. For tests.
    void resetForTests();

    // ---- the portal's list ----
    // The four kinds (also kept as dicAdAll), or nothing (error handed back).
    std::optional<AdvertKinds> getAdvertisementList(core::ErrorPtr* error = nullptr);
    // The kept list when there is one, else a fetch.
    std::optional<AdvertKinds> getAdvertisementListCached(core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVAdvertisementPtr>> getAdPlayerBeginList();
    std::optional<std::vector<ZVAdvertisementPtr>> getAdPlayerPauseList();
    std::optional<std::vector<ZVAdvertisementPtr>> getVideoAdPlayerBeginList();
    // Never fetches.
    bool isGotVideoAd() const;
    AdvertKinds dicAdAll() const;

    // ---- the advert server ----
    std::vector<ZVAdvertisementPtr> getAdRecommendList();
    // The reply object plus "adListNew" (the converted creatives); nothing
    // and the error on a transport failure; {} without a usable address.
    std::optional<core::Json> getAdvertisementStartUp(core::ErrorPtr* error = nullptr);
    // Type "1" is the advert before play, anything else the pause advert.
    std::vector<ZVAdvertisementPtr> getAdvertisementListWithChannelId(const std::string& channelId,
                                                                      const std::string& type);
    std::vector<ZVAdvertisementPtr> getAdvertisementListWithColumnId(const std::string& columnId,
                                                                     const std::string& type);
    std::vector<ZVAdvertisementPtr> getAdvertisementListWithAbsTime(const std::string& absTime,
                                                                    const std::string& channelId,
                                                                    const std::string& type);

    // ---- notices ----
    // An empty user id is left out. A reply that is no array gives none.
    std::vector<ZVNoticeInfomationPtr> getNoticeInfos(const std::string& positionId, const std::string& userId,
                                                      const std::string& noticeId);

    // The address with "?userid=" or "&userid=" and the user (or "freeuser"), encoded.
    static std::string getFullTargetUrlAddUserId(const std::string& target);

    // ---- one reply entry; nullptr unless a non-empty object ----
    static ZVNoticeInfomationPtr toNoticeInfo(const core::Json& entry);
    // The creatives of an advert-server list reply with its creative type.
    static std::vector<ZVAdvertisementPtr> advertsOfListReply(const core::Json& reply, const std::string& creativeBase);
    // The start-up reply as the start-up view reads it.
    static core::Json startUpResult(const core::Json& reply, const std::string& creativeBase);
    // The four kinds of a portal reply's "data.advertisements".
    static AdvertKinds kindsOfPortalReply(const core::Json& reply);
    static std::vector<ZVNoticeInfomationPtr> noticesOfReply(const core::Json& reply);
    // base + "?" + the pairs, each key and value encoded.
    static std::string buildAddress(const std::string& base, const QueryPairs& pairs);

private:
    ZVAdvertiseUtil() = default;
    std::optional<std::vector<ZVAdvertisementPtr>> kindOfCached(const char* kind);
    std::vector<ZVAdvertisementPtr> requestList(const char* operation, const QueryPairs& pairs);

    mutable std::mutex mutex_;
    AdvertKinds dicAdAll_;
};
