/*
 * Builds the billing-account record either from an archive or from a portal reply; only the reply
 * path sets the account ID and name.
 */
#include "account/ZVUserInfo4Belvaran.h"

#include "account/ZVUserInfoFill.h"

std::shared_ptr<ZVUserInfo4Belvaran> ZVUserInfo4Belvaran::initWithCoder(const core::Json& coder) {
    auto info = std::make_shared<ZVUserInfo4Belvaran>();
    // Decoding goes straight into the derived object, so the caller gets the full type with its
    // own fields untouched.
    info->decodeBaseFields(coder);
    return info;
}

std::shared_ptr<ZVUserInfo4Belvaran> ZVUserInfo4Belvaran::fromReplyData(const core::Json& data) {
    using zvaccount::FillRule;
    auto info = std::make_shared<ZVUserInfo4Belvaran>();
    zvaccount::fillBaseFields(*info, data, FillRule::PresentNotNull);
    info->accountID_ = zvaccount::fieldValue(data, "accountID", FillRule::PresentNotNull);
    info->accountName_ = zvaccount::fieldValue(data, "accountName", FillRule::PresentNotNull);
    return info;
}
