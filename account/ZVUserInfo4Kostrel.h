#pragma once
// The subscriber record of the edition this build serves: the base fields
// plus balance and broadband expiry. The two extra fields keep the reply's
// JSON value as it came (a number stays a number), because the page prints
// whatever the portal sent.
#include <memory>
#include <optional>

#include "account/ZVUserInfo.h"
#include "platform/core/Json.h"

class ZVUserInfo4Kostrel : public ZVUserInfo {
public:
    using Value = std::optional<core::Json>;

    const Value& balance() const { return balance_; }
    void setBalance(Value v) { balance_ = std::move(v); }
    const Value& radiusEndDate() const { return radiusEndDate_; }
    void setRadiusEndDate(Value v) { radiusEndDate_ = std::move(v); }

    // The six base keys, then "balance" and "radiusEndDate".
    void encodeWithCoder(core::Json& coder) const override;
    static std::shared_ptr<ZVUserInfo4Kostrel> initWithCoder(const core::Json& coder);

    // Fills a record from a reply's data: a key counts when present and not
    // null. Base fields take texts and numbers in their printed form.
    static std::shared_ptr<ZVUserInfo4Kostrel> fromReplyData(const core::Json& data);

private:
    Value balance_;
    Value radiusEndDate_;
};
