/*
 * Carries local changes to favourites, history, reminders and favourite channels into the store
 * and on to the portal. A single change gets its time from withServerClock, is saved, and, if
 * shouldPush agrees, goes as a copy to the matching list push on a global queue. The list pushes
 * build their request through sendPush. Where the reply matters, the follow-up returns to the main
 * queue and writes only if the account that started the push is still the current one. One mutex
 * guards the shared instance, another the delegate and the booking functions.
 */
#include "store/ZVCloudUtil.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"
#include "portal/ZVNetworkUtil+Cloud.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVCloudUtilInternal.h"
#include "store/ZVDBUtil+LiveCollect.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"

// ---- shared helpers -----------------------------------------------------------

namespace zvcloud {

// The result points into the JSON held by `result`, so `result` must outlive it. Null means the
// reply has no such list; an empty list is still returned as a list.
const core::Json* replyList(const ZVNetworkResult& result, const char* key) {
    if (!result.isDictionary()) return nullptr;
    const core::Json* data = core::json::find(*result.json(), "data");
    if (!data) return nullptr;
    const core::Json* list = core::json::find(*data, key);
    if (!list || !list->is_array()) return nullptr;
    return list;
}

}  // namespace zvcloud

namespace {

using Member = std::pair<const char*, std::optional<std::string>>;

// A missing value leaves out its own member only: dropping the members after
// it would lose a history entry's position on the portal.
core::Json element(std::initializer_list<Member> members) {
    core::Json e = core::Json::object();
    for (const auto& [key, value] : members) {
        if (value) e[key] = *value;
    }
    return e;
}

// Null records are skipped, so the array can be shorter than the list, and even empty for a list
// that is not.
template <class T, class Build>
core::Json elements(const std::vector<std::shared_ptr<T>>& list, Build build) {
    core::Json out = core::Json::array();
    for (const auto& record : list) {
        if (record) out.push_back(build(*record));
    }
    return out;
}

// Multiplies by a thousand in text form: 75 gives "75000". Zero gives "0000", not "0".
std::string positionText(long long seconds) { return std::to_string(seconds) + "000"; }

// A function-local static is built on first use and its initialisation is thread-safe, so a call
// made during static start-up works too.
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}

// The caller must hold instanceMutex(). The slot holds a shared pointer because shared_from_this()
// needs one, and queued work uses that to keep its instance alive.
std::shared_ptr<ZVCloudUtil>& instanceSlot() {
    static std::shared_ptr<ZVCloudUtil> instance;
    return instance;
}

// A reminder changed here is always a local change. The reminder table
// only counts the read-back form "0000" as one; with the bare "0" a deletion
// would remove the row and leave nothing for a later push.
ZVLiveRemindInfoPtr asLocalReminderChange(const ZVLiveRemindInfoPtr& info) {
    if (ZVDBUtil::storedStamp(info->serverModifyTime, 4) != "0") return info;
    // The stamp is changed on a copy, so the caller's record keeps its own. The push is built from
    // the caller's record, but reminder pushes do not send the server stamp, so both paths agree.
    auto copy = std::make_shared<ZVLiveRemindInfo>(*info);
    copy->serverModifyTime = "0000";
    return copy;
}

}  // namespace

// ---- instance -------------------------------------------------------------------

ZVCloudUtil& ZVCloudUtil::sharedSingleton() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_shared<ZVCloudUtil>();
    // The reference does not own the instance. After resetSharedSingleton() it stays valid only
    // while something else, such as a queued block, still holds the old one.
    return *slot;
}

void ZVCloudUtil::resetSharedSingleton() {
    std::lock_guard<std::mutex> guard(instanceMutex());
    instanceSlot() = std::make_shared<ZVCloudUtil>();
}

std::weak_ptr<ZVCloudUtilDelegate> ZVCloudUtil::delegate() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return delegate_;
}

void ZVCloudUtil::setDelegate(std::weak_ptr<ZVCloudUtilDelegate> delegate) {
    std::lock_guard<std::mutex> guard(mutex_);
    delegate_ = std::move(delegate);
}

void ZVCloudUtil::setReminderBooking(ReminderBooking booking) {
    std::lock_guard<std::mutex> guard(mutex_);
    booking_ = std::move(booking);
}

// Hands out a copy, so the booking functions can be called without holding mutex_.
ZVCloudUtil::ReminderBooking ZVCloudUtil::reminderBooking() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return booking_;
}

void ZVCloudUtil::tellDelegate(void (ZVCloudUtilDelegate::*operation)()) {
    // delegate() has released mutex_ by the time the operation runs, so a listener may call
    // setDelegate() from its callback without deadlock. The locked pointer keeps the listener
    // alive during the call.
    if (auto listener = delegate().lock()) ((*listener).*operation)();
}

std::string ZVCloudUtil::stampForSeconds(double seconds) {
    char text[64];
    // "%.f" rounds to whole seconds before the zeros are added: 1700000000.7 becomes
    // "1700000001000". The last three digits are therefore zero for any finite time and carry no
    // milliseconds.
    std::snprintf(text, sizeof text, "%.f", seconds);
    return std::string(text) + "000";
}

bool ZVCloudUtil::shouldPush() {
    return ZVPreferenceUtil::getGlobalBoolKey(zvpref::kAutoCloudOn) && ZVDBUtil::loggedInUser().has_value();
}

// Takes one of two paths. With a known offset the system service supplies the time; otherwise the
// portal is asked on a global queue and `work` runs later on the main queue. Callers must
// therefore put everything that needs the stamp inside `work`, because this method can return
// before it has run.
void ZVCloudUtil::withServerClock(std::function<void(double serverSeconds)> work) {
    ZVSystemUtil& system = ZVSystemUtil::sharedSingleton();
    if (system.serverOffset() != ZVSystemUtil::kUnknownServerOffset) {
        system.getTimeIntervalBetweenServer(
            [work](const std::string&, double, double serverSeconds) { work(serverSeconds); });
        return;
    }
    // The server clock is asked here rather than through the system service,
    // which never answers when the portal cannot tell the time: a change made
    // offline before the first answer would be lost. The device clock stamps
    // it instead, and the next synchronisation settles it with the portal.
    core::dispatch::global().async([work] {
        std::optional<std::string> answer = ZVSystemUtil::sharedSingleton().getServerTime(nullptr);
        // Back to the main queue, because `work` writes the caller's record and the store.
        core::dispatch::main().async([work, answer] {
            std::optional<double> server;
            // Only an answer of exactly 14 UTF-16 units, such as "20240131235959", is parsed.
            // Another length, or no answer, leaves `server` empty and leads to the device clock.
            if (answer && core::text::utf16Length(*answer) == 14) server = ZVTimeUtil::fullDateForTimeString(*answer);
            if (server) {
                work(*server);
                // Lets the system service keep the offset for the next change.
                ZVSystemUtil::sharedSingleton().getTimeIntervalBetweenServer([](const std::string&, double, double) {});
            } else {
                work(core::nowWall());
            }
        });
    });
}

// ---- one record ------------------------------------------------------------------

#define ZV_CLOUD_CHANGE(op, Type, markDeleted, saveCall, pushOp)                                    \
    void ZVCloudUtil::op(const std::shared_ptr<Type>& info) {                                       \
        if (!info) return;                                                                          \
        auto self = shared_from_this();                                                             \
        withServerClock([self, info](double serverSeconds) {                                        \
            info->localModifyTime = stampForSeconds(serverSeconds);                                 \
            if (markDeleted) info->status = -1;                                                     \
            if (auto store = ZVDBUtil::sharedSingleton()) saveCall;                                 \
            if (!shouldPush()) return;                                                              \
            /* The push gets its own copy: the caller keeps using the record on the main thread. */ \
            std::vector<std::shared_ptr<Type>> pushed{std::make_shared<Type>(*info)};               \
            core::dispatch::global().async([self, pushed] { self->pushOp(pushed); });               \
        });                                                                                         \
    }

// Each line below expands to a whole method. The order inside matters: the stamp and the deletion
// status are set before the save and before the push copy is made, so both carry them. With the
// cloud switch off or nobody logged in, the method ends after the save and the change stays local.
// The save expressions use the names `store` and `info` from the macro body, so renaming those
// there breaks these lines. The flag is true where the method itself sets status -1; the history
// and reminder deletions pass false and expect the caller to have marked the record.
ZV_CLOUD_CHANGE(updateVodFavoriteInfo, ZVVodFavoriteInfo, false,
                ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*store, info), updateVodFavoriteInfoList)
ZV_CLOUD_CHANGE(deleteVodFavoriteInfo, ZVVodFavoriteInfo, true, ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*store, info),
                deleteVodFavoriteInfoList)
ZV_CLOUD_CHANGE(updateVodHistoryInfo, ZVVodHistoryInfo, false, ZVDBUtil_VodHistory::saveVodHistoryInfo(*store, info),
                updateVodHistoryInfoList)
ZV_CLOUD_CHANGE(deleteVodHistoryInfo, ZVVodHistoryInfo, false, ZVDBUtil_VodHistory::saveVodHistoryInfo(*store, info),
                deleteVodHistoryInfoList)
ZV_CLOUD_CHANGE(updateLiveRemindInfo, ZVLiveRemindInfo, false,
                ZVDBUtil_LiveRemind::saveLiveRemindInfo(*store, asLocalReminderChange(info)), updateLiveRemindInfoList)
ZV_CLOUD_CHANGE(deleteLiveRemindInfo, ZVLiveRemindInfo, false,
                ZVDBUtil_LiveRemind::saveLiveRemindInfo(*store, asLocalReminderChange(info)), deleteLiveRemindInfoList)
ZV_CLOUD_CHANGE(updateLiveCollectInfo, ZVLiveCollectInfo, false,
                ZVDBUtil_LiveCollect::saveLiveCollectInfo(*store, info), updateLiveCollectInfoList)
ZV_CLOUD_CHANGE(deleteLiveCollectInfo, ZVLiveCollectInfo, true, ZVDBUtil_LiveCollect::saveLiveCollectInfo(*store, info),
                deleteLiveCollectInfoList)

#undef ZV_CLOUD_CHANGE

void ZVCloudUtil::deleteLiveCollectInfoList4Device(const std::vector<ZVLiveCollectInfoPtr>& given) {
    // Nulls are removed first because the steps below dereference every record without checking.
    std::vector<ZVLiveCollectInfoPtr> list;
    std::copy_if(given.begin(), given.end(), std::back_inserter(list), [](const auto& r) { return r != nullptr; });
    if (list.empty()) return;
    auto self = shared_from_this();
    withServerClock([self, list](double serverSeconds) {
        // One stamp serves the whole batch, so channels deleted together carry the same time.
        const std::string stamp = stampForSeconds(serverSeconds);
        for (const auto& record : list) {
            record->localModifyTime = stamp;
            record->status = -1;
        }
        if (auto store = ZVDBUtil::sharedSingleton())
            ZVDBUtil_LiveCollect::deleteMultipleChannelCollection(*store, list);
        if (!shouldPush()) return;
        std::vector<ZVLiveCollectInfoPtr> pushed;
        // Copied after the stamp and the status are set, so the pushed records have both. The
        // batch then goes out as one request instead of one per channel.
        for (const auto& record : list) pushed.push_back(std::make_shared<ZVLiveCollectInfo>(*record));
        core::dispatch::global().async([self, pushed] { self->deleteLiveCollectInfoList(pushed); });
    });
}

// ---- pushes ----------------------------------------------------------------------

namespace {

// Sends one push; the reply is handed back only when it holds `replyKey`.
template <class T, class Build>
const core::Json* sendPush(ZVNetworkResult& result, ZVNetworkResult (*send)(const ZVRequestParameters&),
                           const char* listKey, const std::vector<std::shared_ptr<T>>& list, Build build,
                           const char* replyKey) {
    // On both early returns nothing is sent and `result` stays as the caller made it.
    if (list.empty()) return nullptr;
    core::Json items = elements(list, build);
    // Reached when the list holds nothing but null pointers.
    if (items.empty()) return nullptr;
    core::Json parameters = core::Json::object();
    parameters[listKey] = std::move(items);
    // Stored in the caller's variable rather than a local one, because the returned pointer leads
    // into it.
    result = send(parameters);
    return replyKey ? zvcloud::replyList(result, replyKey) : nullptr;
}

// The server stamps of an update reply, matched to the pushed records by
// identifier (the first pushed record of that identifier). They are written
// on the main queue, where every save of these records happens.
template <class T, class Id, class Stamp, class Save>
void applyStamps(const core::Json& reply, const std::vector<std::shared_ptr<T>>& pushed, const std::string& owner,
                 const char* idKey, Id id, Stamp stampOf, Save save) {
    // Stamps are only collected here, on the pushing thread; the records themselves are not
    // touched until the main-queue block runs.
    std::vector<std::pair<std::shared_ptr<T>, std::optional<std::string>>> stamps;
    for (const core::Json& item : reply) {
        if (!item.is_object()) continue;
        std::optional<std::string> itemId = core::json::scalarText(core::json::find(item, idKey));
        if (!itemId) continue;
        auto match = std::find_if(pushed.begin(), pushed.end(),
                                  [&](const std::shared_ptr<T>& r) { return r && id(*r) == itemId; });
        // An identifier that was not pushed is ignored. If the reply repeats one, both stamps are
        // kept in reply order and the later one wins.
        if (match == pushed.end()) continue;
        stamps.emplace_back(*match, stampOf(core::json::find(item, "serverModifyTime")));
    }
    core::dispatch::main().async([pushed, stamps, owner, save] {
        // Confirmations of another account's push belong to that account only.
        if (ZVDBUtil::currentOwner() != owner) return;
        // A missing stamp is assigned as well and clears the record's old one. After a single
        // change these records are the push's copies, so the new stamp reaches the store but not
        // the caller's object.
        for (const auto& [record, stamp] : stamps) record->serverModifyTime = stamp;
        // Saves the whole pushed list, including records the reply did not mention, which keep the
        // stamp they had.
        if (auto store = ZVDBUtil::sharedSingleton()) save(*store, pushed);
    });
}

}  // namespace

void ZVCloudUtil::updateVodFavoriteInfoList(const std::vector<ZVVodFavoriteInfoPtr>& list) {
    zvGuard("updateVodFavoriteInfoList", [&] {
        // Read before the request, because the user can change while it is under way. Read
        // afterwards, it could name the new account and let the old one's confirmations through.
        const std::string owner = ZVDBUtil::currentOwner();
        ZVNetworkResult result;
        const core::Json* reply = sendPush(
            result, &ZVNetworkUtil_Cloud::updateVodFavoriteInfoList, "vod", list,
            [](const ZVVodFavoriteInfo& r) {
                // The element has no status member: updating and deleting send the same shape and
                // differ in the portal call.
                return element({{"programId", r.programID}, {"localModifyTime", r.localModifyTime}});
            },
            "vod");
        if (!reply) return;
        // A stamp that is no text leaves the favourite unconfirmed, so it is pushed again.
        applyStamps(
            *reply, list, owner, "programId", [](const ZVVodFavoriteInfo& r) { return r.programID; },
            [](const core::Json* v) -> std::optional<std::string> {
                if (v && v->is_string()) return v->get<std::string>();
                return std::nullopt;
            },
            [](ZVDBUtil& store, const std::vector<ZVVodFavoriteInfoPtr>& records) {
                ZVDBUtil_VodFavorite::saveVodFavoriteInfoList(store, records);
            });
    });
}

void ZVCloudUtil::deleteVodFavoriteInfoList(const std::vector<ZVVodFavoriteInfoPtr>& list) {
    zvGuard("deleteVodFavoriteInfoList", [&] {
        ZVNetworkResult result;
        // With no reply key the answer is not looked at, so this push removes nothing locally and
        // the record keeps its deletion mark.
        sendPush(
            result, &ZVNetworkUtil_Cloud::deleteVodFavoriteInfoList, "vod", list,
            [](const ZVVodFavoriteInfo& r) {
                return element({{"programId", r.programID}, {"localModifyTime", r.localModifyTime}});
            },
            nullptr);
    });
}

void ZVCloudUtil::updateVodHistoryInfoList(const std::vector<ZVVodHistoryInfoPtr>& list) {
    zvGuard("updateVodHistoryInfoList", [&] {
        ZVNetworkResult result;
        sendPush(
            result, &ZVNetworkUtil_Cloud::updateVodHistoryInfoList, "updates", list,
            [](const ZVVodHistoryInfo& r) {
                // The position is always sent, also at the very start of a programme; 90 seconds
                // go out as "90000".
                return element({{"programId", r.programID},
                                {"episodeId", r.episodeID},
                                {"lastPosition", positionText(r.lastPosition)},
                                {"localModifyTime", r.localModifyTime}});
            },
            nullptr);
    });
}

void ZVCloudUtil::deleteVodHistoryInfoList(const std::vector<ZVVodHistoryInfoPtr>& list) {
    zvGuard("deleteVodHistoryInfoList", [&] {
        ZVNetworkResult result;
        sendPush(
            result, &ZVNetworkUtil_Cloud::deleteVodHistoryInfoList, "deletes", list,
            [](const ZVVodHistoryInfo& r) {
                // A deletion names the programme without its episode, so it is not limited to one
                // episode. The list key here is "deletes", where the update uses "updates".
                return element({{"programId", r.programID}, {"localModifyTime", r.localModifyTime}});
            },
            nullptr);
    });
}

void ZVCloudUtil::updateLiveRemindInfoList(const std::vector<ZVLiveRemindInfoPtr>& list) {
    zvGuard("updateLiveRemindInfoList", [&] {
        ZVNetworkResult result;
        sendPush(
            result, &ZVNetworkUtil_Cloud::updateLiveRemindInfoList, "reminds", list,
            [](const ZVLiveRemindInfo& r) {
                // Channel and time go together, since the channel alone could not tell two
                // reminders on it apart.
                return element(
                    {{"channelId", r.channelID}, {"remindTime", r.remindTime}, {"localModifyTime", r.localModifyTime}});
            },
            nullptr);
    });
}

void ZVCloudUtil::deleteLiveRemindInfoList(const std::vector<ZVLiveRemindInfoPtr>& list) {
    zvGuard("deleteLiveRemindInfoList", [&] {
        ZVNetworkResult result;
        // The same members as in the update; the portal call and the "deletes" key make it a
        // deletion. The reply is not read, so the stored mark stays as it is.
        sendPush(
            result, &ZVNetworkUtil_Cloud::deleteLiveRemindInfoList, "deletes", list,
            [](const ZVLiveRemindInfo& r) {
                return element(
                    {{"channelId", r.channelID}, {"remindTime", r.remindTime}, {"localModifyTime", r.localModifyTime}});
            },
            nullptr);
    });
}

void ZVCloudUtil::updateLiveCollectInfoList(const std::vector<ZVLiveCollectInfoPtr>& list) {
    zvGuard("updateLiveCollectInfoList", [&] {
        const std::string owner = ZVDBUtil::currentOwner();
        ZVNetworkResult result;
        // The keys are case-sensitive: this call sends and reads "Live", while the deletion below
        // uses "live". Merging the two spellings would make one of them miss its list.
        const core::Json* reply = sendPush(
            result, &ZVNetworkUtil_Cloud::updateLiveCollectInfoList, "Live", list,
            [](const ZVLiveCollectInfo& r) {
                return element({{"channelId", r.channelID}, {"localModifyTime", r.localModifyTime}});
            },
            "Live");
        if (!reply) return;
        applyStamps(
            *reply, list, owner, "channelId", [](const ZVLiveCollectInfo& r) { return r.channelID; },
            [](const core::Json* v) { return core::json::scalarText(v); },
            [](ZVDBUtil& store, const std::vector<ZVLiveCollectInfoPtr>& records) {
                ZVDBUtil_LiveCollect::saveLiveCollectInfoList(store, records);
            });
    });
}

void ZVCloudUtil::deleteLiveCollectInfoList(const std::vector<ZVLiveCollectInfoPtr>& list) {
    zvGuard("deleteLiveCollectInfoList", [&] {
        // Taken before the request for the same reason as in the update: the removal below must
        // apply to the account that asked for it.
        const std::string owner = ZVDBUtil::currentOwner();
        ZVNetworkResult result;
        const core::Json* reply = sendPush(
            result, &ZVNetworkUtil_Cloud::deleteLiveCollectInfoList, "live", list,
            [](const ZVLiveCollectInfo& r) {
                return element({{"channelId", r.channelID}, {"localModifyTime", r.localModifyTime}});
            },
            "live");
        if (!reply) return;
        // An element without an identifier confirms nothing; the others still count.
        std::vector<std::string> confirmed;
        for (const core::Json& item : *reply) {
            if (auto id = core::json::scalarText(core::json::find(item, "channelId"))) confirmed.push_back(*id);
        }
        // Removal follows the reply, not the request: if three channels were pushed and two are
        // named, the third keeps its local mark. The identifiers are captured by value because
        // `result` and the reply inside it are gone when the block runs.
        core::dispatch::main().async([confirmed, owner] {
            // Checked when the block runs, not when it is queued, so a change of user in between
            // is noticed too.
            if (ZVDBUtil::currentOwner() != owner) return;
            if (auto store = ZVDBUtil::sharedSingleton())
                ZVDBUtil_LiveCollect::deleteChannelCollectLocalRecordList(*store, confirmed);
        });
    });
}
