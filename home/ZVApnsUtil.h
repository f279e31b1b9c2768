#pragma once
// The operator's push service: registering the device's push token with the
// user and device details, and looking up the resource a notification names.
//
// The token is scrambled with the setting "push.tokenScrambleKey" (34
// printable ASCII characters; the push service holds the same key). This is
// obfuscation the peer expects, not secrecy. Bodies are never logged: they
// carry the token, the device ids and the location.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"

struct ZVResourceVodInfo {
    std::string pid;
    std::string aid;
};
struct ZVResourceLiveInfo {
    std::string channelId;
};
struct ZVResourceLifeInfo {
    std::string lfType;
    std::string lfid;
    std::string templateId;
    std::string templateUrl;
};
struct ZVResourceMessageInfo {
    std::string channelId;
};
struct ZVResourceNoticeInfo {
    std::string noticeId;
    std::string ip;
};

// A pushed resource: its type and the one record of that type.
struct ZVResourceUtil {
    enum Type : long long { kVod = 1, kLive = 2, kLife = 3, kMessage = 4, kNotice = 5, kOther = 6 };
    long long resourceType = kOther;
    std::shared_ptr<ZVResourceVodInfo> vodInfo;
    std::shared_ptr<ZVResourceLiveInfo> liveInfo;
    std::shared_ptr<ZVResourceLifeInfo> lifeInfo;
    std::shared_ptr<ZVResourceMessageInfo> messageInfo;
    std::shared_ptr<ZVResourceNoticeInfo> noticeInfo;
};
using ZVResourceUtilPtr = std::shared_ptr<ZVResourceUtil>;

class ZVApnsUtil {
public:
    static constexpr const char* kScrambleKeySetting = "push.tokenScrambleKey";
    static constexpr size_t kScrambleKeyLength = 34;

    using RegisterCompletion = std::function<void(bool success, std::optional<std::string> message)>;
    using ResourceCompletion = std::function<void(ZVResourceUtilPtr resource, std::optional<std::string> message)>;

    static ZVApnsUtil& sharedSingleton();

    // A missing or empty user or token fails at once with no message and no
    // request, as does a location preference part without "=". The
    // completion runs once, on the main queue.
    void deviceTokenRegister(const std::optional<std::string>& userName, const std::optional<std::string>& deviceToken,
                             const std::string& caCard, RegisterCompletion complete);
    // A missing or empty id answers neither resource nor message, sending nothing.
    void getPushResource(const std::optional<std::string>& resourceId, ResourceCompletion complete);

    // The token XORed with the key (cyclically, low 8 bits) and escaped with
    // only "A-Z a-z 0-9 - . _" kept; nothing when the configured key is not
    // 34 printable ASCII characters.
    static std::optional<std::string> getPassword(const std::string& token);
    // The XOR alone; applying it twice gives the input back.
    static std::string scramble(const std::string& text, const std::string& key);
    // The configured key, or nothing when it is unfit.
    static std::optional<std::string> scrambleKey();

    // nullptr when "type" is neither a number nor a text.
    static ZVResourceUtilPtr toresourceUtil(const core::Json& content);
    // The registration body (without sending it); throws on a location part without "=".
    static core::Json registrationParameters(const std::string& userName, const std::string& scrambledToken,
                                             const std::string& caCard);

private:
    ZVApnsUtil() = default;
};
