#pragma once
// The access-point registration shared by the edition and its home-network
// variant; they differ in the password form and the e-mail rule.
#include <functional>
#include <string>

#include "account/ZVAccountReply.h"

namespace zvaccount {

struct ApRegistration {
    const char* functionName;
    // The typed password as it goes on the wire.
    std::function<std::string(const std::string&)> passwordForm;
    // Whether the e-mail is checked (and then always sent) or only sent when given.
    bool checkEmail;
};

int registerWithAccessPoint(const ApRegistration& variant, const Text& user, const Text& password,
                            const Text& confirmPassword, const Text& email, const Text& apIp, const Text& apMac,
                            const Text& phoneNumber, const Text& token, ZVError* errorCode,
                            const std::function<bool(const Text&)>& validateUserEmail);

}  // namespace zvaccount
