#pragma once
// The push service: device-token registration and push-resource lookup, JSON
// POSTs (not SOAP) to the address of configuration entry "pushService".
#include <functional>
#include <optional>

#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

struct ZVNetworkUtil_Apns {
    // The parsed JSON reply, or nothing and the error. Always on the main queue.
    using Completion = std::function<void(std::optional<core::Json> reply, core::ErrorPtr error)>;

    // POSTs the dictionary to "httpservice/terminal/insert"; returns at once.
    static void deviceTokenRegister(const core::Json& parameters, Completion complete);
    // POSTs {"resourceId"} to "httpservice/push/getPushResource"; returns at once.
    static void getPushResource(const core::Json& parameters, Completion complete);

    // The full address of a push-service path; "" while the base is unknown.
    static std::string pushServiceUrl(const std::string& path);
};
