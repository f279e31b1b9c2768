#pragma once
// Keeps the user's VOD favourites, VOD history, programme reminders and
// favourite channels in step with the portal's cloud.
//
// A change is always made locally first: stamped with the server-adjusted
// clock, saved, and then pushed on a global queue when the cloud switch
// ("auto_cloud_on") is on and a user is logged in. What could not be pushed
// stays unconfirmed (server stamp "0") and goes with the next full
// synchronisation, which also fetches what changed on the portal.
//
// Threads: the single-record operations and the synchronisations are called
// on the main thread; the pushes and the queries are synchronous and meant for
// a global queue. Every database write that follows a portal reply is queued
// to the main queue, and what is pushed is a copy of the caller's record, so a
// record is never written by two threads.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"
#include "store/ZVLiveCollectInfo.h"
#include "store/ZVLiveRemindInfo.h"
#include "store/ZVVodFavoriteInfo.h"
#include "store/ZVVodHistoryInfo.h"

// Told on the main queue after a synchronisation saved each kind.
class ZVCloudUtilDelegate {
public:
    virtual ~ZVCloudUtilDelegate() = default;
    virtual void didVodFavoriteUpdated() {}
    virtual void didVodHistoryUpdated() {}
    virtual void didLiveRemindUpdated() {}
    virtual void didLiveCollectUpdated() {}
};

class ZVCloudUtil : public std::enable_shared_from_this<ZVCloudUtil> {
public:
    // Kinds of syncCloudDataWithSyncType().
    enum SyncType : unsigned long {
        kSyncAll = 0,
        kSyncVodFavorite = 1,
        kSyncVodHistory = 2,
        kSyncLiveRemind = 3,
        kSyncLiveCollect = 4
    };
    // Records asked for per query request.
    static constexpr int kQueryPageSize = 100;
    // A portal that keeps sending full pages is not followed further than this.
    static constexpr int kQueryMaxPages = 100;
    // A query's records as the portal paged them (pages without a readable
    // record left out).
    template <class T>
    using Pages = std::vector<std::vector<std::shared_ptr<T>>>;

    // The booking service that follows the portal's reminders with its
    // notifications. It lives above this folder, so it is installed at
    // start-up; until then the portal's reminders are only stored.
    struct ReminderBooking {
        std::function<bool(const ZVLiveRemindInfoPtr&)> addProgramBookingWithLiveRemindInfo;
        std::function<bool(const ZVLiveRemindInfoPtr&)> removeProgramBookingWithLiveRemindInfo;
    };

    static ZVCloudUtil& sharedSingleton();
    // A fresh instance: no delegate, no booking, no synchronisation running.
    // Work still queued keeps the old instance alive until it is done. For tests.
    static void resetSharedSingleton();

    std::weak_ptr<ZVCloudUtilDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ZVCloudUtilDelegate> delegate);
    void setReminderBooking(ReminderBooking booking);

    // ---- one record: stamp, save, push ------------------------------------
    // The record's localModifyTime becomes the server-adjusted time "%.f000".
    // While the server clock is unknown it is asked first; when it cannot be
    // had, the device clock stamps the change, which is saved all the same.
    void updateVodFavoriteInfo(const ZVVodFavoriteInfoPtr& info);
    // Also sets the status to -1.
    void deleteVodFavoriteInfo(const ZVVodFavoriteInfoPtr& info);
    void updateVodHistoryInfo(const ZVVodHistoryInfoPtr& info);
    // For an entry the caller already marked deleted (status -1, server "0").
    void deleteVodHistoryInfo(const ZVVodHistoryInfoPtr& info);
    void updateLiveRemindInfo(const ZVLiveRemindInfoPtr& info);
    // For a reminder the caller already marked deleted. The deletion stays
    // stored as an unconfirmed mark until the portal reports it, so a push
    // that cannot be made now is made by the next synchronisation.
    void deleteLiveRemindInfo(const ZVLiveRemindInfoPtr& info);
    void updateLiveCollectInfo(const ZVLiveCollectInfoPtr& info);
    // Also sets the status to -1.
    void deleteLiveCollectInfo(const ZVLiveCollectInfoPtr& info);
    // Marks several favourite channels deleted at once and pushes them together.
    void deleteLiveCollectInfoList4Device(const std::vector<ZVLiveCollectInfoPtr>& list);

    // ---- pushes (synchronous; an empty list sends nothing) -----------------
    // Each element holds the record's values as text; an absent value leaves
    // out only its own member. Portal failures change nothing locally.
    // The server stamps of the reply are set on the given records and saved
    // on the main queue; the records must not be changed by others meanwhile.
    void updateVodFavoriteInfoList(const std::vector<ZVVodFavoriteInfoPtr>& list);
    void deleteVodFavoriteInfoList(const std::vector<ZVVodFavoriteInfoPtr>& list);
    void updateVodHistoryInfoList(const std::vector<ZVVodHistoryInfoPtr>& list);
    void deleteVodHistoryInfoList(const std::vector<ZVVodHistoryInfoPtr>& list);
    void updateLiveRemindInfoList(const std::vector<ZVLiveRemindInfoPtr>& list);
    void deleteLiveRemindInfoList(const std::vector<ZVLiveRemindInfoPtr>& list);
    // As updateVodFavoriteInfoList, matched by channel.
    void updateLiveCollectInfoList(const std::vector<ZVLiveCollectInfoPtr>& list);
    // The channels the portal confirms are removed locally (on the main queue).
    void deleteLiveCollectInfoList(const std::vector<ZVLiveCollectInfoPtr>& list);

    // ---- full synchronisation (main thread) --------------------------------
    // Queries every kind changed since its newest stored server stamp, saves
    // the answers, tells the delegate, then pushes every unconfirmed change.
    // Returns at once; dropped while a synchronisation runs, when nobody is
    // logged in or when the cloud switch is off.
    void syncCloudData();
    // The same for one kind (SyncType). `completed` is called with null on
    // the main thread when the run is refused or once its saves are done.
    void syncCloudDataWithSyncType(unsigned long type, std::function<void(const core::Json&)> completed);
    // Main thread only.
    bool isSyncRunning() const { return syncRunning_; }

    // ---- portal queries (synchronous) -------------------------------------
    // The records changed since `lastQueryTime` ("0" when absent or empty),
    // in reply order; nothing when the portal cannot be read. Full pages are
    // followed by the next page, so no change is left behind the newest stamp.
    std::optional<std::vector<ZVVodFavoriteInfoPtr>> getVodFavoriteInfoList(
        const std::optional<std::string>& lastQueryTime);
    std::optional<std::vector<ZVVodHistoryInfoPtr>> getVodHistoryInfoList(
        const std::optional<std::string>& lastQueryTime);
    std::optional<std::vector<ZVLiveRemindInfoPtr>> getLiveRemindInfoList(
        const std::optional<std::string>& lastQueryTime);
    std::optional<std::vector<ZVLiveCollectInfoPtr>> getLiveCollectInfoList(
        const std::optional<std::string>& lastQueryTime);
    // The same, page by page: a synchronisation saves each page on its own.
    std::optional<Pages<ZVVodFavoriteInfo>> getVodFavoriteInfoPages(const std::optional<std::string>& lastQueryTime);
    std::optional<Pages<ZVVodHistoryInfo>> getVodHistoryInfoPages(const std::optional<std::string>& lastQueryTime);
    std::optional<Pages<ZVLiveRemindInfo>> getLiveRemindInfoPages(const std::optional<std::string>& lastQueryTime);
    std::optional<Pages<ZVLiveCollectInfo>> getLiveCollectInfoPages(const std::optional<std::string>& lastQueryTime);

    // ---- portal record → sync record (nullptr for no object or an empty one)
    static ZVVodFavoriteInfoPtr toVodFavoriteInfo(const core::Json& element);
    static ZVVodHistoryInfoPtr toVodHistoryInfo(const core::Json& element);
    static ZVLiveRemindInfoPtr toLiveRemindInfo(const core::Json& element);
    static ZVLiveCollectInfoPtr toLiveCollectInfo(const core::Json& element);
    // The poster of an "imageUrl" list [{resolution: url}, …]: the greatest
    // "supported_resolution" weight on a tablet, the least on a phone, the
    // earliest among equals.
    static std::optional<std::string> posterFromImageUrl(const core::Json* imageUrl);

    // "%.f000" of a time in seconds.
    static std::string stampForSeconds(double seconds);

    ZVCloudUtil() = default;
    ZVCloudUtil(const ZVCloudUtil&) = delete;
    ZVCloudUtil& operator=(const ZVCloudUtil&) = delete;

private:
    struct SyncPlan;
    struct SyncResults;

    // Runs `work` with the server-adjusted time in seconds.
    void withServerClock(std::function<void(double serverSeconds)> work);
    static bool shouldPush();
    ReminderBooking reminderBooking() const;
    void tellDelegate(void (ZVCloudUtilDelegate::*operation)());

    bool startSync(SyncPlan plan);
    void runQueries(SyncPlan plan);
    void saveResults(SyncPlan plan, std::shared_ptr<SyncResults> results);
    void finishSync();

    mutable std::mutex mutex_;
    std::weak_ptr<ZVCloudUtilDelegate> delegate_;
    ReminderBooking booking_;
    // Read and written on the main thread only.
    bool syncRunning_ = false;
};
