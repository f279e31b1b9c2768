/*
 * Fetches the operator's services from the portal, turns them into records and sends a changed
 * choice of service back. Both requests run on the calling thread inside zvGuard, with an empty
 * list as the fallback for the fetch and 1 for the change. The class has no data members, so the
 * shared instance is just a common access point.
 */
#include "pay/ZVBusinessUtil.h"

#include <mutex>
#include <stdexcept>

#include "foundation/ZVLog.h"
#include "pay/ZVPayFrame.h"
#include "pay/ZVPayUtil.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Business.h"

using Json = core::Json;

std::shared_ptr<ZVBusinessUtil> ZVBusinessUtil::sharedSingleton() {
    // The lock keeps two threads that ask first at the same moment from creating two instances.
    static std::mutex mutex;
    static std::shared_ptr<ZVBusinessUtil> shared;
    std::lock_guard<std::mutex> lock(mutex);
    if (!shared) shared = std::make_shared<ZVBusinessUtil>();
    return shared;
}

ZVBusinessInfoItemPtr ZVBusinessUtil::toBusinessInfo(const Json& value) {
    if (!value.is_object()) return nullptr;
    auto item = std::make_shared<ZVBusinessInfoItem>();
    item->serviceID = ZVPayUtil::fieldText(value, "serviceID");
    item->serviceName = ZVPayUtil::fieldText(value, "serviceName");
    const Json* url = core::json::find(value, "serviceURL");
    // Null and absent differ: a null address becomes an empty text, which counts as present for
    // isAddSquare, while an absent one stays unset.
    item->serviceURL = url && url->is_null() ? Text(std::string()) : ZVPayUtil::fieldText(value, "serviceURL");
    item->serviceImageUrl = ZVPayUtil::fieldText(value, "serviceImageURL");
    item->serviceDes = ZVPayUtil::fieldText(value, "serviceDes");
    const Json* sort = core::json::find(value, "serviceSort");
    // An explicit null drops the service, whereas an absent order keeps it with 0. Text such as
    // "12abc" reads as 12 and 3.9 as 3.
    if (sort && sort->is_null()) return nullptr;
    item->serviceSort = sort ? core::json::integerValue(*sort) : 0;
    item->status = ZVPayUtil::fieldText(value, "status");
    return item;
}

std::optional<std::vector<ZVBusinessInfoItemPtr>> ZVBusinessUtil::getServicesInfoList(core::ErrorPtr* error) {
    using R = std::optional<std::vector<ZVBusinessInfoItemPtr>>;
    return zvGuard("getServicesInfoList", R(std::vector<ZVBusinessInfoItemPtr>()), [&]() -> R {
        ZVNetworkResult result = ZVNetworkUtil_Business::getServicesList();
        if (result.isError()) {
            // A caller that passes no error pointer can't tell a transport error from a missing
            // list.
            if (error) *error = result.error();
            return std::nullopt;
        }
        const Json* reply = result.json();
        if (!reply || !reply->is_object()) return std::nullopt;
        const Json* data = core::json::find(*reply, "data");
        if (!data || data->is_null()) return std::nullopt;
        // The throw ends in zvGuard, so the caller gets the empty fallback list here, but no list
        // at all when "data" is missing or null.
        if (!data->is_object()) throw std::invalid_argument("\"data\" is no object");
        const Json* services = core::json::find(*data, "services");
        // Emptiness is tested on the reply, before conversion. A list whose elements are all
        // dropped below comes back as an empty list, not as nothing.
        if (!services || !services->is_array() || services->empty()) return std::nullopt;
        std::vector<ZVBusinessInfoItemPtr> out;
        for (const Json& element : *services)
            if (auto item = toBusinessInfo(element)) out.push_back(std::move(item));
        return out;
    });
}

int64_t ZVBusinessUtil::addServiceInfo(const Text& serviceID, const Text& status) {
    return zvGuard("addServiceInfo", int64_t(1), [&]() -> int64_t {
        Json service = Json::object();
        if (serviceID) service["serviceID"] = *serviceID;
        // The status goes out only together with an id; status "1" without an id sends one empty
        // object.
        if (serviceID && status) service["status"] = *status;
        Json params = {{"services", Json::array({service})}};
        ZVNetworkResult result = ZVNetworkUtil_Business::addServiceInfo(params);
        const Json* reply = result.json();
        // An unusable reply and a refusal both give 1, so the caller can't tell them apart.
        if (!reply || !reply->is_object()) return 1;
        return zvpay::isStatusZero(*reply) ? 0 : 1;
    });
}
