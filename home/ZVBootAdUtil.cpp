/*
 * Keeps the boot adverts stored on the device in step with the portal's list and picks those to
 * show now. A download fetches the list and the server time on the global queue, then evaluates
 * the stored rows and updates the table on the main queue, which also requests missing pictures.
 * didDownLoadImage finishes the job: it finds the adverts for a picture in the list kept under
 * mutex_ and saves them with the local path. The Version4 calls differ in considering only stored
 * adverts of the user's region.
 */
#include "home/ZVBootAdUtil.h"

#include <algorithm>

#include "foundation/ZVImageUtil.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVTimeUtil.h"
#include "home/HomeReplies.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "portal/ZVNetworkUtil+BootAd.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"
#include "store/ZVDBUtil+BootAd.h"

using core::Json;
using namespace zvhome;

namespace {

// A function-local static, so the mutex exists at its first use whatever the order of static
// initialisation.
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
// Never released: the instance outlives every static of the client (the
// image loader it unregisters from among them).
std::shared_ptr<ZVBootAdUtil>& instanceSlot() {
    static auto* instance = new std::shared_ptr<ZVBootAdUtil>();
    return *instance;
}

// The thread-local reference keeps the returned pointer valid until the next call on the same
// thread, so don't store it or pass it to another thread. Each call takes the singleton afresh;
// callers must handle null.
ZVDBUtil* database() {
    static thread_local std::shared_ptr<ZVDBUtil> held;
    held = ZVDBUtil::sharedSingleton();
    return held.get();
}

}  // namespace

std::shared_ptr<ZVBootAdUtil> ZVBootAdUtil::sharedSingleton() {
    std::lock_guard lock(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot) {
        slot = std::shared_ptr<ZVBootAdUtil>(new ZVBootAdUtil());
        // Done here and not in the constructor because a shared_ptr to the object is needed, and
        // none exists while it is being constructed.
        ZVImageUtil::sharedSingleton()->addDelegate(slot, core::dispatch::main());
    }
    return slot;
}

// Drops only the slot's reference; a running download holds its own. If the slot held the last
// one, the destructor runs under this lock, so it must not call sharedSingleton of this class.
void ZVBootAdUtil::resetSharedSingleton() {
    std::lock_guard lock(instanceMutex());
    instanceSlot().reset();
}

// Unregisters by raw pointer because shared_from_this no longer works during destruction.
ZVBootAdUtil::~ZVBootAdUtil() { ZVImageUtil::sharedSingleton()->removeDelegate(this); }

// Returns a copy of the list, but its elements are the same advert objects that didDownLoadImage
// changes.
std::vector<ZVBootAdInfoPtr> ZVBootAdUtil::arrBootAdInfo() const {
    std::lock_guard lock(mutex_);
    return arrBootAdInfo_;
}

// Note that type is read from "picType". localAdImageUrl is not taken from the portal;
// didDownLoadImage fills it.
ZVBootAdInfoPtr ZVBootAdUtil::toBootAdInfo(const Json& record) {
    if (!record.is_object()) return nullptr;
    auto info = std::make_shared<ZVBootAdInfo>();
    info->adId = textOr(record, "adId");
    info->version = textOr(record, "version");
    info->imageUrl = textOr(record, "imageUrl");
    info->type = core::json::integerValue(core::json::find(record, "picType"));
    info->duration = core::json::integerValue(core::json::find(record, "duration"));
    info->targetUrl = textOr(record, "targetUrl");
    info->startDate = textOr(record, "startDate");
    info->endDate = textOr(record, "endDate");
    info->description = textOr(record, "description");
    info->resolution = textOr(record, "resolution");
    info->locationid = textOr(record, "locationid");
    return info;
}

ZVBootAdUtil::PortalList ZVBootAdUtil::fetchPortalList(core::ErrorPtr* error) {
    PortalList list;
    auto reply = replyObject(ZVNetworkUtil_BootAd::getBootAd(), error);
    if (!reply) return list;
    const Json* pictures = dataMember(*reply, "pictures");
    if (!pictures || !pictures->is_array()) return list;
    // Set before the empty check so that updateTable can tell three cases apart: no usable list
    // (keep what is stored), an empty list (adverts withdrawn) and a list with adverts.
    list.answered = true;
    if (pictures->empty()) return list;
    std::vector<ZVBootAdInfoPtr> adverts;
    for (const Json& record : *pictures)
        if (auto info = toBootAdInfo(record)) adverts.push_back(std::move(info));
    {
        std::lock_guard lock(mutex_);
        // The lock covers just the assignment, since the main queue may read the list while this
        // runs on the global queue.
        arrBootAdInfo_ = adverts;
    }
    list.adverts = std::move(adverts);
    return list;
}

std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::getBootAdInfoList(core::ErrorPtr* error) {
    using Result = std::optional<std::vector<ZVBootAdInfoPtr>>;
    // An exception gives an empty list, whereas a failed request or an empty portal list gives no
    // value.
    return zvGuard("getBootAdInfoList", Result(std::vector<ZVBootAdInfoPtr>()),
                   [&]() -> Result { return fetchPortalList(error).adverts; });
}

// No value means no database or no stored adverts; an empty list means there are some but none to
// show. This is not a pure query: it also deletes rows that have expired or lack a picture.
std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::evaluate(const std::optional<std::string>& serverTime,
                                                                   bool regionOnly) {
    ZVDBUtil* db = database();
    if (!db) return std::nullopt;
    const std::vector<ZVBootAdInfoPtr> stored = ZVDBUtil_BootAd::queryBootAdInfoList(*db);
    if (stored.empty()) return std::nullopt;
    std::vector<ZVBootAdInfoPtr> shown;
    const std::optional<double> now =
        serverTime && !serverTime->empty() ? ZVTimeUtil::fullDateForTimeString(*serverTime) : std::nullopt;
    // Without a usable server time nothing can be judged, so nothing is touched.
    if (!now) return shown;
    const std::string region = regionOnly ? ZVPreferenceUtil::getGlobalKey("user_location_code").value_or("") : "";
    for (const auto& advert : stored) {
        // Comes before the date checks, so adverts of other regions are neither shown nor deleted.
        // With no region known, nothing matches.
        if (regionOnly && (advert->locationid.empty() || advert->locationid != region)) continue;
        const std::optional<double> end = ZVTimeUtil::fullDateForTimeString(advert->endDate);
        const std::optional<double> start = ZVTimeUtil::fullDateForTimeString(advert->startDate);
        // With now = 100, an advert from 50 to 200 is shown, one from 150 to 200 stays stored but
        // hidden, and one ending at 99 is deleted. One ending at exactly 100 still counts. An
        // unreadable end date or a missing local picture also leads to deletion.
        if (end && *now <= *end && !advert->localAdImageUrl.empty()) {
            if (start && *start <= *now) shown.push_back(advert);
        } else {
            ZVDBUtil_BootAd::deleteBootAdRecord(*db, advert->adId);
        }
    }
    return shown;
}

std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::getLocalBootAdInfoListWithServerTime(
    const std::optional<std::string>& serverTime) {
    return zvGuard("getLocalBootAdInfoListWithServerTime", [&] { return evaluate(serverTime, false); });
}

// Asks for the server time on the calling thread; the download methods fetch it beforehand and use
// the variant that takes it.
std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::getLocalBootAdInfoList() {
    return getLocalBootAdInfoListWithServerTime(ZVSystemUtil::sharedSingleton().getServerTime());
}

std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::getLocalBootAdInfoListForVersion4WithServerTime(
    const std::optional<std::string>& serverTime) {
    return zvGuard("getLocalBootAdInfoListForVersion4", [&] { return evaluate(serverTime, true); });
}

std::optional<std::vector<ZVBootAdInfoPtr>> ZVBootAdUtil::getLocalBootAdInfoListForVersion4() {
    return getLocalBootAdInfoListForVersion4WithServerTime(ZVSystemUtil::sharedSingleton().getServerTime());
}

// current is what evaluate chose to show, so adverts that have not started yet are not among those
// removed here.
void ZVBootAdUtil::updateTable(const PortalList& list, const std::optional<std::vector<ZVBootAdInfoPtr>>& current) {
    ZVDBUtil* db = database();
    if (!db) return;
    if (!list.answered) {
        core::log::info("boot adverts: no usable portal list, the stored adverts are kept");
        return;
    }
    if (!list.adverts) {
        // The portal offers no advert any more.
        if (current)
            for (const auto& advert : *current) ZVDBUtil_BootAd::deleteBootAdRecord(*db, advert->adId);
        return;
    }
    const auto& offered = *list.adverts;
    if (current) {
        for (const auto& advert : *current) {
            const bool stillOffered = std::any_of(offered.begin(), offered.end(),
                                                  [&](const ZVBootAdInfoPtr& o) { return o->adId == advert->adId; });
            if (!stillOffered) ZVDBUtil_BootAd::deleteBootAdRecord(*db, advert->adId);
        }
    }
    auto images = ZVImageUtil::sharedSingleton();
    for (const auto& advert : offered) {
        // Adverts that need no download keep their row and picture. For the others no row is
        // written here; that happens in didDownLoadImage.
        if (!ZVDBUtil_BootAd::queryBootAdNeedDownload(*db, advert)) continue;
        if (auto local = images->getImageLocalUrl(advert->imageUrl)) images->deleteLocalImage(*local);
        images->getImageByUrl(advert->imageUrl, true);
    }
}

// self keeps the object alive across both queue hops, so it must be owned by a shared_ptr.
void ZVBootAdUtil::downloadBootAdAndUpdateDataBase() {
    auto self = shared_from_this();
    core::dispatch::global().async([self] {
        // After an exception the default list counts as unanswered, so the stored adverts are
        // kept.
        PortalList list =
            zvGuard("downloadBootAdAndUpdateDataBase", PortalList(), [&] { return self->fetchPortalList(nullptr); });
        std::optional<std::string> serverTime = ZVSystemUtil::sharedSingleton().getServerTime();
        core::dispatch::main().async([self, list = std::move(list), serverTime] {
            // Must run before updateTable: it clears expired rows and yields the adverts to
            // compare with the portal's list.
            auto current = self->getLocalBootAdInfoListWithServerTime(serverTime);
            zvGuard("downloadBootAdAndUpdateDataBase", [&] { self->updateTable(list, current); });
        });
    });
}

void ZVBootAdUtil::downloadBootAdAndUpdateDataBaseForVersion4() {
    auto self = shared_from_this();
    // The server time is fetched here too, so the main queue never waits for the portal.
    core::dispatch::global().async([self] {
        PortalList list = zvGuard("downloadBootAdAndUpdateDataBaseForVersion4", PortalList(),
                                  [&] { return self->fetchPortalList(nullptr); });
        std::optional<std::string> serverTime = ZVSystemUtil::sharedSingleton().getServerTime();
        core::dispatch::main().async([self, list = std::move(list), serverTime] {
            // Only adverts of the user's region are in current, so only those can be removed,
            // while pictures are requested for all offered adverts that need them.
            auto current = self->getLocalBootAdInfoListForVersion4WithServerTime(serverTime);
            zvGuard("downloadBootAdAndUpdateDataBaseForVersion4", [&] { self->updateTable(list, current); });
        });
    });
}

void ZVBootAdUtil::didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) {
    // A missing image means there is nothing to save, so the advert gets no row from this call.
    if (!image || url.empty()) return;
    const std::optional<std::string> local = ZVImageUtil::sharedSingleton()->getImageLocalUrl(url);
    if (!local || local->empty()) return;
    ZVDBUtil* db = database();
    if (!db) return;
    // Every advert showing this picture gets it, not only the first.
    for (const auto& advert : arrBootAdInfo()) {
        if (advert->imageUrl != url) continue;
        // The loop runs over a copy of the list, so mutex_ is not held during the database writes.
        // The path is set before saving because evaluate deletes rows without one.
        advert->localAdImageUrl = *local;
        ZVDBUtil_BootAd::saveBootAdInfo(*db, advert);
    }
}
