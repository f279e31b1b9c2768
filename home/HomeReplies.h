#pragma once
// Reply reads shared by the home, advert and search services.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil.h"

namespace zvhome {

// The member as text, "" when absent or of another kind.
std::string textOr(const core::Json& record, std::string_view key);

// The reply object; nullopt for nothing, a transport error (stored through
// `error` when given) or a reply that is no object.
std::optional<core::Json> replyObject(const ZVNetworkResult& result, core::ErrorPtr* error);
// reply["data"][key], nullptr when "data" is no object or lacks the key.
const core::Json* dataMember(const core::Json& reply, std::string_view key);

}  // namespace zvhome
