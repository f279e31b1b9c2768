#pragma once
// The client of the portal's VOD catalogue: columns, partner sites,
// categories, programmes and their items, the play-right appendix of a
// programme and the further catalogue services.
//
// Every operation is synchronous on the caller's thread (callers use a global
// queue). Only the reply's "data" is read: a portal-level failure shows as an
// empty list (it is logged). nullopt / nullptr means the portal path gave
// nothing, a transport error (also stored through `error` when given) or a
// reply that is no JSON object. A value of a reply is used when it is
// present, of the expected kind and not empty; anything else counts as absent.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "shell/ZVAuthErrorInfo.h"
#include "store/ZVVodFavoriteInfo.h"
#include "vod/ZVRecommendProgram.h"
#include "vod/ZVVodCategory.h"
#include "vod/ZVVodColumn.h"
#include "vod/ZVVodColumnFilterList.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodItem.h"
#include "vod/ZVVodService.h"
#include "vod/ZVVodStatus.h"
#include "vod/ZVVodUpdateItem.h"

class ZVVodUtil {
public:
    // The tablet's synthetic column of partner video sites.
    static constexpr const char* kServicesColumnId = "1000";

    static ZVVodUtil& sharedSingleton();
    // Clears the episode-update fields. For tests.
    static void resetSharedSingleton();

    // ---- browsing ----
    // On a tablet the partner-site column "1000" follows the portal's columns
    // whenever the reply was a JSON object.
    std::optional<std::vector<ZVVodColumnPtr>> getColumnInfoList(core::ErrorPtr* error = nullptr);
    // nullopt also when the reply holds no usable "services" list.
    std::optional<std::vector<ZVVodServicePtr>> getVodServicesList(core::ErrorPtr* error = nullptr);
    // A missing column id gives an empty list without a request.
    std::optional<std::vector<ZVVodCategoryPtr>> getCategoryInfoList(const std::optional<std::string>& columnId,
                                                                     core::ErrorPtr* error = nullptr);
    // Any missing text gives nullopt without a request; empty texts are sent.
    std::optional<std::vector<ZVVodInfoPtr>> getProgramInfoList(
        const std::optional<std::string>& columnId, const std::optional<std::string>& categoryId, long long start,
        long long end, const std::optional<std::string>& programName, const std::optional<std::string>& queryValue,
        long long sortType, const std::optional<std::string>& year, long long location,
        core::ErrorPtr* error = nullptr);
    // The first programme of the reply.
    ZVVodInfoPtr getProgramInfo(const std::string& programId, const std::string& assetID, const std::string& providerID,
                                core::ErrorPtr* error = nullptr);
    // An empty episode id asks for every item of the programme.
    std::optional<std::vector<ZVVodItemPtr>> getProgramInfoItem(const std::string& programId,
                                                                const std::string& assetId,
                                                                const std::string& providerId,
                                                                const std::string& episodeId,
                                                                core::ErrorPtr* error = nullptr);

    // ---- mapping of one portal record; nullptr unless a non-empty object ----
    static ZVVodColumnPtr toVodColumn(const core::Json& record);
    static ZVVodServicePtr toVodService(const core::Json& record);
    static ZVVodCategoryPtr toVodCategory(const core::Json& record);
    // Posters: a tablet keeps the entry of strictly highest bitrate by the
    // preference "supported_resolution", a phone the strictly lowest; the
    // earliest wins among equals.
    static ZVVodInfoPtr toVodInfo(const core::Json& record);
    static ZVVodItemPtr toVodItem(const core::Json& record);
    static ZVVodStatusPtr toVodStatus(const core::Json& record);
    static ZVVodColumnFilterListPtr toVodColumnFilterList(const core::Json& record);

    // ---- play right ----
    // Never nullptr: a missing id gives "authResultFailUnknow" without a check.
    ZVAuthErrorInfoPtr getAuthAndStatisticsAppendingInfoWithProgramId(const std::optional<std::string>& programId);

    // ---- further services ----
    std::optional<std::vector<ZVVodStatusPtr>> getProgramStatus(const std::optional<std::string>& programId,
                                                                const std::optional<std::string>& columnId,
                                                                core::ErrorPtr* error = nullptr);
    // Sends only with two non-empty texts; the reply is not read.
    void setProgramPrizeStatus(const std::optional<std::string>& programId, const std::optional<std::string>& comment,
                               core::ErrorPtr* error = nullptr);
    std::optional<core::Json> getProgramPrizeStatus(const std::optional<std::string>& programId,
                                                    core::ErrorPtr* error = nullptr);
    // An empty list gives nullopt without a request.
    std::optional<std::vector<ZVVodUpdateItemPtr>> getTotalEpisodes(const std::vector<std::string>& programIds,
                                                                    core::ErrorPtr* error = nullptr);
    // Counts the new episodes of each favourite and records the result in
    // hasEpisodeUpdate() and arrEpisodesUpdate().
    std::optional<std::vector<ZVVodUpdateItemPtr>> favoriteEpisodeUpdateNumber(
        const std::vector<ZVVodFavoriteInfoPtr>& favorites, core::ErrorPtr* error = nullptr);
    std::optional<std::vector<ZVRecommendProgramPtr>> getRecommendPrograms(core::ErrorPtr* error = nullptr);
    // An empty list on every failure.
    std::vector<ZVVodColumnFilterListPtr> getColumnFilterList(const std::optional<std::string>& columnId,
                                                              core::ErrorPtr* error = nullptr);
    // Asks the load balancer of the URL's host for the host to play from and
    // puts it in the URL's authority; the URL unchanged when there is no
    // usable answer. Only a host name or IPv4 literal is taken from the answer.
    std::string getProgramLoadBalancerAddress(const std::string& url);

    bool hasEpisodeUpdate() const;
    void setEpisodeUpdate(bool value);
    std::optional<std::vector<ZVVodUpdateItemPtr>> arrEpisodesUpdate() const;
    void setArrEpisodesUpdate(std::optional<std::vector<ZVVodUpdateItemPtr>> value);

private:
    ZVVodUtil() = default;

    mutable std::mutex mutex_;
    bool episodeUpdate_ = false;
    std::optional<std::vector<ZVVodUpdateItemPtr>> arrEpisodesUpdate_;
};
