// Balance and recharge, and the account operations of the other editions.
#include "account/ZVAccountRegistration.h"
#include "account/ZVAccountReply.h"
#include "account/ZVAccountUtil.h"
#include "account/ZVUserInfoFill.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "portal/ZVNetworkUtil+Account.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvaccount;

namespace {

// Serves as both the fallback handed to zvGuard and the text for a transport error or an unusable
// reply. Callers of the text-returning operations receive it as the ordinary return value, so it
// alone does not tell them which of these happened; only the error slot does.
constexpr const char* kUnknown = "未知错误";
// Stands in when the setting is absent or empty. It must stay non-empty, because getPassword
// indexes the key modulo its length.
constexpr const char* kDefaultScrambleKey = "zvclient-home-scramble-key-0123456789abcd";

using Request = ZVNetworkResult (*)(const ZVRequestParameters&);

// The shared shape of the balance and recharge calls.
std::optional<core::Json> dataOrNothing(const char* functionName, Request request, const core::Json& params,
                                        core::ErrorPtr* error) {
    // Both kinds of failure give an empty optional. A caller tells them apart by the slot: a
    // transport error fills it, while a refusal or an unusable reply leaves it as it was.
    return zvGuard(functionName, std::optional<core::Json>(), [&]() -> std::optional<core::Json> {
        ZVNetworkResult result = request(params);
        if (result.isError()) {
            setError(error, result.error());
            return std::nullopt;
        }
        // The tests run from the outside in: the reply must be a non-empty object before its
        // status is read, and the status must be zero before data is looked at. A refusal that
        // still carries data therefore gives nothing.
        const core::Json* reply = replyObject(result);
        if (!isNonEmptyObject(reply) || !isStatusZero(*reply)) return std::nullopt;
        // An empty data object counts as no data, just like null or an array, so a caller holding
        // a value can rely on at least one member being there.
        const core::Json* data = core::json::find(*reply, "data");
        if (!isNonEmptyObject(data)) return std::nullopt;
        // Returns a copy, since the pointer leads into the reply held by result, which ends with
        // this lambda.
        return *data;
    });
}

// The reply handling every profile-edition operation shares: -1 for an
// unusable reply, the portal's text into the slot, then the status table.
template <class Map>
int profileReply(const ZVNetworkResult& result, ZVError* errorCode, Map map) {
    // A transport failure and an unusable reply share the code -1, so the message written here is
    // what marks the former. The map is not called in either case.
    if (result.isError()) {
        setMessage(errorCode, "注册网络超时，请稍后重试");
        return -1;
    }
    const core::Json* reply = replyObject(result);
    if (!isNonEmptyObject(reply)) return -1;
    // Reads the status before anything is copied, so a reply without a usable status leaves the
    // caller's message alone.
    auto status = usableStatus(*reply);
    if (!status) return -1;
    // Must come before the map. A map may then put its own text over the portal's, as
    // setNewPassword4Morvicke does for status 1 and 2.
    copyPresentErrorMessage(errorCode, *reply);
    return map(*status);
}

// Passes 0 and 1 through and folds the rest into -1, so a status of 7 gives -1. The parameter
// keeps the full width of the parsed status: narrowing it to int first could turn a huge value
// into 0 or 1.
int zeroOneOrUnknown(long long status) { return status == 0 ? 0 : status == 1 ? 1 : -1; }

// Protection modes a password may travel in. A typed password in clear is
// never sent, so mode 0 is refused like an unknown one.
std::optional<std::string> protectedPassword(const std::string& password, long mode) {
    // Turns the password into the form its mode names: 1 is the keyed MD5 form, 2 is SHA-1. An
    // empty result means the mode is refused, and regist4Morvicke answers that with 64.
    std::string form;
    if (mode == 1) form = ZVCommonUtil::getPasswdAddDwelKeyFromMD5(password);
    else if (mode == 2) form = ZVCommonUtil::getSha1String(password);
    else return std::nullopt;
    // Blanks are taken out of the finished digest, not out of the password. A blank the user typed
    // still counts: "pass word" and "password" are hashed as different inputs.
    return core::text::replaceAllLiteral(form, " ", "");
}

// Gives nothing for a missing text or one that does not parse as an integer. It does not judge the
// range: "3" comes back as 3 and is refused later by protectedPassword. Blanks around the number
// are ignored.
std::optional<long> parseMode(const Text& mode) {
    if (!present(mode)) return std::nullopt;
    auto value = core::text::parseInteger(core::text::trim(*mode));
    if (!value) return std::nullopt;
    return static_cast<long>(*value);
}

}  // namespace

// ---- balance and recharge ------------------------------------------------------

std::optional<core::Json> ZVAccountUtil::recharge4Kostrel(const Text& accountType, const Text& cardId,
                                                          core::ErrorPtr* errorCode) {
    // Missing arguments are not refused here; they travel as empty strings, so the request has
    // both keys whatever the caller passed and the portal decides.
    core::Json params = {{"accountType", orEmpty(accountType)}, {"cardId", orEmpty(cardId)}};
    return dataOrNothing("recharge4Kostrel", &ZVNetworkUtil_Account::recharge4Kostrel, params, errorCode);
}

// The amount is neither parsed nor checked on this side. It goes out as the text it came in, so
// "50" is sent as a string and not as a number.
std::optional<core::Json> ZVAccountUtil::rechargeOnline4Kostrel(const Text& rechargeValue, core::ErrorPtr* errorCode) {
    core::Json params = {{"rechargeValue", orEmpty(rechargeValue)}};
    return dataOrNothing("rechargeOnline4Kostrel", &ZVNetworkUtil_Account::rechargeOnline4Kostrel, params, errorCode);
}

// The call has no arguments, yet it passes an empty object and not null, so that the request
// function receives the same kind of value as in the two recharge calls.
std::optional<core::Json> ZVAccountUtil::getAccountBalance4Kostrel(core::ErrorPtr* errorCode) {
    return dataOrNothing("getAccountBalance4Kostrel", &ZVNetworkUtil_Account::getAccountBalance4Kostrel,
                         core::Json::object(), errorCode);
}

// ---- home-network edition --------------------------------------------------------

std::string ZVAccountUtil::getPassword(const std::string& password) const {
    // The key is read from the settings on each call, so a changed setting applies to the next
    // password. A setting that exists but is empty is replaced too, since the modulo below would
    // otherwise divide by zero.
    std::string keyText = core::settings::text("account.passwordScrambleKey", kDefaultScrambleKey);
    if (keyText.empty()) keyText = kDefaultScrambleKey;
    // Key and password are both walked in UTF-16 units, not bytes, so a character outside ASCII
    // uses up one key position per unit. The portal's result depends on this: stepping through
    // UTF-8 bytes would give other output for the same text.
    std::u16string key = core::text::toUtf16(keyText);
    std::u16string in = core::text::toUtf16(password);
    std::u16string out;
    out.reserve(in.size());
    // Each unit is combined by XOR with the key, which repeats when the password is longer, and
    // only the low eight bits are kept. With the key "ab", "abc" becomes the units 0, 0, 2. The
    // mask loses the high byte: U+4E2D gives 0x2D ^ 0x61 = 0x4C, the letter L. The result can hold
    // NUL characters, so it must be handled by length and not as a C string.
    for (size_t i = 0; i < in.size(); ++i) out.push_back(static_cast<char16_t>((in[i] ^ key[i % key.size()]) & 0xFF));
    return core::text::fromUtf16(out);
}

namespace {

// The scramble can yield control characters and reserved ones, so it is percent-escaped before it
// goes into a request. With a key starting in "a", a leading "G" becomes 0x47 ^ 0x61 = 0x26, an
// ampersand, and is sent as %26. The percent sign is in the list as well; without it, a scrambled
// "%" could be read as the start of an escape.
std::string homePasswordForm(const ZVAccountUtil& service, const std::string& password) {
    return core::text::percentEscape(service.getPassword(password), "!*'();:@&=+$,/?%#[]~");
}

}  // namespace

// Returns 0 for success, 1 for the portal's refusal, 11 for a missing user or password and -1 for
// everything else. The token is written only once the reply has a usable status and a data member
// of an acceptable shape; earlier exits leave it as the caller had it.
int ZVAccountUtil::login4KostrelHome(const Text& user, const Text& password, Text* token, const Text& apIp,
                                     const Text& apMac, ZVError* errorCode) {
    return zvGuard("login4KostrelHome", -1, [&]() -> int {
        if (!present(user) || !present(password)) return 11;
        core::Json params = core::Json::object();
        params["user"] = *user;
        params["password"] = homePasswordForm(*this, *password);
        // The phone's own address is looked up here and not taken from the caller. If none is
        // known, an empty string is sent, as for a missing access point address.
        params["userIp"] = orEmpty(deviceIPAddress());
        params["apIp"] = orEmpty(apIp);
        params["apMac"] = orEmpty(apMac);
        ZVNetworkResult result = ZVNetworkUtil_Account::login4Kostrel(params);
        if (result.isError()) {
            setMessage(errorCode, "登录网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        // Copied before data is examined, so the -1 on the next check can come with the portal's
        // own text in the slot.
        copyErrorMessage(errorCode, *reply);
        const core::Json* data = core::json::find(*reply, "data");
        // Missing or null data is accepted, since a refusal may come without any: status 1 alone
        // still gives 1. Data of another type, such as an array or a string, makes the whole reply
        // unusable.
        if (data && !data->is_null() && !data->is_object()) return -1;
        // Written for a refusal as well as for a success. A reply without a token clears the
        // caller's variable, so a token from an earlier login does not survive. Passing no pointer
        // is allowed.
        if (token) {
            const core::Json* t = data && data->is_object() ? core::json::find(*data, "token") : nullptr;
            *token = t && !t->is_null() ? Text(core::json::stringValue(*t)) : std::nullopt;
        }
        return zeroOneOrUnknown(*status);
    });
}

int ZVAccountUtil::regist4KostrelHome(const Text& user, const Text& password, const Text& confirmPassword,
                                      const Text& email, const Text& apIp, const Text& apMac, const Text& phoneNumber,
                                      const Text& token, ZVError* errorCode) {
    // The variant carries what this edition does differently in the shared access point
    // registration, above all the password form: the escaped scramble in place of a digest. The
    // lambda captures this, and both it and the variant are used only within this call.
    ApRegistration variant{"regist4KostrelHome", [this](const std::string& p) { return homePasswordForm(*this, p); },
                           false};
    return registerWithAccessPoint(variant, user, password, confirmPassword, email, apIp, apMac, phoneNumber, token,
                                   errorCode, [this](const Text& e) { return validateUserEmail(e); });
}

// ---- registrations of the card editions ---------------------------------------------

int ZVAccountUtil::regist4Pallowe(const Text& user, const Text& accountID, const Text& phoneNumber, const Text& email,
                                  const Text& password, const Text& confirmPassword, const Text& cardNumber,
                                  const Text& cardPassword, core::ErrorPtr* error) {
    // Returns a code: 0 for success, 12 for portal status 1, 1 for any other refusal, -1 for a
    // transport error or an unusable reply. A form that fails the local checks gets the code of
    // the failed check.
    return zvGuard("regist4Pallowe", -1, [&]() -> int {
        CardEdition edition;
        // Setting this pointer is what switches on the account ID check in the shared card form.
        // It points at the caller's argument, so the edition must not outlive this call.
        edition.numericAccountId = &accountID;
        edition.request = &ZVNetworkUtil_Account::regist;
        CardOutcome o = registerCardForm(
            *this, {user, phoneNumber, email, password, confirmPassword, cardNumber, cardPassword}, edition);
        // The result may be dereferenced only after this test, because a form that did not pass
        // has sent no request.
        if (o.check != CardCheck::Passed) return cardCheckCode(o.check);
        const ZVNetworkResult& result = *o.result;
        if (result.isError()) {
            setError(error, result.error());
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        // Only an explicit 0 is a registration; a reply without a usable
        // status or with another refusal is not.
        auto status = usableStatus(*reply);
        if (!status) return -1;
        if (*status == 0) return 0;
        // Status 1 is singled out as 12, the code regist4Morvicke also gives for it. Status 2 and
        // the rest end in the general 1 below.
        if (*status == 1) return 12;
        return 1;
    });
}

// Common body of the two billing registrations, which answer with a text and not a code. The flag
// decides two things: which request is sent, and whether the account ID is remembered after a
// success.
static std::string registerWithCard(ZVAccountUtil& service, bool belvaran, const ZVAccountUtil::Text& user,
                                    const ZVAccountUtil::Text& phoneNumber, const ZVAccountUtil::Text& email,
                                    const ZVAccountUtil::Text& password, const ZVAccountUtil::Text& confirmPassword,
                                    const ZVAccountUtil::Text& cardNumber, const ZVAccountUtil::Text& cardPassword,
                                    const ZVAccountUtil::Text& accountID, const ZVAccountUtil::Text& accountPassword,
                                    core::ErrorPtr* error) {
    return zvGuard("regist", std::string(kUnknown), [&]() -> std::string {
        CardEdition edition;
        // The billing fields go along even when the caller has none: a missing account ID is sent
        // as an empty string and a missing password as the digest of an empty one. Neither is part
        // of the local checks.
        edition.billingAccountId = &accountID;
        edition.billingAccountPassword = &accountPassword;
        edition.request = belvaran ? &ZVNetworkUtil_Account::regist4Belvaran : &ZVNetworkUtil_Account::regist;
        CardOutcome o = registerCardForm(
            service, {user, phoneNumber, email, password, confirmPassword, cardNumber, cardPassword}, edition);
        // Turns the failed check into the text shown to the user. There is no default branch, so a
        // compiler that warns about unhandled enumerators can point here when CardCheck grows.
        switch (o.check) {
        case CardCheck::Passed: break;
        case CardCheck::Incomplete: return "信息不完整";
        case CardCheck::UserLength: return "用户名长度为4-32位";
        case CardCheck::UserCharacters: return "用户名包含非法字符";
        case CardCheck::AccountId: return kUnknown;  // never checked for these editions
        case CardCheck::EmailFormat: return "Email格式不正确";
        case CardCheck::EmailLength: return "Email不正确";
        case CardCheck::PasswordsDiffer: return "密码不一致";
        case CardCheck::PasswordCharacters: return "密码包含非法字符";
        case CardCheck::PasswordLength: return "密码长度为4-32位";
        }
        // Reached only for a passed form, so the result exists.
        const ZVNetworkResult& result = *o.result;
        if (result.isError()) {
            setError(error, result.error());
            return kUnknown;
        }
        const core::Json* json = result.json();
        std::string text = json ? service.messageHandle(*json) : std::string(kUnknown);
        // Success is recognised by the text messageHandle returns, so changing that wording would
        // silently stop the account ID from being stored. A registration without an account ID
        // stores an empty one, which replaces the ID of an earlier account.
        if (belvaran && text == "成功")
            ZVPreferenceUtil::setGlobalKey(zvpref::kUserInfoAccountID, present(accountID) ? *accountID : std::string());
        return text;
    });
}

// Takes the Belvaran request and remembers the account ID on success. It shares its name with
// another overload that has no account arguments and returns a code, so the argument list decides
// which one runs.
std::string ZVAccountUtil::regist(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                                  const Text& confirmPassword, const Text& cardNumber, const Text& cardPassword,
                                  const Text& accountID, const Text& accountPassword, core::ErrorPtr* error) {
    return registerWithCard(*this, true, user, phoneNumber, email, password, confirmPassword, cardNumber, cardPassword,
                            accountID, accountPassword, error);
}

// Runs the same checks and texts as regist, but sends the general registration request and leaves
// the stored account ID untouched.
std::string ZVAccountUtil::regist4Grelmoth(const Text& user, const Text& phoneNumber, const Text& email,
                                           const Text& password, const Text& confirmPassword, const Text& cardNumber,
                                           const Text& cardPassword, const Text& accountID, const Text& accountPassword,
                                           core::ErrorPtr* error) {
    return registerWithCard(*this, false, user, phoneNumber, email, password, confirmPassword, cardNumber, cardPassword,
                            accountID, accountPassword, error);
}

std::string ZVAccountUtil::updateAccount(const Text& accountID, const Text& accountPwd, core::ErrorPtr* error) {
    return zvGuard("updateAccount", std::string(kUnknown), [&]() -> std::string {
        // Only the account ID is checked. The password is digested whatever it holds, so an empty
        // one or one with blanks is left for the portal to judge.
        if (!present(accountID)) return "用户名包含非法字符";
        core::Json params = {{"accountID", *accountID}, {"accountPwd", digest(accountPwd, true)}, {"protected", "1"}};
        ZVNetworkResult result = ZVNetworkUtil_Account::updateAccount(params);
        if (result.isError()) {
            setError(error, result.error());
            return kUnknown;
        }
        const core::Json* json = result.json();
        return json ? messageHandle(*json) : std::string(kUnknown);
    });
}

std::optional<std::string> ZVAccountUtil::changePassword4Belvaran(const Text& oldPassword, const Text& newlyPassword,
                                                                  const Text& confirmNewlyPassword,
                                                                  core::ErrorPtr* error) {
    return zvGuard("changePassword4Belvaran", std::optional<std::string>(), [&]() -> std::optional<std::string> {
        // All three must be present before the comparisons below, which dereference them.
        if (!present(oldPassword) || !present(newlyPassword) || !present(confirmNewlyPassword)) return "信息不完整";
        // The character test comes before the length test and may already turn a short password
        // away: "abc12" is answered with the character text, not the length text. The order
        // therefore decides which message the user sees.
        if (!isEnglishOrNumberOr_(oldPassword)) return "密码包含非法字符";
        size_t oldLen = length(oldPassword);
        // Both bounds are inclusive: lengths 4 and 32 pass this line, 3 and 33 do not.
        if (oldLen < 4 || oldLen > 32) return "密码长度为4-32位";
        // Compared before the new password is examined. Once the two are equal, checking one of
        // them covers the confirmation as well.
        if (*newlyPassword != *confirmNewlyPassword) return "密码不一致";
        if (!isEnglishOrNumberOr_(newlyPassword)) return "密码包含非法字符";
        size_t newLen = length(newlyPassword);
        if (newLen < 4 || newLen > 32) return "密码长度为4-32位";
        core::Json params = {{"oldPassword", digest(oldPassword, false)},
                             {"newPassword", digest(newlyPassword, false)},
                             {"protected", "1"}};
        ZVNetworkResult result = ZVNetworkUtil_Account::changePassword(params);
        if (result.isError()) {
            setError(error, result.error());
            return kUnknown;
        }
        const core::Json* json = result.json();
        return json ? messageHandle(*json) : std::string(kUnknown);
    });
}

// ---- user information of the other editions -------------------------------------------

std::shared_ptr<ZVUserInfo> ZVAccountUtil::userInfo(core::ErrorPtr* error) {
    // Gives null only when there is no usable reply. The status is not consulted, so a caller who
    // needs to know about a refusal cannot learn it from the returned record.
    return zvGuard("userInfo", std::shared_ptr<ZVUserInfo>(), [&]() -> std::shared_ptr<ZVUserInfo> {
        ZVNetworkResult result = ZVNetworkUtil_Account::userInfo(core::Json::object());
        if (result.isError()) {
            setError(error, result.error());
            return nullptr;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return nullptr;
        auto info = std::make_shared<ZVUserInfo>();
        // A reply without data still yields a record, with no field set. The rule takes over
        // non-empty texts only: an empty string, a null or a number leaves its field unset.
        if (const core::Json* data = core::json::find(*reply, "data"))
            fillBaseFields(*info, *data, FillRule::NonEmptyText);
        return info;
    });
}

std::variant<std::shared_ptr<ZVUserInfo4Belvaran>, std::string> ZVAccountUtil::userInfo4Belvaran(
    core::ErrorPtr* error) {
    using Result = std::variant<std::shared_ptr<ZVUserInfo4Belvaran>, std::string>;
    // The caller gets either a record or a text to show, and must ask the variant which one it
    // holds before reading it.
    return zvGuard("userInfo4Belvaran", Result(std::string(kUnknown)), [&]() -> Result {
        ZVNetworkResult result = ZVNetworkUtil_Account::userInfo4Belvaran(core::Json::object());
        if (result.isError()) {
            setError(error, result.error());
            return std::string(kUnknown);
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return std::string(kUnknown);
        const core::Json* data = core::json::find(*reply, "data");
        // Tested before the reply's message is read. A refusal that comes without data therefore
        // ends in the general unknown-error text, even if the portal sent a message of its own.
        if (!isNonEmptyObject(data)) return std::string(kUnknown);
        std::string text = messageHandle(*reply);
        if (text != "成功") return text;
        auto info = ZVUserInfo4Belvaran::fromReplyData(*data);
        // Keeps the stored account ID in step with the portal, under the same key that regist
        // writes. It runs only after a success, so a refusal does not disturb the stored value.
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserInfoAccountID, info->accountID());
        return info;
    });
}

core::Json ZVAccountUtil::getUserScore(const Text& userName, core::ErrorPtr* error) {
    // Score and error text come back in the same JSON type. Callers have to look at the kind of
    // value: 88 is a score, a string may be one of the texts below, and null means the reply had
    // no score.
    return zvGuard("getUserScore", core::Json(kUnknown), [&]() -> core::Json {
        if (!present(userName)) return "用户名包含非法字符";
        ZVNetworkResult result = ZVNetworkUtil_Account::getUserScore(core::Json{{"userName", *userName}});
        if (result.isError()) {
            setError(error, result.error());
            return kUnknown;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return kUnknown;
        const core::Json* data = core::json::find(*reply, "data");
        // The status is not looked at, so a score that comes with status 1 is still returned.
        const core::Json* score = data ? core::json::find(*data, "score") : nullptr;
        return score ? *score : core::Json(nullptr);
    });
}

// ---- profile edition ----------------------------------------------------------------------

int ZVAccountUtil::regist4Morvicke(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                                   const Text& confirmPassword, const Text& protectedMode, const Text& cardNumber,
                                   const Text& cardPassword, const Text& drmInfo, const Text& accountId,
                                   const Text& token, ZVError* errorCode) {
    return zvGuard("regist4Morvicke", -1, [&]() -> int {
        // Covers the arguments that are dereferenced without a further test below. The e-mail, the
        // two card fields, the DRM information and the account ID may be missing.
        for (const Text* required : {&user, &password, &confirmPassword, &token, &phoneNumber, &protectedMode})
            if (!present(*required)) return 11;
        if (*password != *confirmPassword) return 43;
        auto mode = parseMode(protectedMode);
        // A mode that does not parse and a mode that is not allowed both end in 64. A missing mode
        // never gets here, as the loop above answers it with 11.
        auto form = mode ? protectedPassword(*password, *mode) : std::nullopt;
        if (!form) return 64;

        core::Json params = core::Json::object();
        params["user"] = *user;
        // The e-mail is sent even when missing, as an empty string. The four optional fields
        // further down are handled differently: their keys are left out altogether.
        params["email"] = orEmpty(email);
        params["password"] = *form;
        params["protected"] = *protectedMode;
        params["phoneNumber"] = *phoneNumber;
        if (present(cardNumber)) params["cardNumber"] = *cardNumber;
        if (present(cardPassword)) params["cardPassword"] = *cardPassword;
        if (present(drmInfo)) params["drmInfo"] = *drmInfo;
        if (present(accountId)) params["accountID"] = *accountId;
        params["token"] = *token;
        ZVNetworkResult result = ZVNetworkUtil_Account::regist(params);
        return profileReply(result, errorCode, [&](long long status) {
            switch (status) {
            // The user name is remembered only for status 0, so a refused registration leaves the
            // previous name in place.
            case 0: setUserNameForLinkAccount(*user); return 0;
            case 1: return 12;
            case 2: return 61;
            case 3: return 65;
            case 4: return 53;
            default: return -1;
            }
        });
    });
}

int ZVAccountUtil::getToken4Morvicke(const Text& phoneNumber, unsigned type, std::shared_ptr<ZVError>* errorCode) {
    return zvGuard("getToken4Morvicke", 1, [&]() -> int {
        // Creates the error object at the moment there is something to write. A refused phone
        // number thus leaves the caller's pointer as it was, and a caller without a slot yields
        // null here.
        auto slot = [&]() -> ZVError* {
            if (!errorCode) return nullptr;
            if (!*errorCode) *errorCode = std::make_shared<ZVError>();
            return errorCode->get();
        };
        if (!present(phoneNumber) || !ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 62;
        core::Json params = {{"phoneNumber", *phoneNumber}, {"type", std::to_string(type)}};
        ZVNetworkResult result = ZVNetworkUtil_Account::getToken(params);
        if (result.isError()) {
            setMessage(slot(), "短信验证网络超时，请稍后重试");
            return 1;
        }
        const core::Json* reply = replyObject(result);
        // Stricter than the other operations: the status has to be present as text. A numeric 0 is
        // answered with 1, although "0" is a success.
        if (!reply || !core::json::isPresentText(core::json::find(*reply, "status"))) return 1;
        copyErrorMessage(slot(), *reply);
        // The comparison is made on an optional. An empty one is unequal to 0, so a status that
        // cannot be read takes the same way out as a refusal.
        if (usableStatus(*reply) != 0) return 1;
        const core::Json* data = core::json::find(*reply, "data");
        long timeout = data ? static_cast<long>(core::json::integerValue(*data, "timeout")) : 0;
        // On success the slot receives a new object whose code is the waiting time, 60 for a
        // timeout of "60", or 0 when the reply has no data. It is not an error, so the return
        // value must be read first. The portal's text copied above stays behind in the replaced
        // object.
        if (errorCode) {
            auto waiting = std::make_shared<ZVError>();
            waiting->domain = "getToken4Morvicke";
            waiting->code = timeout;
            *errorCode = std::move(waiting);
        }
        return 0;
    });
}

int ZVAccountUtil::setNewPassword4Morvicke(const Text& phoneNumber, const Text& newPassword, long protectedMode,
                                           const Text& key, ZVError* errorCode) {
    return zvGuard("setNewPassword4Morvicke", -1, [&]() -> int {
        if (!present(phoneNumber) || !ZVRegularExpressionUtil::validateMobile(*phoneNumber)) {
            setMessage(errorCode, "手机号无效");
            return 62;
        }
        if (!present(key)) {
            setMessage(errorCode, "Key值为空");
            return 1;
        }
        // This test is what allows the result of protectedPassword to be dereferenced below
        // without asking. A mode added there or here must be added in both places.
        if (protectedMode != 1 && protectedMode != 2) {
            setMessage(errorCode, "加密方式无效");
            return 64;
        }
        if (!ZVRegularExpressionUtil::validatePassword(newPassword)) {
            setMessage(errorCode, "新密码无效，应为6-20位字母/数字/下划线");
            return 1;
        }
        core::Json params = {{"phoneNumber", *phoneNumber},
                             {"newPassword", *protectedPassword(*newPassword, protectedMode)},
                             {"protected", std::to_string(protectedMode)},
                             {"key", *key}};
        ZVNetworkResult result = ZVNetworkUtil_Account::setPassword(params);
        // Unlike the other small operations, status 1 gives -1 here and not 1. Status 1 and 2
        // differ only in the message, which takes the place of the portal's text.
        return profileReply(result, errorCode, [&](long long status) {
            if (status == 0) return 0;
            if (status == 2) setMessage(errorCode, "Key值错误");
            if (status == 1) setMessage(errorCode, "修改失败");
            return -1;
        });
    });
}

std::shared_ptr<ZVUserInfo4Morvicke> ZVAccountUtil::getUserInfo4Morvicke(core::ErrorPtr* error) {
    return zvGuard("getUserInfo4Morvicke", std::shared_ptr<ZVUserInfo4Morvicke>(),
                   [&]() -> std::shared_ptr<ZVUserInfo4Morvicke> {
                       ZVNetworkResult result = ZVNetworkUtil_Account::userInfo(core::Json::object());
                       if (result.isError()) {
                           setError(error, result.error());
                           return nullptr;
                       }
                       const core::Json* reply = replyObject(result);
                       if (!reply) return nullptr;
                       const core::Json* data = core::json::find(*reply, "data");
                       // Three outcomes: null for no usable reply, a profile without its inner
                       // user record when data is missing or not an object, and a filled one
                       // otherwise. Callers have to test the inner record before using it.
                       if (!data || !data->is_object()) return std::make_shared<ZVUserInfo4Morvicke>();
                       return ZVUserInfo4Morvicke::fromReplyData(*data);
                   });
}

int ZVAccountUtil::updateUserInfo4Morvicke(const Text& nickname, const Text& sex, const Text& birthday,
                                           const Text& personalitySignature, ZVError* errorCode) {
    return zvGuard("updateUserInfo4Morvicke", -1, [&]() -> int {
        // All four fields are mandatory, so an empty string cannot be used to clear one of them.
        for (const Text* required : {&nickname, &sex, &birthday, &personalitySignature})
            if (!present(*required)) return 11;
        // The comparison is exact and case-sensitive: "Male" is refused with 67.
        if (*sex != "male" && *sex != "female") return 67;
        if (!ZVRegularExpressionUtil::validateBirthday(*birthday)) return 68;
        core::Json params = {{"nickname", *nickname},
                             {"sex", *sex},
                             {"birthday", *birthday},
                             {"personalitySignature", *personalitySignature}};
        return profileReply(ZVNetworkUtil_Account::updateUserInfo(params), errorCode, zeroOneOrUnknown);
    });
}

int ZVAccountUtil::verificateToken4Morvicke(const Text& phoneNumber, const Text& token, ZVError* errorCode) {
    return zvGuard("verificateToken4Morvicke", -1, [&]() -> int {
        if (!present(phoneNumber) || !present(token)) return 11;
        // The phone number is judged before the code, so when both are malformed the caller gets
        // 62 and not 63.
        if (!ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 62;
        if (!ZVRegularExpressionUtil::validateVerifyCode(*token)) return 63;
        core::Json params = {{"phoneNumber", *phoneNumber}, {"token", *token}};
        return profileReply(ZVNetworkUtil_Account::verificateToken(params), errorCode, zeroOneOrUnknown);
    });
}

int ZVAccountUtil::updatePhoneNumber4Morvicke(const Text& phoneNumber, ZVError* errorCode) {
    return zvGuard("updatePhoneNumber4Morvicke", -1, [&]() -> int {
        if (!present(phoneNumber)) return 11;
        if (!ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 62;
        return profileReply(ZVNetworkUtil_Account::updatePhoneNumber(core::Json{{"phoneNumber", *phoneNumber}}),
                            errorCode, zeroOneOrUnknown);
    });
}

int ZVAccountUtil::changeDefaultCustomer(const Text& customerID, ZVError* error) {
    return zvGuard("changeDefaultCustomer", -1, [&]() -> int {
        // Only presence is checked. The ID goes to the portal as given, and the portal's 0 or 1
        // comes back unchanged.
        if (!present(customerID)) return 11;
        return profileReply(ZVNetworkUtil_Account::updateDefaultCustomer(core::Json{{"customerID", *customerID}}),
                            error, zeroOneOrUnknown);
    });
}
