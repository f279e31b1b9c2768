#pragma once
// Programme reminders of the current owner (the stored side of bookings).
#include <vector>

#include "store/ZVDBUtil.h"
#include "store/ZVLiveRemindInfo.h"

class ZVDBUtil_LiveRemind {
public:
    // The owner's present reminders whose time lies after now.
    static std::vector<ZVLiveRemindInfoPtr> queryLiveRemindInfoList(ZVDBUtil& self);
    // The owner's present reminders, past ones included.
    static std::vector<ZVLiveRemindInfoPtr> queryLiveRemindInfoListIncludeOverdue(ZVDBUtil& self);
    static void saveLiveRemindInfo(ZVDBUtil& self, const ZVLiveRemindInfoPtr& info);
    static void saveLiveRemindInfoList(ZVDBUtil& self, const std::vector<ZVLiveRemindInfoPtr>& list);
    // Unconfirmed additions and deletions still ahead, for the cloud push.
    static std::vector<ZVLiveRemindInfoPtr> queryNewAddedLiveRemindInfoList(ZVDBUtil& self);
    static std::vector<ZVLiveRemindInfoPtr> queryNewDeletedLiveRemindInfoList(ZVDBUtil& self);
};
