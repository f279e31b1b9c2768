/*
 * Turns a guide programme, or an existing reminder record, into a scheduled local notification
 * whose user information holds what is needed to list, cancel or rebook it later. Booking from a
 * guide entry builds a record, schedules it and then passes the record to the sync; unbooking
 * rebuilds a deletion record from the notification's user information. Both kinds of record go to
 * an installed ReminderSync function or, when that is empty, to ZVCloudUtil. The hooks installed
 * into ZVCloudUtil lead to the calls that only schedule or cancel, so nothing they do is handed to
 * the sync again. Scheduling and removal run under bookingMutex_, while syncMutex_ covers just the
 * copying and replacing of the sync functions.
 */
#include "live/ZVProgramBookingUtil.h"

#include <cmath>

#include "foundation/ZVTimeUtil.h"
#include "live/LiveInternal.h"
#include "platform/core/Clock.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/Text.h"
#include "platform/sdk/LocalNotifications.h"
#include "store/ZVCloudUtil.h"
#include "store/ZVDBUtil+LiveRemind.h"
#include "store/ZVDBUtil.h"

using core::Json;

namespace {

// The reminder time of this booking in its own key: the programme start in
// "bookEpgStartTime" would name a reminder the portal does not have.
constexpr const char* kBookRemindTime = "bookRemindTime";

// Adds the zeros as text instead of multiplying, so 0 becomes "0000": long enough to pass the
// length checks, yet read back as 0 seconds.
std::string millisecondText(long long seconds) { return std::to_string(seconds) + "000"; }

// A millisecond text as whole seconds; nothing for three characters or fewer.
std::optional<long long> secondsOfMillisecondText(const std::optional<std::string>& text) {
    // The length test must come first: size() - 3 is unsigned and would wrap for a shorter text.
    if (!text || text->size() <= 3) return std::nullopt;
    // The last three characters are dropped unread, so a fraction is cut and not rounded:
    // "1700000000999" gives 1700000000.
    return core::text::integerValue(std::string_view(*text).substr(0, text->size() - 3));
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

std::optional<std::string> textOf(const Json& info, const char* key) { return core::json::presentText(info, key); }

std::string nowMillisecondText() { return millisecondText(ZVTimeUtil::getTimeStampNow()); }

}  // namespace

// The instance is created once and never deleted, so it stays usable while other statics are
// destroyed at exit.
ZVProgramBookingUtil& ZVProgramBookingUtil::sharedSingleton() {
    static ZVProgramBookingUtil* instance = new ZVProgramBookingUtil();
    return *instance;
}

// Keeps the same object and only empties its sync functions, so references to it stay valid and
// scheduled notifications are left alone.
void ZVProgramBookingUtil::resetSharedSingleton() { sharedSingleton().setReminderSync({}); }

void ZVProgramBookingUtil::setReminderSync(ReminderSync sync) {
    std::lock_guard<std::mutex> guard(syncMutex_);
    sync_ = std::move(sync);
}

// Hands out a copy, so the functions run after syncMutex_ is released and may themselves call
// setReminderSync without deadlock.
ZVProgramBookingUtil::ReminderSync ZVProgramBookingUtil::sync() {
    std::lock_guard<std::mutex> guard(syncMutex_);
    return sync_;
}

void ZVProgramBookingUtil::updateReminder(const ZVLiveRemindInfoPtr& info) {
    // Each function is tested by itself: a ReminderSync with only one of them set diverts that
    // one, and the other still goes to ZVCloudUtil.
    if (auto s = sync(); s.updateLiveRemindInfo) return s.updateLiveRemindInfo(info);
    ZVCloudUtil::sharedSingleton().updateLiveRemindInfo(info);
}

void ZVProgramBookingUtil::deleteReminder(const ZVLiveRemindInfoPtr& info) {
    if (auto s = sync(); s.deleteLiveRemindInfo) return s.deleteLiveRemindInfo(info);
    ZVCloudUtil::sharedSingleton().deleteLiveRemindInfo(info);
}

void ZVProgramBookingUtil::installIntoCloudUtil() {
    ZVCloudUtil::ReminderBooking hooks;
    hooks.addProgramBookingWithLiveRemindInfo = [](const ZVLiveRemindInfoPtr& info) {
        return sharedSingleton().addProgramBookingWithLiveRemindInfo(info);
    };
    hooks.removeProgramBookingWithLiveRemindInfo = [](const ZVLiveRemindInfoPtr& info) {
        return sharedSingleton().removeProgramBookingWithLiveRemindInfo(info);
    };
    ZVCloudUtil::sharedSingleton().setReminderBooking(std::move(hooks));
}

// Read afresh on each call, so a login or logout changes which bookings are visible without any
// rescheduling.
std::string ZVProgramBookingUtil::currentBookUser() { return zvlive::currentUser().value_or(kFreeUser); }

// Writes the keys that textOf later reads back when a booking is cancelled or made again, so a
// renamed key must change on both sides. Absent and empty fields are left out; the start time is
// written in every case, with remindSeconds standing in when the record has none.
Json ZVProgramBookingUtil::userInfoForRecord(const ZVLiveRemindInfo& info, double remindSeconds) {
    Json userInfo = Json::object();
    userInfo["bookUser"] = currentBookUser();
    auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (present(value)) userInfo[key] = *value;
    };
    put("bookEpgChannelName", info.channelName);
    put("bookEpgProgramName", info.programName);
    put("bookEpgProgramId", info.programId);
    userInfo["bookEpgStartTime"] =
        present(info.startTime) ? *info.startTime : ZVTimeUtil::formatFullDateFromDate(remindSeconds);
    put("bookChannelId", info.channelID);
    put("bookEpgSeriesId", info.epgSeriesId);
    put("bookEpgSeriesName", info.epgSeriesName);
    put("bookChannelImageUrl", info.channelLogoUrl);
    put("bookChannelUrl", info.imageUrl);
    put("bookLocalModifyTime", info.localModifyTime);
    put("bookServerModifyTime", info.serverModifyTime);
    put(kBookRemindTime, info.remindTime);
    userInfo["bookStatus"] = 0;
    return userInfo;
}

namespace {

// The current owner's scheduled bookings.
std::vector<sdk::LocalNotification> ownBookings() {
    // Read once before the loop, so one pass filters for one user even if the login changes
    // meanwhile.
    const std::string owner = ZVProgramBookingUtil::currentBookUser();
    std::vector<sdk::LocalNotification> out;
    for (auto& n : sdk::LocalNotifications::shared().scheduled()) {
        // A notification without a programme id is not counted as a booking.
        if (!core::json::find(n.userInfo, "bookEpgProgramId")) continue;
        if (core::json::stringValue(n.userInfo, "bookUser") != owner) continue;
        out.push_back(std::move(n));
    }
    return out;
}

// Each match overwrites the one before, so among duplicates the last in the scheduler's order is
// returned.
std::optional<sdk::LocalNotification> lastOwnBooking(const std::string& programId) {
    std::optional<sdk::LocalNotification> found;
    for (auto& n : ownBookings())
        if (core::json::stringValue(n.userInfo, "bookEpgProgramId") == programId) found = std::move(n);
    return found;
}

}  // namespace

std::vector<Json> ZVProgramBookingUtil::getArrayBookedUserInfo() {
    std::vector<Json> out;
    for (auto& n : ownBookings()) out.push_back(std::move(n.userInfo));
    return out;
}

bool ZVProgramBookingUtil::isAlreadyInBookedWithEpgProgramID(const std::string& programId) {
    for (const auto& info : getArrayBookedUserInfo())
        if (core::json::stringValue(info, "bookEpgProgramId") == programId) return true;
    return false;
}

bool ZVProgramBookingUtil::addProgramBookingWithLiveRemindInfo(const ZVLiveRemindInfoPtr& info) {
    if (!info) return false;
    std::lock_guard<std::recursive_mutex> guard(bookingMutex_);
    if (info->programId && isAlreadyInBookedWithEpgProgramID(*info->programId)) return false;
    if (!info->remindTime || info->remindTime->size() < 4) return false;
    const auto remindSeconds = secondsOfMillisecondText(info->remindTime);
    // One reading of the clock serves both the past check and the fire date, so the two cannot
    // disagree.
    const double now = core::nowWall();
    // The comparison is strict, so a reminder due at exactly this moment is still accepted.
    if (!remindSeconds || static_cast<double>(*remindSeconds) < now) return false;
    const double remind = static_cast<double>(*remindSeconds);

    sdk::LocalNotification notification;
    // With now at 1000, a reminder at 1031 fires at 1001, but one at 1030 has no room for the lead
    // and fires at 1030 itself. The fire date therefore never falls before now.
    notification.fireDate = remind - now > kFireAheadSeconds ? remind - kFireAheadSeconds : remind;
    notification.timeZone = "";
    notification.soundName = sdk::LocalNotification::kDefaultSoundName;
    notification.alertBody = info->channelName.value_or("") + ":" + info->programName.value_or("") + " " +
                             core::localized("即将开始播放 点击可前往观看");
    notification.applicationIconBadgeNumber = 1;
    notification.userInfo = userInfoForRecord(*info, remind);

    auto& center = sdk::LocalNotifications::shared();
    // Permission matters only above version 8.0; on 8.0 itself and below the notification is
    // scheduled without asking.
    if (core::compareSystemVersion("8.0") > 0 && !center.alertsAllowed()) return false;
    center.schedule(std::move(notification));
    return true;
}

// Builds the record and leaves the duplicate, time and permission checks to
// addProgramBookingWithLiveRemindInfo. The image fields change names on the way: the channel's
// channelImageUrl becomes channelLogoUrl, while imageUrl stays imageUrl.
bool ZVProgramBookingUtil::addProgramBookingWithEpg(const ZVEpgPtr& epg, const ZVLiveInfoPtr& channel) {
    if (!epg || !channel) return false;
    auto record = std::make_shared<ZVLiveRemindInfo>();
    record->channelID = channel->channelID;
    record->channelName = channel->channelName;
    record->programId = epg->programID;
    record->programName = epg->programName;
    record->imageUrl = channel->imageUrl;
    record->epgSeriesId = channel->epgSeriesId;
    record->epgSeriesName = channel->epgSeriesName;
    record->channelLogoUrl = channel->channelImageUrl;
    record->startTime = epg->startTime;
    std::optional<double> start = epg->startTime ? ZVTimeUtil::fullDateForTimeString(*epg->startTime) : std::nullopt;
    // A start of 10:00:00 gives a reminder of 09:55:00, whose notification fires at 09:54:30 if
    // there is room. A missing or unreadable start gives "0000", which is then refused as past.
    record->remindTime =
        start ? millisecondText(static_cast<long long>(std::trunc(*start - kRemindAheadSeconds))) : std::string("0000");
    record->localModifyTime = nowMillisecondText();
    record->serverModifyTime = "0";
    record->status = 0;

    if (!addProgramBookingWithLiveRemindInfo(record)) return false;
    // The booking lock is already released at this point, unlike in the removals, which hand over
    // their record while holding it.
    updateReminder(record);
    return true;
}

// Takes only the programme and channel from the user information. The saved owner, status and
// reminder time are ignored: the reminder is worked out again from the start, and the new booking
// belongs to whoever is logged in now.
bool ZVProgramBookingUtil::addProgramBookingWithDicNotificationInfo(const Json& userInfo) {
    auto epg = std::make_shared<ZVEpg>();
    epg->programName = textOf(userInfo, "bookEpgProgramName");
    epg->programID = textOf(userInfo, "bookEpgProgramId");
    epg->startTime = textOf(userInfo, "bookEpgStartTime");
    auto channel = std::make_shared<ZVLiveInfo>();
    channel->channelID = textOf(userInfo, "bookChannelId");
    channel->channelName = textOf(userInfo, "bookEpgChannelName");
    channel->imageUrl = textOf(userInfo, "bookChannelUrl");
    channel->epgSeriesId = textOf(userInfo, "bookEpgSeriesId");
    channel->epgSeriesName = textOf(userInfo, "bookEpgSeriesName");
    channel->channelImageUrl = textOf(userInfo, "bookChannelImageUrl");
    // These six are required, and an empty text counts as missing; the series fields and
    // channelImageUrl may be absent.
    if (!epg->programName || !epg->programID || !epg->startTime || !channel->channelID || !channel->channelName ||
        !channel->imageUrl)
        return false;
    return addProgramBookingWithEpg(epg, channel);
}

ZVLiveRemindInfoPtr ZVProgramBookingUtil::getLiveRemindInfoDeleteWithDicNotiInfo(const Json& userInfo) {
    auto record = std::make_shared<ZVLiveRemindInfo>();
    record->channelName = textOf(userInfo, "bookEpgChannelName");
    record->channelID = textOf(userInfo, "bookChannelId");
    record->programName = textOf(userInfo, "bookEpgProgramName");
    record->programId = textOf(userInfo, "bookEpgProgramId");
    record->epgSeriesId = textOf(userInfo, "bookEpgSeriesId");
    record->epgSeriesName = textOf(userInfo, "bookEpgSeriesName");
    record->channelLogoUrl = textOf(userInfo, "bookChannelImageUrl");
    record->startTime = textOf(userInfo, "bookEpgStartTime");
    if (auto remind = textOf(userInfo, kBookRemindTime)) {
        record->remindTime = *remind;
    } else {
        // Bookings scheduled before the reminder time had its own key.
        auto start = record->startTime ? ZVTimeUtil::fullDateForTimeString(*record->startTime) : std::nullopt;
        // The start is used as it stands, without taking off the 300 seconds; with no readable
        // start the result is "0000".
        record->remindTime = millisecondText(start ? static_cast<long long>(std::trunc(*start)) : 0);
    }
    record->localModifyTime = nowMillisecondText();
    record->serverModifyTime = "0";
    record->status = -1;
    return record;
}

namespace {

// A stored reminder of the owner whose notification is gone.
ZVLiveRemindInfoPtr storedReminder(const std::string& programId) {
    auto store = ZVDBUtil::sharedSingleton();
    if (!store) return nullptr;
    ZVLiveRemindInfoPtr found;
    // Overdue rows are included because a reminder whose notification has fired may already be
    // past. The last match wins.
    for (auto& r : ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*store))
        if (r && r->programId && *r->programId == programId) found = r;
    return found;
}

}  // namespace

bool ZVProgramBookingUtil::removeProgramBookingWithEpgProgramId(const std::string& programId) {
    // Being recursive, the lock lets a sync function called from deleteReminder come back into
    // this service on the same thread.
    std::lock_guard<std::recursive_mutex> guard(bookingMutex_);
    if (auto booking = lastOwnBooking(programId)) {
        sdk::LocalNotifications::shared().cancel(booking->identifier);
        deleteReminder(getLiveRemindInfoDeleteWithDicNotiInfo(booking->userInfo));
        return true;
    }
    auto stored = storedReminder(programId);
    if (!stored) return false;
    // Changes a copy, so the record returned by the query keeps its own status and times.
    auto record = std::make_shared<ZVLiveRemindInfo>(*stored);
    record->localModifyTime = nowMillisecondText();
    record->serverModifyTime = "0";
    record->status = -1;
    deleteReminder(record);
    return true;
}

// Does not call deleteReminder: the deletion came from the cloud and must not be sent back to it.
bool ZVProgramBookingUtil::removeProgramBookingWithLiveRemindInfo(const ZVLiveRemindInfoPtr& info) {
    if (!info || !info->programId) return false;
    std::lock_guard<std::recursive_mutex> guard(bookingMutex_);
    auto booking = lastOwnBooking(*info->programId);
    if (!booking) return false;
    return sdk::LocalNotifications::shared().cancel(booking->identifier);
}

bool ZVProgramBookingUtil::removeAllProgramBooking() {
    std::lock_guard<std::recursive_mutex> guard(bookingMutex_);
    // ownBookings returns its own list, so cancelling inside the loop does not disturb the
    // iteration. Stored reminders without a notification are not reached, and the result is true
    // even when there was nothing to remove.
    for (const auto& booking : ownBookings()) {
        sdk::LocalNotifications::shared().cancel(booking.identifier);
        deleteReminder(getLiveRemindInfoDeleteWithDicNotiInfo(booking.userInfo));
    }
    return true;
}

std::vector<ZVLiveRemindInfoPtr> ZVProgramBookingUtil::getArrayRemindInfoUnoverdue() {
    auto store = ZVDBUtil::sharedSingleton();
    if (!store) return {};
    return ZVDBUtil_LiveRemind::queryLiveRemindInfoList(*store);
}

std::vector<ZVLiveRemindInfoPtr> ZVProgramBookingUtil::getArrayRemindInfoOverdue() {
    auto store = ZVDBUtil::sharedSingleton();
    if (!store) return {};
    const double now = core::nowWall();
    std::vector<ZVLiveRemindInfoPtr> out;
    for (auto& r : ZVDBUtil_LiveRemind::queryLiveRemindInfoListIncludeOverdue(*store)) {
        if (!r) continue;
        auto seconds =
            r->remindTime && r->remindTime->size() >= 4 ? secondsOfMillisecondText(r->remindTime) : std::nullopt;
        // Only a readable time later than now is skipped. A missing, short or non-numeric time
        // leaves seconds empty and lands in the past list, as does a time equal to now.
        if (seconds && static_cast<double>(*seconds) > now) continue;
        out.push_back(std::move(r));
    }
    return out;
}

void ZVProgramBookingUtil::cleanApplicationIconBadgeNumber() {
    sdk::LocalNotifications::shared().setApplicationIconBadgeNumber(0);
}
