#pragma once
// The account service: one shared object whose operations each send one
// portal request synchronously (callers run them off the main thread) and
// report failure in the form fixed for the operation: a result code with the
// text to show in the caller's ZVError, a message text, or an error object.
//
// A text argument counts as given only when it holds a non-empty text; every
// operation checks its inputs that way before anything is sent. Passwords
// travel only as digests (or the scrambled form of the home-network
// edition); neither they nor tokens are ever logged.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "account/ZVUserInfo.h"
#include "account/ZVUserInfo4Belvaran.h"
#include "account/ZVUserInfo4Kostrel.h"
#include "account/ZVUserInfo4Morvicke.h"
#include "foundation/ZVError.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"

namespace ui {
class Image;
}

inline constexpr const char* kZVAccountLoginStatusGoOffline = "com.corvane.accountUtil.loginStatusGoOffline";
inline constexpr const char* kZVAccountLoginStatusDidChange = "com.corvane.accountUtil.loginStatusDidChange";

class ZVAccountUtil {
public:
    using Text = std::optional<std::string>;
    // The phone's own IPv4 address, or nothing when it has none.
    using AddressProvider = std::function<Text()>;

    static std::shared_ptr<ZVAccountUtil> sharedSingleton();
    // A fresh shared object with the default address source.
    static void resetForTests();

    // Where "userIp" comes from. Defaults to the first non-loopback IPv4
    // interface address.
    void setDeviceIPAddressProvider(AddressProvider provider);

    // ---- reply text ----
    // The text to show for a reply (any JSON value).
    std::string messageHandle(const core::Json& reply) const;

    // ---- login, online state, user information ----
    int login4Kostrel(const Text& user, const Text& password, Text* token, const Text& apIp, const Text& apMac,
                      ZVError* errorCode);
    // The generic portal login: writes "user_current" and "user_nickname",
    // the advert-skip right and the link name.
    std::string login(const Text& user, const Text& password, Text* token, core::ErrorPtr* error);
    int getOnLineInfo(ZVError* errorCode);
    int getOffLine(const Text& user, ZVError* errorCode);
    std::shared_ptr<ZVUserInfo4Kostrel> getUserInfo(const Text& user, ZVError* errorCode);
    // Ends the session: the request layer forgets the user, and this forgets
    // the user's token and saved automatic-login credential.
    void logout(core::ErrorPtr* error);

    bool isUserCanSkipAd() const;
    void setIsUserCanSkipAd(bool value);
    Text userNameForLinkAccount() const;
    void setUserNameForLinkAccount(Text value);

    // ---- registration, SMS codes, passwords ----
    int regist4Kostrel(const Text& user, const Text& password, const Text& confirmPassword, const Text& email,
                       const Text& apIp, const Text& apMac, const Text& phoneNumber, const Text& token,
                       ZVError* errorCode);
    int checkNameExists(const Text& user, ZVError* error);
    int getToken4Kostrel(const Text& phoneNumber, const Text& userName, ZVError* error);
    int getToken(const Text& phoneNumber, ZVError* error);
    int modifyPassword(const Text& user, const Text& phoneNumber, const Text& oldPassword, const Text& newPassword,
                       const Text& confirmNewPassword, const Text& token, bool isFindBack, ZVError* errorCode);
    int changePassword(const Text& oldPassword, const Text& newlyPassword, const Text& confirmNewlyPassword,
                       core::ErrorPtr* error);
    // The plain registration.
    int regist(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
               const Text& confirmPassword, const Text& cardNumber, const Text& cardPassword, core::ErrorPtr* error);

    bool isEnglishOrNumberOr_(const Text& text) const;
    bool validateUserEmail(const Text& text) const;
    bool isNumber(const Text& text) const;

    // ---- balance and recharge ----
    // The reply's non-empty "data" object, or nothing.
    std::optional<core::Json> recharge4Kostrel(const Text& accountType, const Text& cardId, core::ErrorPtr* errorCode);
    std::optional<core::Json> rechargeOnline4Kostrel(const Text& rechargeValue, core::ErrorPtr* errorCode);
    std::optional<core::Json> getAccountBalance4Kostrel(core::ErrorPtr* errorCode);

    // ---- the other editions ----
    int login4KostrelHome(const Text& user, const Text& password, Text* token, const Text& apIp, const Text& apMac,
                          ZVError* errorCode);
    int regist4KostrelHome(const Text& user, const Text& password, const Text& confirmPassword, const Text& email,
                           const Text& apIp, const Text& apMac, const Text& phoneNumber, const Text& token,
                           ZVError* errorCode);
    // The home-network edition's scramble of a typed password (one output
    // character per UTF-16 unit of the input).
    std::string getPassword(const std::string& password) const;

    int regist4Pallowe(const Text& user, const Text& accountID, const Text& phoneNumber, const Text& email,
                       const Text& password, const Text& confirmPassword, const Text& cardNumber,
                       const Text& cardPassword, core::ErrorPtr* error);
    // The billing-account registration; stores "userinfo_accountID" on success.
    std::string regist(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                       const Text& confirmPassword, const Text& cardNumber, const Text& cardPassword,
                       const Text& accountID, const Text& accountPassword, core::ErrorPtr* error);
    std::string regist4Grelmoth(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                                const Text& confirmPassword, const Text& cardNumber, const Text& cardPassword,
                                const Text& accountID, const Text& accountPassword, core::ErrorPtr* error);
    std::string updateAccount(const Text& accountID, const Text& accountPwd, core::ErrorPtr* error);
    // Nothing only when an exception was caught.
    std::optional<std::string> changePassword4Belvaran(const Text& oldPassword, const Text& newlyPassword,
                                                       const Text& confirmNewlyPassword, core::ErrorPtr* error);
    std::shared_ptr<ZVUserInfo> userInfo(core::ErrorPtr* error);
    // The record, or the text to show.
    std::variant<std::shared_ptr<ZVUserInfo4Belvaran>, std::string> userInfo4Belvaran(core::ErrorPtr* error);
    // data.score as sent (null when absent), or a text on failure.
    core::Json getUserScore(const Text& userName, core::ErrorPtr* error);

    // `protectedMode`: "1" digest, "2" SHA-1 hex. Sending a typed password in
    // clear ("0") is refused like any other unknown mode.
    int regist4Morvicke(const Text& user, const Text& phoneNumber, const Text& email, const Text& password,
                        const Text& confirmPassword, const Text& protectedMode, const Text& cardNumber,
                        const Text& cardPassword, const Text& drmInfo, const Text& accountId, const Text& token,
                        ZVError* errorCode);
    // On 0 the slot holds a new error of domain "getToken4Morvicke" whose code
    // is the waiting time the portal imposes; a missing slot object is created.
    int getToken4Morvicke(const Text& phoneNumber, unsigned type, std::shared_ptr<ZVError>* errorCode);
    int setNewPassword4Morvicke(const Text& phoneNumber, const Text& newPassword, long protectedMode, const Text& key,
                                ZVError* errorCode);
    std::shared_ptr<ZVUserInfo4Morvicke> getUserInfo4Morvicke(core::ErrorPtr* error);
    int updateUserInfo4Morvicke(const Text& nickname, const Text& sex, const Text& birthday,
                                const Text& personalitySignature, ZVError* errorCode);
    int verificateToken4Morvicke(const Text& phoneNumber, const Text& token, ZVError* errorCode);
    int updatePhoneNumber4Morvicke(const Text& phoneNumber, ZVError* errorCode);
    int uploadPhoto4Morvicke(const std::shared_ptr<ui::Image>& image, ZVError* errorCode);
    int changeDefaultCustomer(const Text& customerID, ZVError* error);

private:
    Text deviceIPAddress() const;

    mutable std::mutex mutex_;
    bool isUserCanSkipAd_ = false;
    Text userNameForLinkAccount_;
    AddressProvider addressProvider_;
};
