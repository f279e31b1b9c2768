/*
 * Runs the account service's login, online-state, user-information and logout operations, and
 * words portal replies for display. Apart from logout, an operation checks its inputs, sends one
 * request, separates transport errors from unusable replies, and only then acts on the status. A
 * successful generic login writes both preferences and the in-memory state behind the accessors;
 * logout clears the saved credentials and notifies observers. The mutex guards the object's fields
 * and is not held during requests or address lookups, so operations can call the locking
 * accessors.
 */
#include "account/ZVAccountUtil.h"

#include <map>

#include "account/ZVAccountReply.h"
#include "foundation/NSError+ZVError.h"
#include "foundation/ZVLog.h"
#include "foundation/ZVRegularExpressionUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "platform/net/Interfaces.h"
#include "portal/ZVNetworkUtil+Account.h"
#include "shell/ZVPreferenceUtil.h"

using namespace zvaccount;

namespace {

constexpr const char* kUnknown = "未知错误";

std::mutex& singletonMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ZVAccountUtil>& singletonSlot() {
    static std::shared_ptr<ZVAccountUtil> instance;
    return instance;
}

const char* statusOneText(long long code) {
    static const std::map<long long, const char*> table = {
        {4001, "测试账户，无法使用"},
        {4002, "用户名或密码错误"},
        {4003, "绑定账户失败"},
        {4100, "用户注册发生异常"},
        {4101, "用户登录发生异常"},
        {4102, "用户修改密码发生异常"},
        {4103, "获取账户信息发生异常"},
        {4104, "用户重新绑定账户异常"},
        {5000, "输入数据不合法"},
        {5001, "用户名重复"},
        {5002, "注册失败"},
        {5003, "账户信息错误"},
        {5004, "网络异常"},
        {5005, "用户不存在，或已注销"},
        {5006, "原密码错误"},
    };
    auto it = table.find(code);
    return it == table.end() ? kUnknown : it->second;
}

}  // namespace

std::shared_ptr<ZVAccountUtil> ZVAccountUtil::sharedSingleton() {
    // Creation happens under the lock, so two threads making the first call get the same object.
    std::lock_guard<std::mutex> lock(singletonMutex());
    auto& slot = singletonSlot();
    if (!slot) slot = std::make_shared<ZVAccountUtil>();
    return slot;
}

void ZVAccountUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(singletonMutex());
    // Code that kept the earlier pointer goes on using the old object; only later lookups get the
    // new one.
    singletonSlot() = std::make_shared<ZVAccountUtil>();
}

void ZVAccountUtil::setDeviceIPAddressProvider(AddressProvider provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    addressProvider_ = std::move(provider);
}

ZVAccountUtil::Text ZVAccountUtil::deviceIPAddress() const {
    // The provider is copied under the lock and called after its release. It may be slow or call
    // back into this object, and one thread must not lock a std::mutex twice.
    AddressProvider provider;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        provider = addressProvider_;
    }
    if (provider) return provider();
    std::string address = net::firstNonLoopbackIPv4();
    if (address.empty()) return std::nullopt;
    return address;
}

bool ZVAccountUtil::isUserCanSkipAd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return isUserCanSkipAd_;
}

void ZVAccountUtil::setIsUserCanSkipAd(bool value) {
    std::lock_guard<std::mutex> lock(mutex_);
    isUserCanSkipAd_ = value;
}

ZVAccountUtil::Text ZVAccountUtil::userNameForLinkAccount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return userNameForLinkAccount_;
}

void ZVAccountUtil::setUserNameForLinkAccount(Text value) {
    std::lock_guard<std::mutex> lock(mutex_);
    userNameForLinkAccount_ = std::move(value);
}

// ---- reply text --------------------------------------------------------------

std::string ZVAccountUtil::messageHandle(const core::Json& reply) const {
    if (!reply.is_object()) return kUnknown;
    auto status = usableStatus(reply);
    if (!status) return kUnknown;
    if (*status == 0) return "成功";
    if (*status == -1) return errorMessageOf(reply).value_or("");
    if (*status != 1) return kUnknown;
    auto message = errorMessageOf(reply);
    if (!message) return kUnknown;
    // Here errorMessage carries a code, not wording: the text "4002" and the number 4002 find the
    // same table entry.
    std::string text = statusOneText(core::text::integerValue(*message));
    // Portal codes written with a leading zero name their own texts.
    static const std::pair<const char*, const char*> overrides[] = {
        {"0691", "密码错误"},
        {"0669", "密码错误"},
        {"0693", "登陆设备数量受限"},
        {"0671", "密码错误"},
        {"0662", "用户不存在，或已注销"},
    };
    // Compared as text because an integer cannot keep the leading zero: "0691" matches here, while
    // "691" does not and keeps the unknown text from the table lookup.
    for (const auto& [code, replacement] : overrides)
        if (*message == code) return replacement;
    return text;
}

// ---- login -------------------------------------------------------------------

int ZVAccountUtil::login4Kostrel(const Text& user, const Text& password, Text* token, const Text& apIp,
                                 const Text& apMac, ZVError* errorCode) {
    return zvGuard("login4Kostrel", -1, [&]() -> int {
        if (!present(user) || !present(password)) return 11;
        if (ZVRegularExpressionUtil::validateNumber(*password)) return 54;
        size_t len = length(password);
        // Both limits are inclusive and count UTF-16 units, so a character outside the basic plane
        // counts as two.
        if (len < 6 || len > 32) return 41;

        core::Json params = core::Json::object();
        params["user"] = *user;
        params["password"] = digest(password, true);
        params["userIp"] = orEmpty(deviceIPAddress());
        params["apMac"] = present(apMac) ? *apMac : "";
        params["apIp"] = present(apIp) ? *apIp : "";
        ZVNetworkResult result = ZVNetworkUtil_Account::login4Kostrel(params);
        if (result.isError()) {
            setMessage(errorCode, "登录网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        auto status = usableStatus(*reply);
        if (!status) return -1;
        copyErrorMessage(errorCode, *reply);
        const core::Json* data = core::json::find(*reply, "data");
        // Absent or null data is accepted, so a refusal may come without it. A list or a plain
        // value makes the reply unusable, and the token slot stays untouched.
        if (data && !data->is_null() && !data->is_object()) return -1;
        if (token) {
            // From here the slot is written whatever the status, and emptied when the reply has no
            // token, so one from an earlier call does not remain.
            const core::Json* t = data && data->is_object() ? core::json::find(*data, "token") : nullptr;
            *token = t && !t->is_null() ? Text(core::json::stringValue(*t)) : std::nullopt;
        }
        // Portal statuses 1 to 4 are translated into the service's own codes, 2 becoming 13 for
        // example; an unlisted one such as 5 is a plain failure.
        switch (*status) {
        case 0: return 0;
        case 1: return 55;
        case 2: return 13;
        case 3: return 56;
        case 4: return 57;
        default: return -1;
        }
    });
}

std::string ZVAccountUtil::login(const Text& user, const Text& password, Text* token, core::ErrorPtr* error) {
    return zvGuard("login", std::string(kUnknown), [&]() -> std::string {
        if (!present(user) || !present(password)) {
            setError(error, accountError(11));
            return "信息不完整";
        }
        core::Json params = {{"user", *user}, {"password", digest(password, true)}, {"protected", "1"}};
        ZVNetworkResult result = ZVNetworkUtil_Account::login(params);
        if (result.isError()) {
            setError(error, result.error());
            return kUnknown;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) {
            setError(error, accountError(-1));
            return kUnknown;
        }
        // A reply that does not say it succeeded is no login.
        auto status = usableStatus(*reply);
        if (!status) {
            setError(error, accountError(-1));
            return kUnknown;
        }
        if (*status != 0) {
            // The two outputs differ: the error takes the status as its code and a description
            // looked up from errorMessage, while the returned text comes from messageHandle. With
            // status 1 and "4002" the error has code 1 and the return value is the table text for
            // 4002.
            long long portalCode = core::text::integerValue(errorMessageOf(*reply).value_or(""));
            setError(error, accountError(static_cast<long>(*status),
                                         NSError_ZVError::errorMessageFromErrorCode(static_cast<long>(portalCode))));
            return messageHandle(*reply);
        }
        // Static, so the reference below has something lasting to bind to. Missing or non-object
        // data then reads as an object without members, and the login still succeeds.
        static const core::Json kEmpty = core::Json::object();
        const core::Json* found = core::json::find(*reply, "data");
        const core::Json& data = found && found->is_object() ? *found : kEmpty;

        // Nothing is stored before this point, so a refused login leaves the earlier user's state
        // alone. The typed name is provisional and gives way to the portal's userName below.
        setUserNameForLinkAccount(*user);
        if (token) {
            const core::Json* t = core::json::find(data, "token");
            *token = t && !t->is_null() ? Text(core::json::stringValue(*t)) : std::nullopt;
        }
        const core::Json* security = core::json::find(data, "userSecurity");
        const core::Json* adSecurity = security ? core::json::find(*security, "adSecurity") : nullptr;
        // Only the text "1" grants the right; the number 1 or a missing member withdraws one left
        // from an earlier login.
        setIsUserCanSkipAd(adSecurity && adSecurity->is_string() && adSecurity->get<std::string>() == "1");
        ZVPreferenceUtil::setGlobalKey(zvpref::kUserNickname, core::json::presentText(data, "nickName"));
        if (auto name = core::json::presentText(data, "userName")) {
            ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, *name);
            setUserNameForLinkAccount(*name);
        } else {
            core::log::info("Portal接口返回userName为空");
            ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, *user);
        }
        return messageHandle(*reply);
    });
}

int ZVAccountUtil::getOnLineInfo(ZVError* errorCode) {
    return zvGuard("getOnLineInfo", 1, [&]() -> int {
        Text address = deviceIPAddress();
        if (!present(address)) return 1;
        ZVNetworkResult result = ZVNetworkUtil_Account::getOnLineInfo(core::Json{{"userIp", *address}});
        if (result.isError()) {
            setMessage(errorCode, "网络超时，请稍后重试");
            return 1;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return 1;
        auto status = usableStatus(*reply);
        if (!status) return 1;
        copyErrorMessage(errorCode, *reply);
        return *status == 0 ? 0 : 1;
    });
}

int ZVAccountUtil::getOffLine(const Text& user, ZVError* errorCode) {
    return zvGuard("getOffLine", 1, [&]() -> int {
        // The name only has to be given; the request carries the address alone, empty when
        // unknown.
        if (!present(user)) return 1;
        ZVNetworkResult result = ZVNetworkUtil_Account::getOffLine(core::Json{{"userIp", orEmpty(deviceIPAddress())}});
        if (result.isError()) {
            setMessage(errorCode, "下线网络超时，请稍后重试");
            return 1;
        }
        // Asked before replyObject, which returns nullptr for a missing reply too: no reply gives
        // 1, a reply that is not an object gives -1.
        if (result.isNone()) return 1;
        const core::Json* reply = replyObject(result);
        if (!reply) return -1;
        auto status = usableStatus(*reply);
        if (!status) return 1;
        if (*status == 0) return 0;
        if (*status == 1) copyErrorMessage(errorCode, *reply);
        return 1;
    });
}

std::shared_ptr<ZVUserInfo4Kostrel> ZVAccountUtil::getUserInfo(const Text& user, ZVError* errorCode) {
    return zvGuard("getUserInfo", std::shared_ptr<ZVUserInfo4Kostrel>(), [&]() -> std::shared_ptr<ZVUserInfo4Kostrel> {
        if (!present(user)) return nullptr;
        ZVNetworkResult result = ZVNetworkUtil_Account::getUserInfo(core::Json::object());
        if (result.isError()) {
            setMessage(errorCode, "获取用户信息网络超时，请稍后重试");
            return nullptr;
        }
        const core::Json* reply = replyObject(result);
        if (!reply) return nullptr;
        // Stricter than usableStatus: the text " 0 " counts as zero there but is refused here.
        if (!isStatusZero(*reply)) {
            copyErrorMessage(errorCode, *reply);
            return nullptr;
        }
        const core::Json* data = core::json::find(*reply, "data");
        // Success without data gives nullptr and writes no message, so a null result does not
        // imply a text in the slot.
        if (!isNonEmptyObject(data)) return nullptr;
        return ZVUserInfo4Kostrel::fromReplyData(*data);
    });
}

void ZVAccountUtil::logout(core::ErrorPtr* /*error: never written*/) {
    zvGuard("logout", [&] {
        // A session that outlives its logout would let the next start log
        // straight back in; the token is per-user, so it goes before the
        // request forgets who is logged in.
        ZVPreferenceUtil::setKey(zvpref::kUserToken, std::nullopt);
        ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, std::nullopt);
        // The result is not looked at, so observers are told of the logout even when the request
        // reports an error.
        ZVNetworkUtil_Account::logout(core::Json::object());
        auto& center = core::NotificationCenter::defaultCenter();
        center.post(kZVAccountLoginStatusGoOffline);
        ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, false);
        core::UserInfo info;
        info["username"] = std::string();
        info["isLoggedIn"] = std::string("0");
        info["token"] = std::string();
        center.post(kZVAccountLoginStatusDidChange, {}, std::move(info));
    });
}

// ---- validators ----------------------------------------------------------------

bool ZVAccountUtil::isEnglishOrNumberOr_(const Text& text) const {
    // Letters are ASCII only. "abc_1" is too short with five characters, "abc_12" passes.
    return text && core::text::matchesWhole(*text, "^[a-zA-Z0-9_]{6,32}+$");
}

bool ZVAccountUtil::validateUserEmail(const Text& text) const {
    if (!text) return false;
    bool ok = core::text::matchesWhole(*text, R"((?s).*?(?:\w+([-+.]\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*).*)");
    core::log::info(*text + (ok ? " isNumbericString: YES" : " isNumbericString: NO"));
    return ok;
}

// Decided by the first character: "7a" passes, "a7" and an empty text do not.
bool ZVAccountUtil::isNumber(const Text& text) const { return text && core::text::matchesWhole(*text, "(?s)[0-9].*"); }
