#pragma once
// What the portal says about the logged-in subscriber. Records are handed to
// the screen that asked and never stored by the service.
#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"

class ZVUserInfo {
public:
    using Text = std::optional<std::string>;

    ZVUserInfo() = default;
    virtual ~ZVUserInfo() = default;

    const Text& user() const { return user_; }
    void setUser(Text v) { user_ = std::move(v); }
    const Text& phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(Text v) { phoneNumber_ = std::move(v); }
    const Text& email() const { return email_; }
    void setEmail(Text v) { email_ = std::move(v); }
    const Text& cardNumber() const { return cardNumber_; }
    void setCardNumber(Text v) { cardNumber_ = std::move(v); }
    const Text& createTime() const { return createTime_; }
    void setCreateTime(Text v) { createTime_ = std::move(v); }
    const Text& lastLoginTime() const { return lastLoginTime_; }
    void setLastLoginTime(Text v) { lastLoginTime_ = std::move(v); }

    // Keyed archiving into a JSON object; an absent field writes no key.
    virtual void encodeWithCoder(core::Json& coder) const;
    // A missing key leaves its field absent; a non-object archive gives an
    // empty record.
    static std::shared_ptr<ZVUserInfo> initWithCoder(const core::Json& coder);

protected:
    // The six base keys, in archive order.
    void encodeBaseFields(core::Json& coder) const;
    void decodeBaseFields(const core::Json& coder);

private:
    Text user_;
    Text phoneNumber_;
    Text email_;
    Text cardNumber_;
    Text createTime_;
    Text lastLoginTime_;
};

using ZVUserInfoPtr = std::shared_ptr<ZVUserInfo>;
