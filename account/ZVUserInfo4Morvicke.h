/*
 * Holds a subscriber's profile texts next to a shared pointer to the base account record.
 * fromReplyData fills both parts in one go, while the setters change one member at a time.
 */
#pragma once
// A profile wrapping an account record rather than extending it; not archived.
#include <memory>

#include "account/ZVUserInfo.h"

class ZVUserInfo4Morvicke {
public:
    using Text = ZVUserInfo::Text;

    // Returns the pointer itself, so changes made through it reach every holder of the same
    // account record.
    const std::shared_ptr<ZVUserInfo>& userInfo() const { return userInfo_; }
    void setUserInfo(std::shared_ptr<ZVUserInfo> v) { userInfo_ = std::move(v); }
    const Text& nickName() const { return nickName_; }
    void setNickName(Text v) { nickName_ = std::move(v); }
    const Text& sex() const { return sex_; }
    void setSex(Text v) { sex_ = std::move(v); }
    const Text& birthday() const { return birthday_; }
    void setBirthday(Text v) { birthday_ = std::move(v); }
    const Text& personalitySignature() const { return personalitySignature_; }
    void setPersonalitySignature(Text v) { personalitySignature_ = std::move(v); }
    const Text& imageUrl() const { return imageUrl_; }
    void setImageUrl(Text v) { imageUrl_ = std::move(v); }
    const Text& customerNum() const { return customerNum_; }
    void setCustomerNum(Text v) { customerNum_ = std::move(v); }

    // Every field set: the value when it is non-empty text, else "".
    static std::shared_ptr<ZVUserInfo4Morvicke> fromReplyData(const core::Json& data);

private:
    // Null in a default-constructed profile until setUserInfo or fromReplyData supplies a record,
    // so check it before use.
    std::shared_ptr<ZVUserInfo> userInfo_;
    Text nickName_;
    Text sex_;
    Text birthday_;
    Text personalitySignature_;
    Text imageUrl_;
    Text customerNum_;
};
