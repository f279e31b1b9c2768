// The full synchronisation: query every kind, save, tell the delegate, push
// what the portal has not confirmed.
#include "foundation/ZVLog.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "shell/ZVPreferenceUtil.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVCloudUtilInternal.h"
#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"

// Runs a synchronisation in steps that alternate between the main thread and the background.
// startSync checks on the main thread that a run may begin and fills the SyncPlan with stamps and
// local favourites; runQueries asks the portal in the background; saveResults, on the main thread
// again, stores the pages, tells the delegate and reads what is still unconfirmed; the pushes then
// go out in the background. syncRunning_ is true from startSync to finishSync, so a second run is
// refused meanwhile. The plan is copied from step to step, while the results are shared.
struct ZVCloudUtil::SyncPlan {
    bool favorites = false, history = false, reminders = false, channels = false;
    // The one-kind variant: saves in channel-first order, pushes each list as
    // its own task and finishes without waiting for them.
    bool single = false;
    // May be empty. When set, it is called on the main thread with a null Json, at the end of a
    // single run or when startSync refuses one.
    std::function<void(const core::Json&)> completed;
    // Whose run it is: results that arrive after a change of account are dropped.
    std::string user;
    std::optional<std::string> favoritesSince, historySince, remindersSince, channelsSince;
    // Read before the queries, so that runQueries needs no store access in the background to fill
    // in the episode counts.
    std::vector<ZVVodFavoriteInfoPtr> localFavorites;
};

// Kept as the portal paged them: each kind is saved in one transaction, each
// page a part of it that a failure undoes alone.
struct ZVCloudUtil::SyncResults {
    // A nullopt stands for a kind that was not asked for or whose query failed; hasRecords treats
    // both like an empty result.
    std::optional<Pages<ZVVodFavoriteInfo>> favorites;
    std::optional<Pages<ZVVodHistoryInfo>> history;
    std::optional<Pages<ZVLiveRemindInfo>> reminders;
    std::optional<Pages<ZVLiveCollectInfo>> channels;
};

namespace {

// What saveResults reads from the store after the saves. It is held by a shared pointer because
// the background pushes of a full run outlive that method.
struct Unconfirmed {
    std::vector<ZVVodFavoriteInfoPtr> favoritesAdded, favoritesDeleted;
    std::vector<ZVVodHistoryInfoPtr> historyAdded, historyDeleted;
    std::vector<ZVLiveRemindInfoPtr> remindersAdded, remindersDeleted;
    std::vector<ZVLiveCollectInfoPtr> channelsAdded, channelsDeleted;
};

// Testing for pages is enough, since query leaves out pages without records.
template <class Paged>
bool hasRecords(const std::optional<Paged>& pages) {
    return pages && !pages->empty();
}

// Copies the pointers and leaves the pages whole, as they are still to be saved; changing a record
// through this list changes the one in the pages too.
template <class T>
std::vector<std::shared_ptr<T>> allOf(const ZVCloudUtil::Pages<T>& pages) {
    std::vector<std::shared_ptr<T>> all;
    for (const auto& page : pages) all.insert(all.end(), page.begin(), page.end());
    return all;
}

}  // namespace

// Leaves single at false, so the run pushes in one sequence and keeps the running flag until those
// pushes are done.
void ZVCloudUtil::syncCloudData() {
    SyncPlan plan;
    plan.favorites = plan.history = plan.reminders = plan.channels = true;
    startSync(std::move(plan));
}

// Even kSyncAll runs as the single variant here. A type that matches none of the constants leaves
// all kinds off; the run then queries and saves nothing but still ends with completed.
void ZVCloudUtil::syncCloudDataWithSyncType(unsigned long type, std::function<void(const core::Json&)> completed) {
    SyncPlan plan;
    plan.single = true;
    plan.completed = std::move(completed);
    plan.favorites = type == kSyncAll || type == kSyncVodFavorite;
    plan.history = type == kSyncAll || type == kSyncVodHistory;
    plan.reminders = type == kSyncAll || type == kSyncLiveRemind;
    plan.channels = type == kSyncAll || type == kSyncLiveCollect;
    startSync(std::move(plan));
}

// Off the main thread, false does not mean refused: the call is queued again on the main thread
// and may still start a run there.
bool ZVCloudUtil::startSync(SyncPlan plan) {
    // The running flag lives on the main thread.
    if (!core::dispatch::isMainThread()) {
        auto self = shared_from_this();
        core::dispatch::main().async([self, plan] { self->startSync(plan); });
        return false;
    }
    std::optional<std::string> user = ZVDBUtil::loggedInUser();
    // A refused run calls completed too, so a caller waiting for it is not left hanging.
    if (syncRunning_ || !user || !ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn)) {
        if (plan.completed) plan.completed(core::Json());
        return false;
    }
    // Set before the background work is queued, so a second call on the main thread already finds
    // it.
    syncRunning_ = true;
    plan.user = *user;
    zvGuard("syncCloudData", [&] {
        if (auto store = ZVDBUtil::sharedSingleton()) {
            if (plan.favorites) plan.favoritesSince = store->queryLastQueryTime(0);
            if (plan.history) plan.historySince = store->queryLastQueryTime(1);
            if (plan.reminders) plan.remindersSince = store->queryLastQueryTime(2);
            if (plan.channels) plan.channelsSince = store->queryLastQueryTime(4);
            if (plan.favorites) plan.localFavorites = ZVDBUtil_VodFavorite::queryVodFavoriteInfoList(*store);
        }
        if (plan.favorites) core::log::info("arrVodFavoriteFromDB " + zvcloud::describeList(plan.localFavorites));
    });
    auto self = shared_from_this();
    core::dispatch::global().async([self, plan] { self->runQueries(plan); });
    return true;
}

// Runs in the background because each request waits for its reply. The kinds are queried one after
// another, and a page that fails leaves only its own kind at nullopt.
void ZVCloudUtil::runQueries(SyncPlan plan) {
    auto results = std::make_shared<SyncResults>();
    zvGuard("syncCloudData", [&] {
        if (plan.favorites) {
            results->favorites = getVodFavoriteInfoPages(plan.favoritesSince);
            // The portal does not carry the episode count; the local row knows it.
            if (results->favorites) {
                const auto remoteFavorites = allOf(*results->favorites);
                // The records are shared with the pages in results, so the count set here is there
                // when they are saved. A favourite without a local row keeps the count it had
                // after conversion.
                for (const auto& remote : remoteFavorites) {
                    for (const auto& local : plan.localFavorites) {
                        if (local->programID == remote->programID) remote->totalEpisode = local->totalEpisode;
                    }
                }
                core::log::info("arrVodFavoriteFromPortal " + zvcloud::describeList(remoteFavorites));
            } else {
                core::log::info("arrVodFavoriteFromPortal (null)");
            }
        }
        if (plan.history) results->history = getVodHistoryInfoPages(plan.historySince);
        if (plan.reminders) results->reminders = getLiveRemindInfoPages(plan.remindersSince);
        if (plan.channels) results->channels = getLiveCollectInfoPages(plan.channelsSince);
    });
    auto self = shared_from_this();
    core::dispatch::main().async([self, plan, results] { self->saveResults(plan, results); });
}

void ZVCloudUtil::saveResults(SyncPlan plan, std::shared_ptr<SyncResults> results) {
    // After a logout there is no user, and nullopt also compares unequal to the plan's user.
    const bool sameUser = ZVDBUtil::loggedInUser() == plan.user;
    // A null store skips the saves, the bookings and the reading of unconfirmed rows, yet the
    // delegate is still told and the run still finishes, so the flag is cleared.
    auto store = sameUser ? ZVDBUtil::sharedSingleton() : nullptr;
    auto unconfirmed = std::make_shared<Unconfirmed>();

    auto favorites = [&] {
        if (!plan.favorites) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->favorites))
                ZVDBUtil_VodFavorite::saveVodFavoriteInfoPages(*store, *results->favorites);
        });
        // Sent for a planned kind even when its query failed or brought nothing, so the call is no
        // proof of new rows.
        tellDelegate(&ZVCloudUtilDelegate::didVodFavoriteUpdated);
    };
    auto history = [&] {
        if (!plan.history) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->history))
                ZVDBUtil_VodHistory::saveVodHistoryInfoPages(*store, *results->history);
        });
        tellDelegate(&ZVCloudUtilDelegate::didVodHistoryUpdated);
    };
    auto reminders = [&] {
        if (!plan.reminders) return;
        zvGuard("syncCloudData", [&] {
            if (!store || !hasRecords(results->reminders)) return;
            // kept[i] answers for page i of the results: with {true, false} the reminders of page
            // 0 are booked or removed and those of page 1 are left alone.
            const std::vector<bool> kept = ZVDBUtil_LiveRemind::saveLiveRemindInfoPages(*store, *results->reminders);
            // Notifications follow the reminders once they are stored, never
            // for a reminder that was not (a page that was undone).
            ReminderBooking booking = reminderBooking();
            for (size_t page = 0; page < kept.size(); ++page) {
                if (!kept[page]) continue;
                for (const auto& reminder : (*results->reminders)[page]) {
                    auto& follow = reminder->status == -1 ? booking.removeProgramBookingWithLiveRemindInfo
                                                          : booking.addProgramBookingWithLiveRemindInfo;
                    if (follow) zvGuard("getLiveRemindInfoList", [&] { follow(reminder); });
                }
            }
        });
        tellDelegate(&ZVCloudUtilDelegate::didLiveRemindUpdated);
    };
    auto channels = [&] {
        if (!plan.channels) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->channels))
                ZVDBUtil_LiveCollect::saveLiveCollectInfoPages(*store, *results->channels);
        });
        tellDelegate(&ZVCloudUtilDelegate::didLiveCollectUpdated);
    };
    if (plan.single) {
        channels();
        favorites();
        history();
        reminders();
    } else {
        favorites();
        history();
        reminders();
        channels();
    }

    // Only now, with the portal's changes saved, are the local ones read.
    zvGuard("syncCloudData", [&] {
        if (!store) return;
        Unconfirmed& u = *unconfirmed;
        if (plan.favorites) {
            u.favoritesAdded = ZVDBUtil_VodFavorite::queryNewAddedVodFavoriteInfoList(*store);
            u.favoritesDeleted = ZVDBUtil_VodFavorite::queryNewDeletedVodFavoriteInfoList(*store);
        }
        if (plan.history) {
            u.historyAdded = ZVDBUtil_VodHistory::queryNewAddedVodHistoryInfoList(*store);
            u.historyDeleted = ZVDBUtil_VodHistory::queryNewDeletedVodHistoryInfoList(*store);
        }
        if (plan.reminders) {
            u.remindersAdded = ZVDBUtil_LiveRemind::queryNewAddedLiveRemindInfoList(*store);
            u.remindersDeleted = ZVDBUtil_LiveRemind::queryNewDeletedLiveRemindInfoList(*store);
        }
        if (plan.channels) {
            u.channelsAdded = ZVDBUtil_LiveCollect::queryNewAddedLiveCollectInfoList(*store);
            u.channelsDeleted = ZVDBUtil_LiveCollect::queryNewDeletedLiveCollectInfoList(*store);
        }
    });

    auto self = shared_from_this();
    if (plan.single) {
        // Each non-empty list becomes a task of its own, which holds a copy of the list and so
        // does not depend on this method's locals.
        auto pushAlone = [&](auto list, auto push) {
            if (list.empty()) return;
            core::dispatch::global().async([self, list, push] { ((*self).*push)(list); });
        };
        const Unconfirmed& u = *unconfirmed;
        pushAlone(u.channelsAdded, &ZVCloudUtil::updateLiveCollectInfoList);
        pushAlone(u.channelsDeleted, &ZVCloudUtil::deleteLiveCollectInfoList);
        pushAlone(u.favoritesAdded, &ZVCloudUtil::updateVodFavoriteInfoList);
        pushAlone(u.favoritesDeleted, &ZVCloudUtil::deleteVodFavoriteInfoList);
        pushAlone(u.historyAdded, &ZVCloudUtil::updateVodHistoryInfoList);
        pushAlone(u.historyDeleted, &ZVCloudUtil::deleteVodHistoryInfoList);
        pushAlone(u.remindersAdded, &ZVCloudUtil::updateLiveRemindInfoList);
        pushAlone(u.remindersDeleted, &ZVCloudUtil::deleteLiveRemindInfoList);
        // The flag is cleared while the pushes may still be running, so a new run can start beside
        // them. This comes before completed so that the callback itself may start the next run
        // without being refused.
        finishSync();
        if (plan.completed) plan.completed(core::Json());
        return;
    }
    core::dispatch::global().async([self, unconfirmed] {
        const Unconfirmed& u = *unconfirmed;
        // Each push waits for its reply before the next one starts.
        self->updateVodFavoriteInfoList(u.favoritesAdded);
        self->deleteVodFavoriteInfoList(u.favoritesDeleted);
        self->updateVodHistoryInfoList(u.historyAdded);
        self->deleteVodHistoryInfoList(u.historyDeleted);
        self->updateLiveRemindInfoList(u.remindersAdded);
        self->deleteLiveRemindInfoList(u.remindersDeleted);
        self->updateLiveCollectInfoList(u.channelsAdded);
        self->deleteLiveCollectInfoList(u.channelsDeleted);
        // Queued after the saves the pushes queued, so those run first.
        core::dispatch::main().async([self] { self->finishSync(); });
    });
}

// Both callers run this on the main thread, where startSync tests the flag.
void ZVCloudUtil::finishSync() { syncRunning_ = false; }
