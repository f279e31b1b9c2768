/*
 * Takes a portal reply apart in steps: replyObject yields the root object, dataMember looks inside
 * its "data", and textOr reads one member of a record as text.
 */
#include "home/HomeReplies.h"

#include "platform/core/JsonUtil.h"

namespace zvhome {

std::string textOr(const core::Json& record, std::string_view key) {
    const core::Json* value = core::json::find(record, key);
    // The common case, a text, is copied once.
    if (value && value->is_string()) return value->get_ref<const std::string&>();
    // An absent member arrives here too, as nullptr.
    return core::json::scalarText(value).value_or("");
}

std::optional<core::Json> replyObject(const ZVNetworkResult& result, core::ErrorPtr* error) {
    if (result.isError()) {
        // Only this branch writes *error; a reply that is no object leaves it untouched.
        if (error) *error = result.error();
        return std::nullopt;
    }
    if (!result.isDictionary()) return std::nullopt;
    return *result.json();
}

const core::Json* dataMember(const core::Json& reply, std::string_view key) {
    const core::Json* data = core::json::find(reply, "data");
    if (!data || !data->is_object()) return nullptr;
    return core::json::find(*data, key);
}

}  // namespace zvhome
