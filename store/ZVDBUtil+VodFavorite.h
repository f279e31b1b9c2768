#pragma once
// VOD favourites of the current owner, merged with the portal's records by
// their modify stamps.
#include <vector>

#include "store/ZVDBUtil.h"
#include "store/ZVVodFavoriteInfo.h"

class ZVDBUtil_VodFavorite {
public:
    // The owner's present favourites (status 0), in the database's order.
    static std::vector<ZVVodFavoriteInfoPtr> queryVodFavoriteInfoList(ZVDBUtil& self);
    // A local change (server stamp "0"/"0000"/short) always replaces the row;
    // a portal record replaces it only when one of its stamps is newer, and a
    // portal deletion removes it for good.
    static void saveVodFavoriteInfo(ZVDBUtil& self, const ZVVodFavoriteInfoPtr& info);
    static void saveVodFavoriteInfoList(ZVDBUtil& self, const std::vector<ZVVodFavoriteInfoPtr>& list);
    // A synchronisation's pages of one kind, saved in one transaction: each
    // page is kept or undone whole, as a list is, without touching the others.
    // Per page, whether it was kept.
    static std::vector<bool> saveVodFavoriteInfoPages(ZVDBUtil& self,
                                                      const std::vector<std::vector<ZVVodFavoriteInfoPtr>>& pages);
    // Unconfirmed additions and deletions, for the cloud push.
    static std::vector<ZVVodFavoriteInfoPtr> queryNewAddedVodFavoriteInfoList(ZVDBUtil& self);
    static std::vector<ZVVodFavoriteInfoPtr> queryNewDeletedVodFavoriteInfoList(ZVDBUtil& self);
};
