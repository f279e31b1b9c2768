/*
 * Reads single reply members as optional texts under a chosen rule, and applies one rule to all
 * six base fields of a record. Each base field is overwritten, with nullopt too, so filling a used
 * record leaves no old values behind.
 */
#include "account/ZVUserInfoFill.h"

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

namespace zvaccount {

std::optional<std::string> fieldValue(const core::Json& data, const char* key, FillRule rule) {
    const core::Json* v = core::json::find(data, key);
    switch (rule) {
    case FillRule::PresentNotNull:
        if (!v || v->is_null()) return std::nullopt;
        // Structured values have no text form a page could show.
        if (v->is_object() || v->is_array()) return std::nullopt;
        return core::json::stringValue(*v);
    case FillRule::NonEmptyText:
        // Also covers a missing key, where v is null, so the dereference below is reached only
        // with a text.
        if (!core::json::isPresentText(v)) return std::nullopt;
        return v->get<std::string>();
    case FillRule::NonEmptyTextOrEmpty:
        if (!core::json::isPresentText(v)) return std::string();
        return v->get<std::string>();
    }
    // Reached only when rule holds none of the listed enumerators.
    return std::nullopt;
}

void fillBaseFields(ZVUserInfo& info, const core::Json& data, FillRule rule) {
    info.setUser(fieldValue(data, "user", rule));
    info.setPhoneNumber(fieldValue(data, "phoneNumber", rule));
    info.setEmail(fieldValue(data, "email", rule));
    info.setCardNumber(fieldValue(data, "cardNumber", rule));
    info.setCreateTime(fieldValue(data, "createTime", rule));
    info.setLastLoginTime(fieldValue(data, "lastLogin", rule));
}

}  // namespace zvaccount
