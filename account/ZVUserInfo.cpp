/*
 * Moves a subscriber record to and from a keyed JSON object. Encoding writes the fields that hold
 * a value, and decoding sets all six, so a decoded record owes nothing to its earlier contents.
 * Derived records reuse the two base-field methods and add their own keys around them.
 */
#include "account/ZVUserInfo.h"

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"

namespace {

void put(core::Json& coder, const char* key, const ZVUserInfo::Text& value) {
    if (value) coder[key] = *value;
}

ZVUserInfo::Text take(const core::Json& coder, const char* key) {
    const core::Json* v = core::json::find(coder, key);
    // A value of another type counts as missing: 5 under "user" gives an absent field, not "5".
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

}  // namespace

void ZVUserInfo::encodeBaseFields(core::Json& coder) const {
    // Anything but an object is replaced; an object keeps its other keys, including an old value
    // whose field is now absent.
    if (!coder.is_object()) coder = core::Json::object();
    put(coder, "user", user_);
    put(coder, "phoneNumber", phoneNumber_);
    put(coder, "email", email_);
    put(coder, "cardNumber", cardNumber_);
    put(coder, "createTime", createTime_);
    put(coder, "lastLoginTime", lastLoginTime_);
}

void ZVUserInfo::decodeBaseFields(const core::Json& coder) {
    user_ = take(coder, "user");
    phoneNumber_ = take(coder, "phoneNumber");
    email_ = take(coder, "email");
    cardNumber_ = take(coder, "cardNumber");
    createTime_ = take(coder, "createTime");
    lastLoginTime_ = take(coder, "lastLoginTime");
}

void ZVUserInfo::encodeWithCoder(core::Json& coder) const { encodeBaseFields(coder); }

std::shared_ptr<ZVUserInfo> ZVUserInfo::initWithCoder(const core::Json& coder) {
    auto info = std::make_shared<ZVUserInfo>();
    info->decodeBaseFields(coder);
    return info;
}
