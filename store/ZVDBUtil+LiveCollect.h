#pragma once
// Favourite channels of the current owner. Saves announce themselves:
// "NotiChannelSaved" / "NotiCancelChannelSave" with {"channelId", "userName"},
// and "NotiMultipleCancelChannelSave" (object: the channel identifiers as a
// std::vector<std::string>) half a second after several were marked deleted.
#include <string>
#include <vector>

#include "store/ZVDBUtil.h"
#include "store/ZVLiveCollectInfo.h"

class ZVDBUtil_LiveCollect {
public:
    static constexpr const char* kNotiChannelSaved = "NotiChannelSaved";
    static constexpr const char* kNotiCancelChannelSave = "NotiCancelChannelSave";
    static constexpr const char* kNotiMultipleCancelChannelSave = "NotiMultipleCancelChannelSave";

    static void saveLiveCollectInfo(ZVDBUtil& self, const ZVLiveCollectInfoPtr& info);
    // The same rule without notifications; false only when the insert failed.
    static bool updateLiveCollectInfo(ZVDBUtil& self, const ZVLiveCollectInfoPtr& info);
    static void saveLiveCollectInfoList(ZVDBUtil& self, const std::vector<ZVLiveCollectInfoPtr>& list);
    // A synchronisation's pages of one kind, saved in one transaction: each
    // page is kept or undone whole, as a list is, without touching the others.
    // Per page, whether it was kept; only kept pages announce their saves,
    // once the transaction is committed.
    static std::vector<bool> saveLiveCollectInfoPages(ZVDBUtil& self,
                                                      const std::vector<std::vector<ZVLiveCollectInfoPtr>>& pages);
    // The owner's present favourite channels, newest local stamp first.
    static std::vector<ZVLiveCollectInfoPtr> queryChannelCollection(ZVDBUtil& self);
    static std::vector<ZVLiveCollectInfoPtr> queryNewAddedLiveCollectInfoList(ZVDBUtil& self);
    static std::vector<ZVLiveCollectInfoPtr> queryNewDeletedLiveCollectInfoList(ZVDBUtil& self);
    // Marks all of them deleted and unconfirmed, stamped with the first
    // record's local stamp. An empty list changes nothing.
    static bool deleteMultipleChannelCollection(ZVDBUtil& self, const std::vector<ZVLiveCollectInfoPtr>& list);
    // Removes the rows of these channel identifiers.
    static bool deleteChannelCollectLocalRecordList(ZVDBUtil& self, const std::vector<std::string>& channelIds);
};
