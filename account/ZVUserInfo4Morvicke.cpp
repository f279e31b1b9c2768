/*
 * Turns one flat reply into a profile plus a nested account record, both read from the same data
 * under one rule, so a missing or non-text member becomes "" in either part.
 */
#include "account/ZVUserInfo4Morvicke.h"

#include "account/ZVUserInfoFill.h"

std::shared_ptr<ZVUserInfo4Morvicke> ZVUserInfo4Morvicke::fromReplyData(const core::Json& data) {
    using zvaccount::FillRule;
    constexpr FillRule rule = FillRule::NonEmptyTextOrEmpty;
    auto profile = std::make_shared<ZVUserInfo4Morvicke>();
    auto account = std::make_shared<ZVUserInfo>();
    zvaccount::fillBaseFields(*account, data, rule);
    profile->userInfo_ = std::move(account);
    profile->nickName_ = zvaccount::fieldValue(data, "nickname", rule);
    profile->personalitySignature_ = zvaccount::fieldValue(data, "personalitySignature", rule);
    profile->sex_ = zvaccount::fieldValue(data, "sex", rule);
    profile->birthday_ = zvaccount::fieldValue(data, "birthday", rule);
    // The reply's key differs from the field name here: "photoImg" feeds imageUrl_.
    profile->imageUrl_ = zvaccount::fieldValue(data, "photoImg", rule);
    profile->customerNum_ = zvaccount::fieldValue(data, "customerNum", rule);
    return profile;
}
