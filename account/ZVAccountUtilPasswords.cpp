// Registration, SMS codes and passwords.
#include "account/ZVAccountRegistration.h"
#include "account/ZVAccountReply.h"
#include "account/ZVAccountUtil.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil+Account.h"

using namespace zvaccount;

namespace zvaccount {

// Runs the form checks in a fixed order and returns the code of the first one that fails, so a
// refused form never reaches the network. A form that passes is sent once and the reply's status
// is turned into this module's codes. The variant decides how the password is encoded and whether
// the e-mail is checked. The value -1 covers a network error, an unusable reply and an unlisted
// status.
int registerWithAccessPoint(const ApRegistration& variant, const Text& user, const Text& password,
                            const Text& confirmPassword, const Text& email, const Text& apIp, const Text& apMac,
                            const Text& phoneNumber, const Text& token, ZVError* errorCode,
                            const std::function<bool(const Text&)>& validateUserEmail) {
    return zvGuard(variant.functionName, -1, [&]() -> int {
        // These five must be tested first, because the code below dereferences them. The e-mail,
        // apIp and apMac are not in the list, so a form without them can still pass.
        for (const Text* required : {&user, &password, &confirmPassword, &token, &phoneNumber})
            if (!present(*required)) return 11;
        if (!ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 22;
        const bool hasEmail = present(email);
        // An empty e-mail skips both address checks even when the variant asks for them, since the
        // address is optional here.
        if (variant.checkEmail && hasEmail) {
            if (!validateUserEmail(email)) return 31;
            // The format is tested before the length, so a well-formed address of 33 characters
            // gets 32, not 31.
            if (length(email) > 32) return 32;
        }
        if (*password != *confirmPassword) return 43;
        // A match refuses the password. This comes before the length test, so "12345678" gets 54
        // although its eight characters would be long enough.
        if (ZVRegularExpressionUtil::validateNumber(*password)) return 54;
        size_t len = length(password);
        // Both bounds are allowed: 6 and 32 characters pass, while the four of "ab12" give 41.
        if (len < 6 || len > 32) return 41;

        core::Json params = core::Json::object();
        params["user"] = *user;
        // A variant that checks e-mails sends the key even when there is no address, then as an
        // empty string. Other variants send it only when an address was given.
        if (variant.checkEmail || hasEmail) params["email"] = orEmpty(email);
        params["password"] = variant.passwordForm(*password);
        // An empty apIp leaves its key out of the form, whereas apMac below is sent in every case,
        // empty if missing.
        if (present(apIp)) params["apIp"] = *apIp;
        params["apMac"] = orEmpty(apMac);
        // The start is the current wall-clock time as a 14-digit year-to-second string, and the
        // end is a fixed date in the same layout.
        params["effDate"] = ZVTimeUtil::formatFullDateFromDate(core::nowWall());
        params["expDate"] = "20991231235959";
        params["phoneNumber"] = *phoneNumber;
        params["token"] = *token;
        ZVNetworkResult result = ZVNetworkUtil_Account::regist4Kostrel(params);
        if (result.isError()) {
            setMessage(errorCode, "注册网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = replyObject(result);
        // This has to fail for a null pointer too, because the next line dereferences the reply.
        if (!isNonEmptyObject(reply)) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        // Copied only once the status is known to be usable, so a reply without one leaves the
        // caller's message alone. An empty or null message in the reply does not overwrite it
        // either.
        copyPresentErrorMessage(errorCode, *reply);
        // The portal's numbers differ from the codes returned here: status 2 becomes 12 and 3
        // becomes 53. An unlisted status such as 5 gives -1, though its message has already been
        // copied.
        switch (*status) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 12;
        case 3: return 53;
        case 4: return 60;
        default: return -1;
        }
    });
}

// Validates a card registration form and, if it passes, sends it through the request function of
// the edition. The outcome holds either the reason for a refusal or the network result, so callers
// must look at the check before they touch the result.
CardOutcome registerCardForm(const ZVAccountUtil& service, const CardForm& form, const CardEdition& edition) {
    CardOutcome out;
    auto refuse = [&](CardCheck check) {
        out.check = check;
        return out;
    };
    // Selects between the shared regular expressions and the service's own validators for the user
    // name, e-mail and password. The order of the checks is the same for both.
    const bool shared = edition.sharedExpressions;
    // Phone and card fields are optional and are not tested here. The four listed ones are
    // dereferenced below and must be present.
    for (const Text* required : {&form.user, &form.email, &form.password, &form.confirmPassword})
        if (!present(*required)) return refuse(CardCheck::Incomplete);
    size_t userLen = length(form.user);
    if (userLen < 4 || userLen > 32) return refuse(CardCheck::UserLength);
    // The length has already passed, so a shared-expression failure here concerns the characters:
    // "ali ce" has six of them but contains a space.
    if (shared ? !ZVRegularExpressionUtil::validateUserName(*form.user, 4, 32)
               : !service.isEnglishOrNumberOr_(form.user))
        return refuse(CardCheck::UserCharacters);
    // An edition without a numeric account ID skips this check. One that has it must satisfy
    // isNumber before the e-mail is looked at.
    if (edition.numericAccountId && !service.isNumber(*edition.numericAccountId)) return refuse(CardCheck::AccountId);
    if (shared ? !ZVRegularExpressionUtil::validateEmail(*form.email) : !service.validateUserEmail(form.email))
        return refuse(CardCheck::EmailFormat);
    if (length(form.email) > 32) return refuse(CardCheck::EmailLength);
    if (*form.password != *form.confirmPassword) return refuse(CardCheck::PasswordsDiffer);
    // The pattern also enforces the length, so "abc12" with five characters is reported as
    // PasswordCharacters rather than PasswordLength.
    if (shared ? !ZVRegularExpressionUtil::validatePassword(*form.password, 6, 32)
               : !service.isEnglishOrNumberOr_(form.password))
        return refuse(CardCheck::PasswordCharacters);
    size_t len = length(form.password);
    if (len < 6 || len > 32) return refuse(CardCheck::PasswordLength);

    core::Json params = core::Json::object();
    params["user"] = *form.user;
    // The numbered edition's account ID goes right after the user, as that edition sends its form.
    if (edition.numericAccountId) params["accountID"] = orEmpty(*edition.numericAccountId);
    // Optional fields that are missing or empty are left out of the form altogether, not sent as
    // empty strings.
    if (present(form.phoneNumber)) params["phoneNumber"] = *form.phoneNumber;
    params["email"] = *form.email;
    params["password"] = digest(form.password, false);
    if (present(form.cardNumber)) params["cardNumber"] = *form.cardNumber;
    if (present(form.cardPassword)) params["cardPassword"] = *form.cardPassword;
    params["protected"] = "1";
    // A billing account ID requires the billing password field to be set as well, since it is
    // dereferenced without a test. The accountID written here replaces the one from a numeric
    // account ID if an edition sets both.
    if (edition.billingAccountId) {
        params["drmInfo"] = "";
        params["accountID"] = orEmpty(*edition.billingAccountId);
        const Text& pw = *edition.billingAccountPassword;
        // A missing billing password is digested as an empty string, so accountPwd is still sent.
        params["accountPwd"] = digest(present(pw) ? pw : Text(std::string()), true);
    }
    // The check is not assigned on this path. Callers rely on its initial value being Passed.
    out.result = edition.request(params);
    return out;
}

// Gives the numeric code that callers return for each refusal. The switch has no default, which
// lets compilers warn when a new CardCheck value is not handled; the final return covers values
// outside the list.
int cardCheckCode(CardCheck check) {
    switch (check) {
    case CardCheck::Passed: return 0;
    case CardCheck::Incomplete: return 11;
    case CardCheck::UserLength: return 21;
    case CardCheck::UserCharacters: return 22;
    case CardCheck::AccountId: return 23;
    case CardCheck::EmailFormat: return 31;
    case CardCheck::EmailLength: return 32;
    case CardCheck::PasswordsDiffer: return 43;
    case CardCheck::PasswordCharacters: return 42;
    case CardCheck::PasswordLength: return 41;
    }
    return -1;
}

}  // namespace zvaccount

int ZVAccountUtil::regist4Kostrel(const Text& user, const Text& password, const Text& confirmPassword,
                                  const Text& email, const Text& apIp, const Text& apMac, const Text& phoneNumber,
                                  const Text& token, ZVError* errorCode) {
    // This variant sends the password as a digest and turns the e-mail checks on, which also means
    // the email key is part of every form.
    ApRegistration variant{"regist4Kostrel", [](const std::string& p) { return digest(p, true); }, true};
    return registerWithAccessPoint(variant, user, password, confirmPassword, email, apIp, apMac, phoneNumber, token,
                                   errorCode, [this](const Text& e) { return validateUserEmail(e); });
}

// Returns 0 for status 0, 12 for status 1 and 11 for a missing name. Everything else is -1. The
// portal's message is copied for any usable status, including success.
int ZVAccountUtil::checkNameExists(const Text& user, ZVError* error) {
    return zvGuard("checkNameExists", -1, [&]() -> int {
        if (!present(user)) return 11;
        ZVNetworkResult result = ZVNetworkUtil_Account::checkNameExists(core::Json{{"user", *user}});
        if (result.isError()) {
            setMessage(error, "网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        copyErrorMessage(error, *reply);
        if (*status == 1) return 12;
        if (*status == 0) return 0;
        return -1;
    });
}

// Here the general failure value is 1, not -1, so status 1, an unknown status and a network error
// all look the same to the caller.
int ZVAccountUtil::getToken4Kostrel(const Text& phoneNumber, const Text& userName, ZVError* error) {
    return zvGuard("getToken", 1, [&]() -> int {
        // A missing number and a malformed one share code 22; there is no separate 11 as in the
        // other operations.
        if (!present(phoneNumber) || !ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 22;
        // The phone number travels under the key "user". The account name, if given, goes into
        // "userName".
        core::Json params = {{"user", *phoneNumber}};
        if (present(userName)) params["userName"] = *userName;
        ZVNetworkResult result = ZVNetworkUtil_Account::getToken(params);
        if (result.isError()) {
            setMessage(error, "短信验证网络超时，请稍后重试");
            return 1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return 1;
        auto status = usableStatus(*reply);
        if (!status) return 1;
        copyErrorMessage(error, *reply);
        if (*status == 0) return 0;
        if (*status == 2) return 59;
        return 1;
    });
}

int ZVAccountUtil::getToken(const Text& phoneNumber, ZVError* error) {
    // Without a name the form carries the phone number alone; the return codes are the same.
    return getToken4Kostrel(phoneNumber, std::nullopt, error);
}

int ZVAccountUtil::modifyPassword(const Text& user, const Text& phoneNumber, const Text& oldPassword,
                                  const Text& newPassword, const Text& confirmNewPassword, const Text& token,
                                  bool isFindBack, ZVError* errorCode) {
    return zvGuard("modifyPassword", -1, [&]() -> int {
        // The flag only changes which fields are required. A reset needs the user, phone and token
        // but no old password; a change needs the old password and accepts the other three empty.
        if (isFindBack) {
            for (const Text* required : {&user, &phoneNumber, &newPassword, &confirmNewPassword, &token})
                if (!present(*required)) return 11;
        } else {
            for (const Text* required : {&oldPassword, &newPassword, &confirmNewPassword})
                if (!present(*required)) return 11;
        }
        if (*newPassword != *confirmNewPassword) return 43;
        if (ZVRegularExpressionUtil::validateNumber(*newPassword)) return 54;
        size_t len = length(newPassword);
        // The minimum is 4 here, against 6 at registration, so "new1" is accepted.
        if (len < 4 || len > 32) return 41;

        core::Json params = core::Json::object();
        params["user"] = orEmpty(user);
        params["phoneNumber"] = orEmpty(phoneNumber);
        // An old password has three forms: an empty one is sent as an empty string, a missing one
        // as the digest of an empty string, and any other as its own digest. The first two can
        // occur only in a reset, because a change has already refused them.
        params["oldPassword"] = (oldPassword && oldPassword->empty()) ? std::string() : digest(oldPassword, true);
        params["newPassword"] = digest(newPassword, true);
        params["token"] = orEmpty(token);
        ZVNetworkResult result = ZVNetworkUtil_Account::modifyPassword(params);
        if (result.isError()) {
            setMessage(errorCode, "修改密码网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!isNonEmptyObject(reply)) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        copyErrorMessage(errorCode, *reply);
        // This table is not the one used at registration: status 2 becomes 55 here, 3 becomes 13
        // and 4 becomes 53.
        switch (*status) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 55;
        case 3: return 13;
        case 4: return 53;
        default: return -1;
        }
    });
}

int ZVAccountUtil::changePassword(const Text& oldPassword, const Text& newlyPassword, const Text& confirmNewlyPassword,
                                  core::ErrorPtr* error) {
    return zvGuard("changePassword", -1, [&]() -> int {
        // Sets the error object and returns the same code, so that the two cannot drift apart for
        // a form refused locally.
        auto refuse = [&](int code) {
            setError(error, accountError(code));
            return code;
        };
        if (!present(oldPassword) || !present(newlyPassword) || !present(confirmNewlyPassword)) return refuse(11);
        size_t oldLen = length(oldPassword);
        if (oldLen < 4 || oldLen > 32) return refuse(41);
        if (*newlyPassword != *confirmNewlyPassword) return refuse(43);
        // Tested before the new password's length, so "abc" gives 42 rather than 41.
        if (!isEnglishOrNumberOr_(newlyPassword)) return refuse(42);
        size_t newLen = length(newlyPassword);
        if (newLen < 4 || newLen > 32) return refuse(41);

        core::Json params = {{"oldPassword", digest(oldPassword, false)},
                             {"newPassword", digest(newlyPassword, false)},
                             {"protected", "1"}};
        ZVNetworkResult result = ZVNetworkUtil_Account::changePassword(params);
        if (result.isError()) {
            setError(error, result.error());
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        auto status = usableStatus(*reply);
        if (!status) {
            setError(error, accountError(-1));
            return -1;
        }
        // The caller gets a plain 1 for every refusal by the portal; the actual status and message
        // are in the error object. Status "2" returns 1 with error code 2.
        if (*status != 0) {
            setError(error, accountError(static_cast<long>(*status), errorMessageOf(*reply).value_or("")));
            return 1;
        }
        return 0;
    });
}

int ZVAccountUtil::regist(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                          const Text& confirmPassword, const Text& cardNumber, const Text& cardPassword,
                          core::ErrorPtr* error) {
    return zvGuard("regist", -1, [&]() -> int {
        CardEdition edition;
        // Only the expressions and the request are chosen. The account fields stay unset, so this
        // form has no account check and sends no account ID.
        edition.sharedExpressions = true;
        edition.request = &ZVNetworkUtil_Account::regist;
        CardOutcome o = registerCardForm(
            *this, {user, phoneNumber, email, password, confirmPassword, cardNumber, cardPassword}, edition);
        // The result is dereferenced below and exists only for a form that was sent, so a refused
        // one must return here.
        if (o.check != CardCheck::Passed) {
            const int code = cardCheckCode(o.check);
            setError(error, accountError(code));
            return code;
        }
        const ZVNetworkResult& result = *o.result;
        if (result.isError()) {
            // The transport error is handed on unchanged, which keeps its own domain and code for
            // the caller.
            setError(error, result.error());
            return -1;
        }
        const core::Json* reply = replyObject(result);
        // A reply that is no object and one without a usable status end the same way, with error
        // -1. The test for null also keeps usableStatus from being called without a reply.
        auto status = reply ? usableStatus(*reply) : std::nullopt;
        if (!status) {
            setError(error, accountError(-1));
            return -1;
        }
        // A refusal is a failure, not a registration to show as done.
        if (*status != 0) {
            setError(error, accountError(static_cast<long>(*status), errorMessageOf(*reply).value_or("")));
            return 1;
        }
        return 0;
    });
}
