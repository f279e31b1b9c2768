#pragma once
// VOD play history of the current owner: one row per programme (the episode
// is not part of the key), merged with the portal's records by their stamps.
#include <vector>

#include "store/ZVDBUtil.h"
#include "store/ZVVodHistoryInfo.h"

class ZVDBUtil_VodHistory {
public:
    // The owner's present entries, most recently played first.
    static std::vector<ZVVodHistoryInfoPtr> queryVodHistoryInfoList(ZVDBUtil& self);
    static void saveVodHistoryInfo(ZVDBUtil& self, const ZVVodHistoryInfoPtr& info);
    static void saveVodHistoryInfoList(ZVDBUtil& self, const std::vector<ZVVodHistoryInfoPtr>& list);
    // A synchronisation's pages of one kind, saved in one transaction: each
    // page is kept or undone whole, as a list is, without touching the others.
    // Per page, whether it was kept.
    static std::vector<bool> saveVodHistoryInfoPages(ZVDBUtil& self,
                                                     const std::vector<std::vector<ZVVodHistoryInfoPtr>>& pages);
    static std::vector<ZVVodHistoryInfoPtr> queryNewAddedVodHistoryInfoList(ZVDBUtil& self);
    static std::vector<ZVVodHistoryInfoPtr> queryNewDeletedVodHistoryInfoList(ZVDBUtil& self);
};
