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
    // A synchronisation's pages of one kind, saved in one transaction: each
    // page is kept or undone whole, as a list is, without touching the others.
    // Per page, whether it was kept.
    static std::vector<bool> saveLiveRemindInfoPages(ZVDBUtil& self,
                                                     const std::vector<std::vector<ZVLiveRemindInfoPtr>>& pages);
    // Unconfirmed additions and deletions still ahead, for the cloud push.
    static std::vector<ZVLiveRemindInfoPtr> queryNewAddedLiveRemindInfoList(ZVDBUtil& self);
    static std::vector<ZVLiveRemindInfoPtr> queryNewDeletedLiveRemindInfoList(ZVDBUtil& self);
};
