#pragma once
// The live-TV data service: categories, channels, current programmes, the
// programme guide, play rights, the time-shift and catch-up windows, and the
// portal's other live operations.
//
// Every operation is synchronous (callers run it on a background queue) and
// reads only the reply's "data", never its "status". A list operation gives
// nullopt on a portal failure (the error goes to the out-argument when one is
// given) or a reply that is no JSON object, and the empty list after a caught
// exception. The full channel list is replaced as a whole and handed out as
// an immutable list, so readers on other threads never see it change.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/ZVCurrentEpg.h"
#include "live/ZVEpg.h"
#include "live/ZVLiveCategory.h"
#include "live/ZVLiveColumn.h"
#include "live/ZVLiveInfo.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "live/ZVLiveLocalSearchChannel.h"
#include "live/ZVLiveLocation.h"
#include "live/ZVLiveNetInfo.h"
#include "live/ZVLiveNetSearchChannel.h"
#include "live/ZVLiveSearchSite.h"
#include "live/ZVLiveSite.h"
#include "live/ZVLiveStstus.h"
#include "live/ZVSDComment.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

// Play-right results (live/ZVLiveAuthErrorInfo.h).
class ZVAuthErrorInfo;
class ZVLiveAuthErrorInfo;

class ZVLiveUtil {
public:
    using ChannelList = std::shared_ptr<const std::vector<ZVLiveInfoPtr>>;

    static constexpr const char* kAllChannelsCategoryId = "-1";
    static constexpr const char* kCommentErrorDomain = "com.corvane";

    static ZVLiveUtil& sharedSingleton();
    // Forgets the full channel list and the sort type. For tests.
    static void resetSharedSingleton();

    // ---- categories, channels, current programmes ----

    // The synthetic all-channels category ("-1", "全部") first, then the
    // portal's; only the synthetic one on a failure.
    std::vector<ZVLiveCategoryPtr> getLiveCategoryList(core::ErrorPtr* error = nullptr);
    // List form: only http(s) play URLs, the device's logo, category ids.
    // Category "0", 0..1000 and no channel name also replace the full list.
    std::optional<std::vector<ZVLiveInfoPtr>> getChannelInfoListCoke(const std::string& categoryId, long long start,
                                                                     long long end, const std::string& channelName,
                                                                     const std::string& programName, long long sortType,
                                                                     core::ErrorPtr* error = nullptr);
    // Plain form: every URL kept, the portal's channel type.
    std::optional<std::vector<ZVLiveInfoPtr>> getChannelInfoList(const std::string& categoryId, long long start,
                                                                 long long end, const std::string& channelName,
                                                                 const std::string& programName, long long sortType,
                                                                 core::ErrorPtr* error = nullptr);
    // The stored full channel list when it holds a channel, else fetched
    // (category "0", 0..1000, sort type 2) and stored; nullptr on a failure.
    ChannelList getAllChannelInfoListCokeWithCache();
    // The same, reusing the stored list only when it was fetched with `sortType`.
    ChannelList getAllChannelInfoListCokeWithCache(unsigned long sortType);
    // What is stored now, without fetching.
    ChannelList cachedChannelList() const;

    std::optional<std::vector<ZVCurrentEpgPtr>> getCurrentEPGInfo(const std::string& categoryId, long long start,
                                                                  long long end, long long sortType,
                                                                  core::ErrorPtr* error = nullptr);
    // Channels paired with their current programme (the last matching entry
    // wins); nullopt when there are no channels.
    std::optional<std::vector<ZVLiveInfoWithCurrentEpgPtr>> getLiveInfoWithCurrentEpg(
        const std::string& categoryId, long long start, long long end, const std::string& channelName,
        const std::string& programName, long long sortType, core::ErrorPtr* error = nullptr);

    // Reply object → model; nullptr unless it is an object with an entry.
    static ZVLiveInfoPtr toLiveInfoCoke(const core::Json& object);
    static ZVLiveInfoPtr toLiveInfo(const core::Json& object);
    static ZVLiveCategoryPtr toLiveCategory(const core::Json& object);
    static ZVCurrentEpgPtr toCurrentEpg(const core::Json& object);

    unsigned long currentSortType() const { return currentSortType_.load(); }
    void setCurrentSortType(unsigned long sortType) { currentSortType_.store(sortType); }

    // ---- guide, play rights, windows ----

    // One channel's programmes between two dates; nullopt without a request
    // when the channel id is absent or empty.
    std::optional<std::vector<ZVEpgPtr>> getEPGInfoList(const std::optional<std::string>& channelId, double startTime,
                                                        double endTime, core::ErrorPtr* error = nullptr);
    static ZVEpgPtr toEpg(const core::Json& object);
    // "url1|url2|…" → the ".mp4" segment URLs ordered by the 14-digit stamp
    // before their ending; one URL per stamp (the later wins).
    static std::vector<std::string> getHistoryUrlQueueListWithFullUrl(const core::Json& segmentText);

    // Live and time-shift rights of a channel.
    std::shared_ptr<ZVLiveAuthErrorInfo> getAuthAndStatisticsAppendingInfoWithChannelId(
        const std::optional<std::string>& channelId);
    // Catch-up right of a programme.
    std::shared_ptr<ZVAuthErrorInfo> getAuthAndStatisticsAppendingInfoWithChannelIdAndEpgId(
        const std::optional<std::string>& channelId, const std::optional<std::string>& epgId);

    // Configuration "41" (days) and "42" (seconds); 7 and 14400 when missing
    // or below 1. Read on every call.
    long long getPlaybackMaxInDays();
    long long getTimeshiftMaxInSecounds();
    // Posts (without waiting) to the report address of a time-shift play URL.
    void sendTimemoveCountInfo(const std::string& timeshiftUrl);
    // The report address: "dvr" → "channelTs", "/playlist.m3u8" removed.
    static std::string timemoveCountAddress(const std::string& timeshiftUrl);

    // ---- other portal operations ----

    std::optional<std::vector<ZVLiveStstusPtr>> getChannelStatus(const std::optional<std::string>& channelId,
                                                                 core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveLocationPtr> getLiveLocation(core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveNetInfoPtr> getLiveLocationChannel(const std::optional<std::string>& locationId,
                                                         core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveLocationPtr> getLiveMorvickeLocation(core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveSitePtr> getLiveMorvickeSite(const std::optional<std::string>& locationId,
                                                   core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveSearchSitePtr> searchLiveSite(const std::optional<std::string>& keywords,
                                                    core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveLocalSearchChannelPtr> searchLiveLocationChannel(const std::optional<std::string>& keywords,
                                                                       core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveColumnPtr> getLiveNetColumnInfoList(core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveCategoryPtr> getLiveNetCategoryInfoList(const std::optional<std::string>& columnId,
                                                              core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveNetInfoPtr> getLiveNetChannelInfoList(const std::optional<std::string>& categoryId,
                                                            core::ErrorPtr* error = nullptr);
    std::vector<ZVLiveNetSearchChannelPtr> searchLiveNetChannel(const std::optional<std::string>& keywords,
                                                                const std::optional<std::string>& columnId,
                                                                core::ErrorPtr* error = nullptr);
    std::vector<ZVSDCommentPtr> getCommentList(const std::optional<std::string>& programId, unsigned long programType,
                                               core::ErrorPtr* error = nullptr);
    // True when the portal answered the status text "0". The head image is not sent.
    bool appendComment(const std::optional<std::string>& programId, unsigned long programType,
                       const std::optional<std::string>& headImageUrl, const std::optional<std::string>& content,
                       core::ErrorPtr* error = nullptr);

    // Ask the stream server's load balancer (POST http://<host:port>/loadbalancer,
    // 2 s) for another host; the URL with only its host replaced, or unchanged
    // on any failure or an answer that is no host name.
    std::string getChannelLoadBalancerAddress(const std::string& url);
    std::string getPlaybackLoadBalancerAddress(const std::string& url);

    static ZVLiveStstusPtr toLiveStatus(const core::Json& object);
    static ZVLiveColumnPtr toLiveColumn(const core::Json& object);
    static ZVLiveCategoryPtr toLiveNetCategory(const core::Json& object);
    static ZVLiveNetInfoPtr toLiveNetInfo(const core::Json& object, bool forLocal);
    static ZVLiveLocationPtr toLiveLocation(const core::Json& object);
    static ZVLiveSitePtr toLiveSite(const core::Json& object);
    static ZVLiveNetSearchChannelPtr toLiveNetSearchChannel(const core::Json& object);
    static ZVLiveLocalSearchChannelPtr toLiveLocalSearchChannel(const core::Json& object);
    static ZVLiveSearchSitePtr toLiveSearchSite(const core::Json& object);
    static ZVSDCommentPtr toComment(const core::Json& object);
    // "发表于3天前" and so on: the largest non-zero calendar unit from the
    // release time to now; "" when all are zero or the time is unreadable.
    static std::string commentTimeText(const std::string& releaseTime, double now);

private:
    ZVLiveUtil() = default;
    void storeChannelList(ChannelList list);

    mutable std::mutex cacheMutex_;
    ChannelList arrLiveInfoCache_;
    std::atomic<unsigned long> currentSortType_{0};
};
