#pragma once
// How the account replies' "data" members become record fields. The reply
// spells the last login "lastLogin" while the record says lastLoginTime.
#include <optional>
#include <string>

#include "account/ZVUserInfo.h"
#include "platform/core/JsonFwd.h"

namespace zvaccount {

enum class FillRule {
    PresentNotNull,      // any value but null: texts as they are, numbers printed
    NonEmptyText,        // only non-empty texts; anything else leaves the field absent
    NonEmptyTextOrEmpty  // non-empty texts, anything else the empty text
};

std::optional<std::string> fieldValue(const core::Json& data, const char* key, FillRule rule);
void fillBaseFields(ZVUserInfo& info, const core::Json& data, FillRule rule);

}  // namespace zvaccount
