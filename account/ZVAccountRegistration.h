#pragma once
// The registrations that share one request: the access-point registration of
// the edition and its home-network variant (they differ in the password form
// and the e-mail rule), and the card-form registration of the main, the
// numbered and the billing editions.
#include <functional>
#include <string>

#include "account/ZVAccountReply.h"
#include "portal/ZVNetworkUtil.h"

class ZVAccountUtil;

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

// The card-form registration: one sequence of input checks, one request. The
// editions differ on purpose, each difference a field of CardEdition:
// - the main edition checks the fields with the shared regular expressions
//   (ZVRegularExpressionUtil), the numbered and billing editions with the
//   account service's own rules (their forms allow what those allow);
// - the numbered edition's form always carries an account ID, which must be
//   numeric (checked after the user name) and is sent;
// - the billing editions send the DRM field and the account ID and password
//   (digested; empty when not given);
// - the request: the billing registration for the edition that has one.
// How the outcome is told (a code, a message) stays with each caller.
struct CardForm {
    const Text& user;
    const Text& phoneNumber;
    const Text& email;
    const Text& password;
    const Text& confirmPassword;
    const Text& cardNumber;
    const Text& cardPassword;
};

enum class CardCheck {
    Passed,
    Incomplete,
    UserLength,
    UserCharacters,
    AccountId,
    EmailFormat,
    EmailLength,
    PasswordsDiffer,
    PasswordCharacters,
    PasswordLength,
};

struct CardEdition {
    bool sharedExpressions = false;
    // The numbered edition's account ID; nullptr for the others.
    const Text* numericAccountId = nullptr;
    // The billing editions' account fields; nullptr for the others.
    const Text* billingAccountId = nullptr;
    const Text* billingAccountPassword = nullptr;
    ZVNetworkResult (*request)(const ZVRequestParameters&) = nullptr;
};

struct CardOutcome {
    CardCheck check = CardCheck::Passed;
    // Set once the request went out.
    std::optional<ZVNetworkResult> result;
};

CardOutcome registerCardForm(const ZVAccountUtil& service, const CardForm& form, const CardEdition& edition);
// The numbered code of a failed check (11 incomplete ... 41 password length).
int cardCheckCode(CardCheck check);

}  // namespace zvaccount
