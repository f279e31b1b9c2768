#pragma once
// The boot adverts: the portal's start-up pictures kept in "table_boot_ad"
// with a local copy of each picture, removed when they expire by the portal's
// server time. Nothing in the client shows them yet; the start-up advert
// comes from the advert service.
//
// A refresh changes the table only on what the portal actually said: a reply
// whose "data.pictures" is an array. A failed request or a reply without that
// array keeps the stored adverts (only expired ones and ones without a
// picture go); an empty array removes them.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "store/ZVBootAdInfo.h"

class ZVBootAdUtil : public ZVImageUtilDownloadDelegate, public std::enable_shared_from_this<ZVBootAdUtil> {
public:
    // Registered with the image loader (main queue) on creation.
    static std::shared_ptr<ZVBootAdUtil> sharedSingleton();
    // Forgets the shared instance (unregistering it). For tests.
    static void resetSharedSingleton();
    ~ZVBootAdUtil() override;

    // The portal's list (also kept as arrBootAdInfo); nullopt for no reply,
    // a transport error, or a reply without a non-empty "data.pictures".
    std::optional<std::vector<ZVBootAdInfoPtr>> getBootAdInfoList(core::ErrorPtr* error = nullptr);
    static ZVBootAdInfoPtr toBootAdInfo(const core::Json& record);

    // The stored adverts to show now; waits for the portal's server time.
    std::optional<std::vector<ZVBootAdInfoPtr>> getLocalBootAdInfoList();
    // The stored adverts to show at `serverTime` (yyyyMMddHHmmss); deletes the
    // expired ones and those without a local picture. nullopt for an empty
    // table; a server time that is no date touches nothing and gives none.
    std::optional<std::vector<ZVBootAdInfoPtr>> getLocalBootAdInfoListWithServerTime(
        const std::optional<std::string>& serverTime);
    // The same for the adverts of the region "user_location_code" only;
    // adverts of other regions are neither returned nor deleted.
    std::optional<std::vector<ZVBootAdInfoPtr>> getLocalBootAdInfoListForVersion4();
    std::optional<std::vector<ZVBootAdInfoPtr>> getLocalBootAdInfoListForVersion4WithServerTime(
        const std::optional<std::string>& serverTime);

    // Portal requests on the global queue, table and picture work on the main
    // queue; both return at once.
    void downloadBootAdAndUpdateDataBase();
    void downloadBootAdAndUpdateDataBaseForVersion4();

    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::vector<ZVBootAdInfoPtr> arrBootAdInfo() const;

private:
    ZVBootAdUtil() = default;
    struct PortalList {
        std::optional<std::vector<ZVBootAdInfoPtr>> adverts;
        bool answered = false;  // the reply held a "data.pictures" array
    };
    PortalList fetchPortalList(core::ErrorPtr* error);
    std::optional<std::vector<ZVBootAdInfoPtr>> evaluate(const std::optional<std::string>& serverTime, bool regionOnly);
    void updateTable(const PortalList& list, const std::optional<std::vector<ZVBootAdInfoPtr>>& current);

    mutable std::mutex mutex_;
    std::vector<ZVBootAdInfoPtr> arrBootAdInfo_;
};
