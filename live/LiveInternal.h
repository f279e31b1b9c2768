#pragma once
// Reading helpers shared by the live service and the booking service; not
// part of either's interface.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "live/ZVLiveInfo.h"
#include "platform/core/JsonView.h"

namespace zvlive {

// A reply value "as received", held as text: strings as they are, numbers
// printed, booleans "1"/"0"; null, absent, objects and arrays give nothing.
std::optional<std::string> asText(const core::Json* value);
std::optional<std::string> asText(const core::Json& object, std::string_view key);
std::optional<std::string> asText(const core::json::View& value);
std::optional<std::string> asText(const core::json::View& object, std::string_view key);
std::optional<std::string> asText(const core::json::View::Members& object, std::string_view key);
// Only a non-empty string.
std::optional<std::string> presentText(const core::Json& object, std::string_view key);
bool isUsableObject(const core::Json& value);
bool isUsableObject(const core::json::View& value);
// Splits at every one of the separator characters; empty parts are kept.
std::vector<std::string> splitAny(std::string_view text, std::string_view separators);
// The URL without its query, which may carry the play-right appendix.
std::string redactQuery(std::string_view url);
// The channels of a channel list reply ("data" → "channelInfos"), in list
// form (toLiveInfoCoke) or plain form (toLiveInfo): nullopt when the reply
// is no object, an empty list when it has no data or no list; throws when
// either is of another type. The tree and the document of the same reply
// give the same models.
std::optional<std::vector<ZVLiveInfoPtr>> channelsOfReply(const core::Json& reply, bool listForm);
std::optional<std::vector<ZVLiveInfoPtr>> channelsOfReply(const core::json::Document& reply, bool listForm);
// A global dictionary preference, nullopt when unset.
std::optional<core::Json> globalDictionary(const std::string& key);
// The logged-in user (global "user_current" when it is a non-empty text).
std::optional<std::string> currentUser();

}  // namespace zvlive
