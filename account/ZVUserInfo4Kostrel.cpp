/*
 * Archives and reads the record that adds a balance and an expiry to the base fields. Both extras
 * go through takeValue, whether they come from an archive or a reply, so the two paths agree on
 * what is absent.
 */
#include "account/ZVUserInfo4Kostrel.h"

#include "account/ZVUserInfoFill.h"
#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

namespace {

// Copies the JSON value with its type, so 12.5 stays a number; a missing key and null both give
// nullopt.
ZVUserInfo4Kostrel::Value takeValue(const core::Json& coder, const char* key) {
    const core::Json* v = core::json::find(coder, key);
    if (!v || v->is_null()) return std::nullopt;
    return *v;
}

}  // namespace

void ZVUserInfo4Kostrel::encodeWithCoder(core::Json& coder) const {
    // Runs first because it turns coder into an object before the keys below are set.
    encodeBaseFields(coder);
    if (balance_) coder["balance"] = *balance_;
    if (radiusEndDate_) coder["radiusEndDate"] = *radiusEndDate_;
}

std::shared_ptr<ZVUserInfo4Kostrel> ZVUserInfo4Kostrel::initWithCoder(const core::Json& coder) {
    auto info = std::make_shared<ZVUserInfo4Kostrel>();
    info->decodeBaseFields(coder);
    info->balance_ = takeValue(coder, "balance");
    info->radiusEndDate_ = takeValue(coder, "radiusEndDate");
    return info;
}

std::shared_ptr<ZVUserInfo4Kostrel> ZVUserInfo4Kostrel::fromReplyData(const core::Json& data) {
    auto info = std::make_shared<ZVUserInfo4Kostrel>();
    zvaccount::fillBaseFields(*info, data, zvaccount::FillRule::PresentNotNull);
    info->balance_ = takeValue(data, "balance");
    info->radiusEndDate_ = takeValue(data, "radiusEndDate");
    return info;
}
