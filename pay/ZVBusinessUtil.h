#pragma once
// The business hall's service: the operator's value-added services and the
// user's choice of them. Synchronous portal requests; callers run them on a
// global queue.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ZVBusinessInfoItem.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

class ZVBusinessUtil {
public:
    using Text = std::optional<std::string>;

    static std::shared_ptr<ZVBusinessUtil> sharedSingleton();

    // The services of "data"."services" in reply order ("status" is not
    // looked at); nothing when the list is missing or empty. A transport
    // error is handed back.
    std::optional<std::vector<ZVBusinessInfoItemPtr>> getServicesInfoList(core::ErrorPtr* error);
    // One service, or nothing: a service without a display order (null) is
    // left out, and so is an element that is no object (it would stand for
    // the add square).
    static ZVBusinessInfoItemPtr toBusinessInfo(const core::Json& value);
    // Adds (status "1") or removes (status "0") a service of the user's
    // hall: 0 when the portal answered status "0", else 1.
    int64_t addServiceInfo(const Text& serviceID, const Text& status);
};
