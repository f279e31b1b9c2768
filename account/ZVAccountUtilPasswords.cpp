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

int registerWithAccessPoint(const ApRegistration& variant, const Text& user, const Text& password,
                            const Text& confirmPassword, const Text& email, const Text& apIp, const Text& apMac,
                            const Text& phoneNumber, const Text& token, ZVError* errorCode,
                            const std::function<bool(const Text&)>& validateUserEmail) {
    return zvGuard(variant.functionName, -1, [&]() -> int {
        for (const Text* required : {&user, &password, &confirmPassword, &token, &phoneNumber})
            if (!present(*required)) return 11;
        if (!ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 22;
        const bool hasEmail = present(email);
        if (variant.checkEmail && hasEmail) {
            if (!validateUserEmail(email)) return 31;
            if (length(email) > 32) return 32;
        }
        if (*password != *confirmPassword) return 43;
        if (ZVRegularExpressionUtil::validateNumber(*password)) return 54;
        size_t len = length(password);
        if (len < 6 || len > 32) return 41;

        core::Json params = core::Json::object();
        params["user"] = *user;
        if (variant.checkEmail || hasEmail) params["email"] = orEmpty(email);
        params["password"] = variant.passwordForm(*password);
        if (present(apIp)) params["apIp"] = *apIp;
        params["apMac"] = orEmpty(apMac);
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
        if (!isNonEmptyObject(reply)) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        copyPresentErrorMessage(errorCode, *reply);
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

}  // namespace zvaccount

int ZVAccountUtil::regist4Kostrel(const Text& user, const Text& password, const Text& confirmPassword,
                                  const Text& email, const Text& apIp, const Text& apMac, const Text& phoneNumber,
                                  const Text& token, ZVError* errorCode) {
    ApRegistration variant{"regist4Kostrel", [](const std::string& p) { return digest(p, true); }, true};
    return registerWithAccessPoint(variant, user, password, confirmPassword, email, apIp, apMac, phoneNumber, token,
                                   errorCode, [this](const Text& e) { return validateUserEmail(e); });
}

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

int ZVAccountUtil::getToken4Kostrel(const Text& phoneNumber, const Text& userName, ZVError* error) {
    return zvGuard("getToken", 1, [&]() -> int {
        if (!present(phoneNumber) || !ZVRegularExpressionUtil::validateMobile(*phoneNumber)) return 22;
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
    return getToken4Kostrel(phoneNumber, std::nullopt, error);
}

int ZVAccountUtil::modifyPassword(const Text& user, const Text& phoneNumber, const Text& oldPassword,
                                  const Text& newPassword, const Text& confirmNewPassword, const Text& token,
                                  bool isFindBack, ZVError* errorCode) {
    return zvGuard("modifyPassword", -1, [&]() -> int {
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
        if (len < 4 || len > 32) return 41;

        core::Json params = core::Json::object();
        params["user"] = orEmpty(user);
        params["phoneNumber"] = orEmpty(phoneNumber);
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

int ZVAccountUtil::changePassword(const Text& oldPassword, const Text& newlyPassword,
                                  const Text& confirmNewlyPassword, core::ErrorPtr* error) {
    return zvGuard("changePassword", -1, [&]() -> int {
        auto refuse = [&](int code) {
            setError(error, accountError(code));
            return code;
        };
        if (!present(oldPassword) || !present(newlyPassword) || !present(confirmNewlyPassword)) return refuse(11);
        size_t oldLen = length(oldPassword);
        if (oldLen < 4 || oldLen > 32) return refuse(41);
        if (*newlyPassword != *confirmNewlyPassword) return refuse(43);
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
        auto refuse = [&](int code) {
            setError(error, accountError(code));
            return code;
        };
        for (const Text* required : {&user, &email, &password, &confirmPassword})
            if (!present(*required)) return refuse(11);
        size_t userLen = length(user);
        if (userLen < 4 || userLen > 32) return refuse(21);
        if (!ZVRegularExpressionUtil::validateUserName(*user, 4, 32)) return refuse(22);
        if (!ZVRegularExpressionUtil::validateEmail(*email)) return refuse(31);
        if (length(email) > 32) return refuse(32);
        if (*password != *confirmPassword) return refuse(43);
        if (!ZVRegularExpressionUtil::validatePassword(*password, 6, 32)) return refuse(42);
        size_t len = length(password);
        if (len < 6 || len > 32) return refuse(41);

        core::Json params = core::Json::object();
        params["user"] = *user;
        if (present(phoneNumber)) params["phoneNumber"] = *phoneNumber;
        params["email"] = *email;
        params["password"] = digest(password, false);
        if (present(cardNumber)) params["cardNumber"] = *cardNumber;
        if (present(cardPassword)) params["cardPassword"] = *cardPassword;
        params["protected"] = "1";
        ZVNetworkResult result = ZVNetworkUtil_Account::regist(params);
        if (result.isError()) {
            setError(error, result.error());
            return -1;
        }
        const core::Json* reply = replyObject(result);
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
