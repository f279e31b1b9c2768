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

struct ZVCloudUtil::SyncPlan {
    bool favorites = false, history = false, reminders = false, channels = false;
    // The one-kind variant: saves in channel-first order, pushes each list as
    // its own task and finishes without waiting for them.
    bool single = false;
    std::function<void(const core::Json&)> completed;
    // Whose run it is: results that arrive after a change of account are dropped.
    std::string user;
    std::optional<std::string> favoritesSince, historySince, remindersSince, channelsSince;
    std::vector<ZVVodFavoriteInfoPtr> localFavorites;
};

struct ZVCloudUtil::SyncResults {
    std::optional<std::vector<ZVVodFavoriteInfoPtr>> favorites;
    std::optional<std::vector<ZVVodHistoryInfoPtr>> history;
    std::optional<std::vector<ZVLiveRemindInfoPtr>> reminders;
    std::optional<std::vector<ZVLiveCollectInfoPtr>> channels;
};

namespace {

struct Unconfirmed {
    std::vector<ZVVodFavoriteInfoPtr> favoritesAdded, favoritesDeleted;
    std::vector<ZVVodHistoryInfoPtr> historyAdded, historyDeleted;
    std::vector<ZVLiveRemindInfoPtr> remindersAdded, remindersDeleted;
    std::vector<ZVLiveCollectInfoPtr> channelsAdded, channelsDeleted;
};

template <class List>
bool hasRecords(const std::optional<List>& list) {
    return list && !list->empty();
}

}  // namespace

void ZVCloudUtil::syncCloudData() {
    SyncPlan plan;
    plan.favorites = plan.history = plan.reminders = plan.channels = true;
    startSync(std::move(plan));
}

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

bool ZVCloudUtil::startSync(SyncPlan plan) {
    // The running flag lives on the main thread.
    if (!core::dispatch::isMainThread()) {
        auto self = shared_from_this();
        core::dispatch::main().async([self, plan] { self->startSync(plan); });
        return false;
    }
    std::optional<std::string> user = ZVDBUtil::loggedInUser();
    if (syncRunning_ || !user || !ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn)) {
        if (plan.completed) plan.completed(core::Json());
        return false;
    }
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

void ZVCloudUtil::runQueries(SyncPlan plan) {
    auto results = std::make_shared<SyncResults>();
    zvGuard("syncCloudData", [&] {
        if (plan.favorites) {
            results->favorites = getVodFavoriteInfoList(plan.favoritesSince);
            // The portal does not carry the episode count; the local row knows it.
            if (results->favorites) {
                for (const auto& remote : *results->favorites) {
                    for (const auto& local : plan.localFavorites) {
                        if (local->programID == remote->programID) remote->totalEpisode = local->totalEpisode;
                    }
                }
                core::log::info("arrVodFavoriteFromPortal " + zvcloud::describeList(*results->favorites));
            } else {
                core::log::info("arrVodFavoriteFromPortal (null)");
            }
        }
        if (plan.history) results->history = getVodHistoryInfoList(plan.historySince);
        if (plan.reminders) results->reminders = getLiveRemindInfoList(plan.remindersSince);
        if (plan.channels) results->channels = getLiveCollectInfoList(plan.channelsSince);
    });
    auto self = shared_from_this();
    core::dispatch::main().async([self, plan, results] { self->saveResults(plan, results); });
}

void ZVCloudUtil::saveResults(SyncPlan plan, std::shared_ptr<SyncResults> results) {
    const bool sameUser = ZVDBUtil::loggedInUser() == plan.user;
    auto store = sameUser ? ZVDBUtil::sharedSingleton() : nullptr;
    auto unconfirmed = std::make_shared<Unconfirmed>();

    auto favorites = [&] {
        if (!plan.favorites) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->favorites))
                ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(*store, *results->favorites);
        });
        tellDelegate(&ZVCloudUtilDelegate::didVodFavoriteUpdated);
    };
    auto history = [&] {
        if (!plan.history) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->history))
                ZVDBUtil_VodHistory::saveVodHistoryInfoList(*store, *results->history);
        });
        tellDelegate(&ZVCloudUtilDelegate::didVodHistoryUpdated);
    };
    auto reminders = [&] {
        if (!plan.reminders) return;
        zvGuard("syncCloudData", [&] {
            if (!store || !hasRecords(results->reminders)) return;
            ZVDBUtil_LiveRemind::saveLiveRemindInfoList(*store, *results->reminders);
            // Notifications follow the reminders once they are stored, never
            // for a reminder that was not.
            ReminderBooking booking = reminderBooking();
            for (const auto& reminder : *results->reminders) {
                auto& follow = reminder->status == -1 ? booking.removeProgramBookingWithLiveRemindInfo
                                                      : booking.addProgramBookingWithLiveRemindInfo;
                if (follow) zvGuard("getLiveRemindInfoList", [&] { follow(reminder); });
            }
        });
        tellDelegate(&ZVCloudUtilDelegate::didLiveRemindUpdated);
    };
    auto channels = [&] {
        if (!plan.channels) return;
        zvGuard("syncCloudData", [&] {
            if (store && hasRecords(results->channels))
                ZVDBUtil_LiveCollect::saveLiveCollectInfoList(*store, *results->channels);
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

void ZVCloudUtil::finishSync() { syncRunning_ = false; }
