/*
 * Registers the device's push token with the operator's service and turns a pushed resource id
 * into a typed record. Registration scrambles and escapes the token, gathers the body, then sends
 * it; a failure before sending takes one shared path that queues the callback on the main queue.
 * Both replies are judged alike: retCode "0000" is success, another code gives the reply's retMsg
 * or a fallback text, and a reply that is no object gives no message. The singleton holds no state
 * of its own: key, location and device facts are read again for each registration.
 */
#include "home/ZVApnsUtil.h"

#include <stdexcept>

#include "boxlink/ZVUdpUtil.h"
#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVLog.h"
#include "home/HomeReplies.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "portal/ZVNetworkUtil+Apns.h"
#include "shell/ZVPreferenceUtil.h"

using core::Json;
using namespace zvhome;

namespace {

// 34 printable ASCII characters; a deployment sets the key its push service uses.
constexpr const char* kDefaultScrambleKey = "Zv7#pQ2m!Lx9@Rt4&Wc8^Hn1*Bk6%Yd3sE";

bool isPresentText(const std::optional<std::string>& text) { return text && !text->empty(); }

std::string failureText() { return core::localized("失败"); }

// "k=v&k=v…": each key gets the text after its first "=", up to a second "=".
void addLocation(Json& parameters, const std::string& location) {
    // The "<=" lets a trailing "&" count as one more, empty part, which is then refused. In "a=1&"
    // the second round starts at 4, equal to the size, and finds no "=". A last part without "&"
    // sets start to size + 1, which ends the loop.
    size_t start = 0;
    while (start <= location.size()) {
        size_t end = location.find('&', start);
        if (end == std::string::npos) end = location.size();
        const std::string part = location.substr(start, end - start);
        const size_t eq = part.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("a location part without \"=\"");
        const size_t second = part.find('=', eq + 1);
        // For "a=b=c", eq is 1 and second is 3, so the value is the one character "b". "county="
        // stores an empty text, and a key already in the body is overwritten.
        parameters[part.substr(0, eq)] =
            part.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
        start = end + 1;
    }
}

// Queued rather than called directly, so a refused request does not run its completion from inside
// the caller's own call.
void onMain(std::function<void()> work) { core::dispatch::main().async(std::move(work)); }

}  // namespace

ZVApnsUtil& ZVApnsUtil::sharedSingleton() {
    // Allocated once and never deleted, so the reference stays valid even while other statics are
    // being destroyed at exit.
    static ZVApnsUtil* instance = new ZVApnsUtil();
    return *instance;
}

std::optional<std::string> ZVApnsUtil::scrambleKey() {
    const std::string key = core::settings::text(kScrambleKeySetting, kDefaultScrambleKey);
    // The length is counted in bytes and must match exactly; a longer key is refused, not cut.
    if (key.size() != kScrambleKeyLength) return std::nullopt;
    for (unsigned char c : key)
        if (c < 0x20 || c > 0x7e) return std::nullopt;
    return key;
}

std::string ZVApnsUtil::scramble(const std::string& text, const std::string& key) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // The key repeats: with 34 characters, text position 34 uses key[0] again. An empty key
        // leaves the text unchanged and also avoids a modulo by zero.
        const unsigned char k = key.empty() ? 0 : static_cast<unsigned char>(key[i % key.size()]);
        out.push_back(static_cast<char>((static_cast<unsigned char>(text[i]) ^ k) & 0xff));
    }
    return out;
}

std::optional<std::string> ZVApnsUtil::getPassword(const std::string& token) {
    auto key = scrambleKey();
    if (!key) return std::nullopt;
    // XOR can produce control bytes, even NUL, so the result is escaped before it goes into the
    // body. Undoing it takes the reverse order: unescape, then scramble again with the same key.
    return core::text::percentEscapeAllowing(scramble(token, *key), "-._");
}

// Optional values that come out empty are left out instead of being sent as empty texts. The order
// of insertion is the order of the keys in the body, which the tests compare.
Json ZVApnsUtil::registrationParameters(const std::string& userName, const std::string& scrambledToken,
                                        const std::string& caCard) {
    Json parameters = Json::object();
    parameters["userName"] = userName;
    parameters["deviceToken"] = scrambledToken;
    parameters["appType"] = core::isPad() ? "4" : "3";
    const std::string ip = ZVUdpUtil::deviceIPAddress();
    if (!ip.empty()) parameters["appIp"] = ip;
    const std::string deviceId = core::device().vendorIdentifier;
    if (!deviceId.empty()) parameters["deviceId"] = deviceId;
    const std::string serial = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    if (!serial.empty()) parameters["serial"] = serial;
    const std::string location = ZVPreferenceUtil::getGlobalKey(zvpref::kCurrentLocation).value_or("");
    if (!location.empty()) {
        // The whole location text is stored first, then its parts are added. A part named "gps"
        // replaces it: "gps=1,2&city=x" leaves gps as "1,2", while "city=x" alone leaves gps as
        // "city=x".
        parameters["gps"] = location;
        addLocation(parameters, location);
    }
    if (!caCard.empty()) parameters["caCard"] = caCard;
    return parameters;
}

void ZVApnsUtil::deviceTokenRegister(const std::optional<std::string>& userName,
                                     const std::optional<std::string>& deviceToken, const std::string& caCard,
                                     RegisterCompletion complete) {
    // Holds its own copy of the completion, since the queued block runs after this method may have
    // returned.
    auto fail = [complete] {
        onMain([complete] {
            if (complete) complete(false, std::nullopt);
        });
    };
    if (!isPresentText(userName) || !isPresentText(deviceToken)) return fail();
    const std::optional<std::string> scrambled = getPassword(*deviceToken);
    if (!scrambled) {
        core::log::info(std::string("deviceTokenRegister: the setting ") + kScrambleKeySetting +
                        " is not 34 printable ASCII characters");
        return fail();
    }
    // registrationParameters throws on a malformed location; the guard turns that into the empty
    // optional, so the caller sees a plain failure and no exception.
    std::optional<Json> parameters =
        zvGuard("deviceTokenRegister", std::optional<Json>(),
                [&]() -> std::optional<Json> { return registrationParameters(*userName, *scrambled, caCard); });
    if (!parameters) return fail();
    ZVNetworkUtil_Apns::deviceTokenRegister(*parameters, [complete](std::optional<Json> reply, core::ErrorPtr) {
        if (!complete) return;
        // An empty object counts as no answer and gives no message, whereas an object that merely
        // lacks retCode falls through to the failure text.
        if (!reply || !reply->is_object() || reply->empty()) return complete(false, std::nullopt);
        // Compared as text, so a numeric 0 is not a success.
        if (textOr(*reply, "retCode") == "0000") return complete(true, std::nullopt);
        const std::string message = textOr(*reply, "retMsg");
        complete(false, message.empty() ? failureText() : message);
    });
}

void ZVApnsUtil::getPushResource(const std::optional<std::string>& resourceId, ResourceCompletion complete) {
    if (!isPresentText(resourceId)) {
        onMain([complete] {
            if (complete) complete(nullptr, std::nullopt);
        });
        return;
    }
    ZVNetworkUtil_Apns::getPushResource(
        Json{{"resourceId", *resourceId}}, [complete](std::optional<Json> reply, core::ErrorPtr) {
            if (!complete) return;
            // Unlike registration, an empty object is not singled out here; it fails the retCode
            // test below and gets the failure text.
            if (!reply || !reply->is_object()) return complete(nullptr, std::nullopt);
            if (textOr(*reply, "retCode") != "0000") {
                const std::string message = textOr(*reply, "retMsg");
                return complete(nullptr, message.empty() ? failureText() : message);
            }
            const Json* content = core::json::find(*reply, "content");
            // A successful reply without usable content gives neither resource nor message, so a
            // caller must not take a missing message as proof of a resource.
            if (!content || !content->is_object() || content->empty()) return complete(nullptr, std::nullopt);
            complete(zvGuard("getPushResource", [&] { return toresourceUtil(*content); }), std::nullopt);
        });
}

ZVResourceUtilPtr ZVApnsUtil::toresourceUtil(const Json& content) {
    if (!content.is_object()) return nullptr;
    const Json* type = core::json::find(content, "type");
    if (type && !type->is_number() && !type->is_string()) {
        core::log::info("toresourceUtil: the resource type is neither a number nor a text");
        return nullptr;
    }
    auto resource = std::make_shared<ZVResourceUtil>();
    // A missing type counts as 0 and ends as kOther, like an unknown number such as 7. A text such
    // as "2" is converted and accepted. Only the record that belongs to the chosen type is
    // created; with kOther all five pointers stay null.
    switch (type ? core::json::integerValue(*type) : 0) {
    case 1:
        resource->resourceType = ZVResourceUtil::kVod;
        resource->vodInfo =
            std::make_shared<ZVResourceVodInfo>(ZVResourceVodInfo{textOr(content, "pid"), textOr(content, "aid")});
        break;
    case 2:
        resource->resourceType = ZVResourceUtil::kLive;
        resource->liveInfo = std::make_shared<ZVResourceLiveInfo>();
        break;
    case 3:
        resource->resourceType = ZVResourceUtil::kLife;
        resource->lifeInfo = std::make_shared<ZVResourceLifeInfo>(
            ZVResourceLifeInfo{textOr(content, "lfType"), textOr(content, "lfid"), textOr(content, "templateId"),
                               textOr(content, "templateUrl")});
        break;
    case 4:
        resource->resourceType = ZVResourceUtil::kMessage;
        resource->messageInfo = std::make_shared<ZVResourceMessageInfo>();
        break;
    case 5:
        resource->resourceType = ZVResourceUtil::kNotice;
        resource->noticeInfo = std::make_shared<ZVResourceNoticeInfo>(
            ZVResourceNoticeInfo{textOr(content, "noticeId"), textOr(content, "ip")});
        break;
    default: resource->resourceType = ZVResourceUtil::kOther; break;
    }
    return resource;
}
