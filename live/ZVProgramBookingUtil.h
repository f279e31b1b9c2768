#pragma once
// Programme bookings: a scheduled local notification that alerts the user
// shortly before a guide programme starts, plus a stored reminder that the
// cloud sync carries to the user's other devices.
//
// The scheduled notifications decide whether a programme counts as booked;
// each carries its owner ("freeUser" while nobody is logged in), and every
// list, check and cancellation here sees only the current owner's bookings.
// Safe from the main thread and from the cloud query's background queue.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "live/ZVEpg.h"
#include "live/ZVLiveInfo.h"
#include "platform/core/JsonFwd.h"
#include "store/ZVLiveRemindInfo.h"

class ZVProgramBookingUtil {
public:
    static constexpr const char* kFreeUser = "freeUser";
    // Seconds before the programme's start at which the reminder is set.
    static constexpr long long kRemindAheadSeconds = 300;
    // The notification fires this much before the reminder when there is room.
    static constexpr double kFireAheadSeconds = 30;

    // Where a booking's reminder record goes instead of the cloud sync
    // (ZVCloudUtil, which stamps, saves and pushes it). For tests.
    struct ReminderSync {
        std::function<void(const ZVLiveRemindInfoPtr&)> updateLiveRemindInfo;
        std::function<void(const ZVLiveRemindInfoPtr&)> deleteLiveRemindInfo;
    };

    static ZVProgramBookingUtil& sharedSingleton();
    // Drops an installed ReminderSync. For tests.
    static void resetSharedSingleton();

    void setReminderSync(ReminderSync sync);
    // Lets the cloud's reminder query re-arm and cancel notifications through
    // this service. Called once at start-up.
    static void installIntoCloudUtil();

    // Books a guide programme: schedules its notification and, only when
    // scheduled, hands the new reminder to the sync.
    bool addProgramBookingWithEpg(const ZVEpgPtr& epg, const ZVLiveInfoPtr& channel);
    // Schedules the notification of an existing reminder; stores nothing.
    // Refused for a programme the owner has booked, a reminder time that is
    // missing, shorter than 4 characters or past, or alerts not allowed.
    bool addProgramBookingWithLiveRemindInfo(const ZVLiveRemindInfoPtr& info);
    // Books again from a booking's user information.
    bool addProgramBookingWithDicNotificationInfo(const core::Json& userInfo);

    bool isAlreadyInBookedWithEpgProgramID(const std::string& programId);
    // The user information of the current owner's bookings, in scheduling order.
    std::vector<core::Json> getArrayBookedUserInfo();
    // Stored reminders still ahead, and those past (or without a usable time).
    std::vector<ZVLiveRemindInfoPtr> getArrayRemindInfoUnoverdue();
    std::vector<ZVLiveRemindInfoPtr> getArrayRemindInfoOverdue();

    // Unbooks: cancels the owner's notification and deletes the reminder
    // here and in the cloud. A reminder whose notification is gone (fired or
    // cleared) is still deleted from the store.
    bool removeProgramBookingWithEpgProgramId(const std::string& programId);
    // Cancels the owner's notification of a reminder the cloud deleted.
    bool removeProgramBookingWithLiveRemindInfo(const ZVLiveRemindInfoPtr& info);
    // Unbooks every booking of the current owner.
    bool removeAllProgramBooking();
    // The deletion record of a booking.
    ZVLiveRemindInfoPtr getLiveRemindInfoDeleteWithDicNotiInfo(const core::Json& userInfo);

    void cleanApplicationIconBadgeNumber();

    // "freeUser" or the logged-in user's name.
    static std::string currentBookUser();

private:
    ZVProgramBookingUtil() = default;
    ReminderSync sync();
    void updateReminder(const ZVLiveRemindInfoPtr& info);
    void deleteReminder(const ZVLiveRemindInfoPtr& info);
    static core::Json userInfoForRecord(const ZVLiveRemindInfo& info, double remindSeconds);

    // Serialises the duplicate check with the scheduling that follows it.
    std::recursive_mutex bookingMutex_;
    std::mutex syncMutex_;
    ReminderSync sync_;
};
