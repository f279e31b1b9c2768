#pragma once
// The billing-account edition's record. It adds no archiving of its own, so
// an archive keeps only the base fields.
#include <memory>

#include "account/ZVUserInfo.h"

class ZVUserInfo4Belvaran : public ZVUserInfo {
public:
    const Text& accountID() const { return accountID_; }
    void setAccountID(Text v) { accountID_ = std::move(v); }
    const Text& accountName() const { return accountName_; }
    void setAccountName(Text v) { accountName_ = std::move(v); }

    // The base decoder run on this class: the two extra fields stay absent.
    static std::shared_ptr<ZVUserInfo4Belvaran> initWithCoder(const core::Json& coder);
    // A key counts when present and not null.
    static std::shared_ptr<ZVUserInfo4Belvaran> fromReplyData(const core::Json& data);

private:
    Text accountID_;
    Text accountName_;
};
