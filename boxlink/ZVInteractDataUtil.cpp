#include "boxlink/ZVInteractDataUtil.h"

#include "boxlink/ZVBoxContentMatch.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/core/Dates.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Text.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

using core::Json;

namespace {

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Json> parseJson(std::string_view bytes) { return core::json::parse(bytes); }

long long intOf(const Json& obj, const char* key) {
    const Json* v = core::json::find(obj, key);
    return v ? core::json::integerValue(*v) : 0;
}

bool isNonEmptyText(const Json* v) { return v && v->is_string() && !v->get<std::string>().empty(); }

bool isNonEmptyObject(const Json* v) { return v && v->is_object() && !v->empty(); }

std::array<uint8_t, 4> tagBytes(long long tag) { return ZVInteractDataUtil::intToBytes(static_cast<int32_t>(tag)); }

Json commandMessage(const Json& command, const std::string& appUrl, Json params) {
    Json m = Json::object();
    m["command"] = command;
    m["appUrl"] = appUrl;
    m["parameters"] = std::move(params);
    return m;
}

void postOnMain(std::string name, core::UserInfo info) {
    core::dispatch::main().async([name = std::move(name), info = std::move(info)]() mutable {
        core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
    });
}

}  // namespace

// ---- conversions -------------------------------------------------------------

std::array<uint8_t, 4> ZVInteractDataUtil::intToBytes(int32_t value) {
    auto u = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
            static_cast<uint8_t>(u)};
}

int32_t ZVInteractDataUtil::bytesToInt(const uint8_t* b) {
    uint32_t u = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    return static_cast<int32_t>(u);
}

uint8_t ZVInteractDataUtil::getCheckCode(std::string_view bytes) {
    unsigned sum = 0;
    for (char c : bytes) sum += static_cast<unsigned char>(c);
    return static_cast<uint8_t>(sum & 0xFF);
}

namespace {

// Every frame carries the sender id; its digest is worked out again only when
// the device's identifier changes (never in a running client).
struct SenderId {
    std::mutex mutex;
    std::string vendor;
    std::string id;
    bool known = false;
};

SenderId& senderIdCache() {
    static SenderId cache;
    return cache;
}

template <class F>
void withSenderId(F&& use) {
    SenderId& c = senderIdCache();
    const std::string& vendor = core::device().vendorIdentifier;
    std::lock_guard lock(c.mutex);
    if (!c.known || c.vendor != vendor) {
        c.id = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
        c.vendor = vendor;
        c.known = true;
    }
    use(c.id);
}

}  // namespace

std::string ZVInteractDataUtil::senderId() {
    std::string id;
    withSenderId([&](const std::string& current) { id = current; });
    return id;
}

std::string ZVInteractDataUtil::frame(std::string_view body, uint8_t type, const std::array<uint8_t, 4>& tag) {
    std::string p(zvbox::kMinPacketSize + body.size(), '\0');
    p[0] = '~';
    p[1] = '#';
    std::memcpy(&p[2], tag.data(), 4);
    withSenderId([&](const std::string& id) {
        std::memcpy(&p[zvbox::kIdOffset], id.data(), std::min(id.size(), zvbox::kIdSize));
    });
    p[zvbox::kTypeOffset] = static_cast<char>(type);
    auto n = intToBytes(static_cast<int32_t>(static_cast<uint32_t>(body.size())));
    std::memcpy(&p[zvbox::kLengthOffset], n.data(), 4);
    if (!body.empty()) std::memcpy(&p[zvbox::kHeaderSize], body.data(), body.size());
    p.back() = static_cast<char>(getCheckCode(std::string_view(p).substr(0, p.size() - 1)));
    return p;
}

void ZVInteractDataUtil::addTuningFields(Json& params, const ZVLiveInfo& c) {
    params["tv_freq"] = core::json::integerValue(c.freq);
    params["tv_SymbolRate"] = core::text::integerValue(c.symbolRate.value_or(""));
    params["tv_Modulation"] = core::text::integerValue(c.modulation.value_or(""));
    params["tv_ProgramNumber"] = core::text::integerValue(c.programNumber.value_or(""));
    params["tv_VideoPID"] = core::text::integerValue(c.videoPID.value_or(""));
    params["tv_AudioPID"] = core::text::integerValue(c.audioPID.value_or(""));
}

// ---- builders ----------------------------------------------------------------

ZVInteractDataUtil::ZVInteractDataUtil(std::shared_ptr<ZVBoxContentSource> source)
    : source_(source ? std::move(source) : std::make_shared<ZVPortalBoxContentSource>()) {}

namespace {

struct UnbuildableBody : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The bytes of a body. The framing step itself frames what it cannot encode
// with no body; a command builder (strict) throws instead, so the operation
// that called it logs its name and sends nothing rather than an empty command.
std::string encodeBody(const ZVBoxBody& body, bool strict) {
    if (const Json* dict = std::get_if<Json>(&body)) {
        if (!dict->is_object()) return {};
        try {
            return dict->dump(-1, ' ', false, Json::error_handler_t::strict);
        } catch (const std::exception& e) {
            if (strict) throw UnbuildableBody(std::string("the message cannot be written as JSON: ") + e.what());
            return {};
        }
    }
    if (const std::string* text = std::get_if<std::string>(&body)) {
        auto gb = core::text::toGB18030(*text);
        if (!gb && strict) throw UnbuildableBody("the text cannot be written in GB18030");
        return gb.value_or("");
    }
    if (const long long* number = std::get_if<long long>(&body)) {
        auto b = ZVInteractDataUtil::intToBytes(
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(*number))));
        return std::string(reinterpret_cast<const char*>(b.data()), 4);
    }
    return {};
}

std::string buildCommand(const ZVBoxBody& body, uint8_t type, long long tag) {
    return ZVInteractDataUtil::frame(encodeBody(body, true), type, tagBytes(tag));
}

// The builders log their message; the dump is made only when a line is taken.
void logMessage(const char* what, const Json& m) {
    if (core::log::enabled()) core::log::info(what + core::json::dump(m));
}

}  // namespace

std::optional<std::string> ZVInteractDataUtil::assembInteractCommand(const ZVBoxBody& body, uint8_t type,
                                                                     long long tag) {
    return frame(encodeBody(body, false), type, tagBytes(tag));
}

std::optional<std::string> ZVInteractDataUtil::assembMatchCommand(int32_t value, uint8_t type, long long tag) {
    return buildCommand(static_cast<long long>(value), type, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembNewMatchCommandWithType(uint8_t type, long long tag) {
    Json m = Json::object();
    m["deviceType"] = "4";
    m["deviceID"] = senderId();
    m["deviceName"] = core::device().deviceName;
    m["supportCommandList"] = Json::array({"1", "6", "7", "10"});
    return buildCommand(m, type, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembShowBusinessCommand(const std::string& appUrl, uint8_t type,
                                                                         long long tag) {
    return buildCommand(commandMessage(3, appUrl, Json::object()), type, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembLiveOrVodPushScreenCommand(const ZVBoxContent& content,
                                                                                const std::string& appUrl,
                                                                                long long contentType,
                                                                                uint8_t commandType,
                                                                                long long offsetTime, long long tag) {
    Json params = Json::object();
    if (contentType == 2 && std::holds_alternative<ZVVodItemPtr>(content)) {
        const auto& item = std::get<ZVVodItemPtr>(content);
        if (!item || !item->movieProviderID || !item->movieAssetID) return std::nullopt;
        params["type"] = 2;
        params["providerID"] = *item->movieProviderID;
        params["assetID"] = *item->movieAssetID;
        params["offset_time"] = offsetTime;
        if (item->isFromGW) params["play_type"] = "dvb";
    } else if (contentType == 1 && std::holds_alternative<ZVLiveInfoPtr>(content)) {
        const auto& channel = std::get<ZVLiveInfoPtr>(content);
        if (!channel) return std::nullopt;
        params["type"] = 1;
        addTuningFields(params, *channel);
        if (channel->from.value_or("") == "2") {
            params["play_type"] = "dvb";
            params["tv_ProgramNumber"] = std::to_string(channel->serviceID);
        }
    } else {
        return std::nullopt;
    }
    Json m = commandMessage(1, appUrl, std::move(params));
    logMessage("live push screen parameters:", m);
    return buildCommand(m, commandType, tag);
}

namespace {

std::optional<Json> playbackParams(const ZVBoxContent& content, int type) {
    if (!std::holds_alternative<ZVLiveInfoPtr>(content)) return std::nullopt;
    const auto& channel = std::get<ZVLiveInfoPtr>(content);
    if (!channel) return std::nullopt;
    Json params = Json::object();
    params["type"] = type;
    ZVInteractDataUtil::addTuningFields(params, *channel);
    return params;
}

void addGatewayChannel(Json& params, const ZVLiveInfo& channel) {
    if (channel.from.value_or("") != "2") return;
    params["play_type"] = "dvb";
    params["channelID"] = channel.channelID.value_or("");
}

}  // namespace

std::optional<std::string> ZVInteractDataUtil::assembPlaybackPushScreenCommand(const ZVBoxContent& content,
                                                                               const std::string& appUrl,
                                                                               const std::string& epgStartTime,
                                                                               const std::string& absoluteTime,
                                                                               uint8_t commandType, long long tag) {
    auto params = playbackParams(content, 3);
    if (!params) return std::nullopt;
    (*params)["startTime"] = epgStartTime;
    (*params)["absoluteTime"] = absoluteTime;
    addGatewayChannel(*params, *std::get<ZVLiveInfoPtr>(content));
    Json m = commandMessage(1, appUrl, std::move(*params));
    logMessage("playback push screen parameters:", m);
    return buildCommand(m, commandType, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembTimeshiftPushScreenCommand(const ZVBoxContent& content,
                                                                                const std::string& appUrl,
                                                                                const std::string& absoluteTime,
                                                                                uint8_t commandType, long long tag) {
    auto params = playbackParams(content, 5);
    if (!params) return std::nullopt;
    (*params)["absoluteTime"] = absoluteTime;
    addGatewayChannel(*params, *std::get<ZVLiveInfoPtr>(content));
    Json m = commandMessage(1, appUrl, std::move(*params));
    logMessage("timeshift push screen parameters:", m);
    return buildCommand(m, commandType, tag);
}

namespace {
Json pullMessage() {
    Json m = Json::object();
    m["command"] = 2;
    m["parameters"] = Json::object();
    return m;
}
}  // namespace

std::optional<std::string> ZVInteractDataUtil::assembPullScreenCommand(uint8_t type, long long tag) {
    logMessage("pull screen parameters:", pullMessage());
    return buildCommand(pullMessage(), type, tag);
}
std::optional<std::string> ZVInteractDataUtil::assembPullCoupleScreenCommand(uint8_t type, long long tag) {
    return buildCommand(pullMessage(), type, tag);
}
std::optional<std::string> ZVInteractDataUtil::assembGetCardNumberCommand(uint8_t type, long long tag) {
    return buildCommand(pullMessage(), type, tag);
}
std::optional<std::string> ZVInteractDataUtil::assembGetLiveInfoCommand(uint8_t type, long long tag) {
    return buildCommand(pullMessage(), type, tag);
}

namespace {
Json mediaParams(const char* type, const std::string& url) {
    Json p = Json::object();
    p["type"] = type;
    p["displayMode"] = "1";
    p["positionX"] = "center";
    p["positionY"] = "top";
    p["src"] = url;
    return p;
}
}  // namespace

std::optional<std::string> ZVInteractDataUtil::assembPushPictureCommand(const std::string& url,
                                                                        const std::string& appUrl, uint8_t commandType,
                                                                        long long tag) {
    Json m = commandMessage("1", appUrl, mediaParams("4", url));
    // Read from what is cached or stored: a builder on the main thread must not
    // wait for the portal.
    m["authorizationId"] = ZVSystemUtil::sharedSingleton().configEntry("306").value_or("");
    logMessage("picture push screen parameters:", m);
    return buildCommand(m, commandType, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembPushVideoCommand(const std::string& url, const std::string& appUrl,
                                                                      uint8_t commandType, long long tag) {
    Json m = commandMessage("1", appUrl, mediaParams("6", url));
    logMessage("video push screen parameters:", m);
    return buildCommand(m, commandType, tag);
}

namespace {
Json shareParams(const char* type, const std::string& url, const std::string& name, const std::string& des) {
    Json p = Json::object();
    p["type"] = type;
    p["name"] = name;
    p["description"] = des;
    std::string user = ZVPreferenceUtil::getGlobalKey("user_current").value_or("");
    p["user"] = user.empty() ? "freeuser" : user;
    p["url"] = url;
    p["other"] = "";
    return p;
}
}  // namespace

std::optional<std::string> ZVInteractDataUtil::assembShareMediaCommand(const std::string& url,
                                                                       const std::string& videoName,
                                                                       const std::string& videoDes,
                                                                       const std::string& appUrl, uint8_t commandType,
                                                                       long long tag) {
    return buildCommand(commandMessage("1", appUrl, shareParams("8", url, videoName, videoDes)), commandType, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembSharePictureCommand(const std::string& url,
                                                                         const std::string& videoName,
                                                                         const std::string& videoDes,
                                                                         const std::string& appUrl, uint8_t commandType,
                                                                         long long tag) {
    return buildCommand(commandMessage("1", appUrl, shareParams("7", url, videoName, videoDes)), commandType, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembPressKeyCommand(long long keyCode, uint8_t commandType,
                                                                     long long tag) {
    return buildCommand(keyCode, commandType, tag);
}

std::optional<std::string> ZVInteractDataUtil::assembSendMessageCommand(const ZVBoxBody& body, uint8_t commandType,
                                                                        long long tag) {
    return buildCommand(body, commandType, tag);
}
std::optional<std::string> ZVInteractDataUtil::assembSendTouchesCommand(const ZVBoxBody& body, uint8_t commandType,
                                                                        long long tag) {
    return buildCommand(body, commandType, tag);
}
std::optional<std::string> ZVInteractDataUtil::assembSendSenorCommand(const ZVBoxBody& body, uint8_t commandType,
                                                                      long long tag) {
    return buildCommand(body, commandType, tag);
}

// ---- receive side ------------------------------------------------------------

namespace {

// The body of a valid packet as it came, or nullopt.
std::optional<std::string_view> validBody(std::string_view data) {
    if (data.size() < zvbox::kMinPacketSize) return std::nullopt;
    if (ZVInteractDataUtil::getCheckCode(data.substr(0, data.size() - 1)) != static_cast<uint8_t>(data.back()))
        return std::nullopt;
    // 64-bit arithmetic: a peer may put 0xFFFFFFFF in the length.
    uint64_t n = static_cast<uint32_t>(
        ZVInteractDataUtil::bytesToInt(reinterpret_cast<const uint8_t*>(data.data()) + zvbox::kLengthOffset));
    if (zvbox::kHeaderSize + n > data.size() - 1) return std::nullopt;
    return data.substr(zvbox::kHeaderSize, static_cast<size_t>(n));
}

// Some boxes write their JSON with single quotes: such a UTF-8 body is read
// with every single quote turned into a double one. A body that already
// reads as JSON keeps its apostrophes ("it's").
std::optional<std::string> quotesRepaired(std::string_view body) {
    if (body.empty() || body.find('\'') == std::string_view::npos || !isValidUtf8(body)) return std::nullopt;
    std::string out(body);
    std::replace(out.begin(), out.end(), '\'', '"');
    return out;
}

std::optional<Json> readJsonBody(std::string_view body) {
    if (auto j = parseJson(body)) return j;
    auto repaired = quotesRepaired(body);
    return repaired ? parseJson(*repaired) : std::nullopt;
}

std::string repairQuotes(std::string_view body) {
    auto repaired = quotesRepaired(body);
    if (!repaired || parseJson(body)) return std::string(body);
    return *repaired;
}

}  // namespace

std::optional<std::string> ZVInteractDataUtil::resolveReceiveParameter(std::string_view data) {
    auto body = validBody(data);
    if (!body) return std::nullopt;
    return repairQuotes(*body);
}

void ZVInteractDataUtil::receiveDataParser(std::string_view data, const ResultCallback& result) {
    auto call = [&](bool ok, uint8_t type, std::optional<Json> obj) {
        if (result) result(ok, type, obj);
    };
    // Number bodies are read as they came; only JSON bodies get the quote repair.
    auto body = validBody(data);
    if (!body) {
        call(false, 0, std::nullopt);
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const uint8_t type = bytes[zvbox::kTypeOffset];
    const long long tag = static_cast<uint32_t>(bytesToInt(bytes + 2));

    auto jsonBody = [&]() -> std::optional<Json> {
        auto j = readJsonBody(*body);
        if (j && (j->is_object() || j->is_array())) return j;
        return std::nullopt;
    };
    switch (type) {
    case REQUEST_COMMAND_KEY:
    case RESPONSE_COMMAND_KEY: {
        if (body->size() < 4) {
            call(false, 0, std::nullopt);
            return;
        }
        long long v = bytesToInt(reinterpret_cast<const uint8_t*>(body->data()));
        call(type == REQUEST_COMMAND_KEY || v == 1, type, Json(v));
        return;
    }
    case REQUEST_COMMAND_PUSH_SCREEN: {
        auto j = jsonBody();
        long long answerTag = didReceivePushScreen(j ? *j : Json());
        call(true, type, Json(answerTag));
        return;
    }
    case REQUEST_COMMAND_CURRENT_APP:
    case REQUEST_COMMAND_NEW_MATCH:
    case RESPONSE_COMMAND_NEW_MATCH: call(true, type, jsonBody()); return;
    case REQUEST_COMMAND_BOX_MARK: call(true, type, std::nullopt); return;
    case RESPONSE_COMMAND_MATCH: {
        if (body->size() < 4) {
            call(false, 0, std::nullopt);
            return;
        }
        // The result is the raw first four bytes; the JSON after it is read
        // from the packet itself, quotes untouched.
        int32_t r = bytesToInt(bytes + zvbox::kHeaderSize);
        if (r < 0) return;
        if (r == 0) {
            core::log::info("********************** RESPONSE_COMMAND_MATCH result is 0 **********************");
            call(false, type, std::nullopt);
            return;
        }
        auto j = parseJson(data.substr(zvbox::kHeaderSize + 4, body->size() - 4));
        call(true, type, j && j->is_object() ? j : std::nullopt);
        return;
    }
    case RESPONSE_COMMAND_PUSH_SCREEN: {
        auto j = jsonBody();
        Json d = j ? *j : Json();
        if (intOf(d, "command") != 1) return;
        const Json* p = core::json::find(d, "parameters");
        Json params = p ? *p : Json();
        call(intOf(params, "result") != 0, type, params);
        return;
    }
    case RESPONSE_COMMAND_CURRENT_APP: {
        auto j = jsonBody();
        if (!j) {
            core::log::info("JSONObjectWithData laping data failed !");
            call(false, type, std::nullopt);
            return;
        }
        if (intOf(*j, "command") != 2) return;
        didReceivePullScreenResponse(*j, tag);
        const Json* p = core::json::find(*j, "parameters");
        Json params = p ? *p : Json();
        bool ok = tag == 101 ? isNonEmptyObject(p) : intOf(params, "result") != 0;
        call(ok, type, params);
        return;
    }
    default: return;
    }
}

// ---- mapping to portal content -----------------------------------------------

namespace {

using zvbox::channelMatches;
using zvbox::programmeAt;
using zvbox::withCurrentEpg;
ZVLiveInfoPtr firstChannel(ZVBoxContentSource& source, const Json& p) { return zvbox::firstMatchingChannel(source, p); }

Json valueOr(const Json& p, const char* key) {
    const Json* v = core::json::find(p, key);
    return v ? *v : Json();
}

}  // namespace

void ZVInteractDataUtil::didReceivePullScreenResponse(const Json& dict, long long tag) {
    if (intOf(dict, "command") != 2) return;
    const Json* pp = core::json::find(dict, "parameters");
    const Json p = pp && pp->is_object() ? *pp : Json::object();
    if (tag == 101) {
        core::UserInfo info;
        if (isNonEmptyObject(pp)) {
            info["result"] = std::string("YES");
            info["CACardNumber"] = core::json::stringValue(valueOr(p, "caCardNo"));
        } else {
            info["result"] = std::string("NO");
        }
        core::NotificationCenter::defaultCenter().post(zvbox::kCaCardNumber, {}, std::move(info));
        return;
    }
    std::string name = tag == 113   ? zvbox::kLiveInfo
                       : tag == 114 ? zvbox::kPullCoupleScreenResp
                                    : zvbox::kPullScreenResp;
    core::UserInfo info{{"result", std::string("NO")}};
    auto& center = core::NotificationCenter::defaultCenter();
    if (intOf(p, "result") == 0) {
        const Json* message = core::json::find(p, "message");
        if (message && message->is_string() && message->get<std::string>() == "1")
            info["result"] = std::string("NOPLAY");
        center.post(name, {}, std::move(info));
        return;
    }
    auto source = source_;
    switch (intOf(p, "type")) {
    case 1:
        core::log::info("收到拉屏返回数据--确认拉屏数据为直播");
        core::dispatch::global().async([source, p, name, info]() mutable {
            if (auto c = firstChannel(*source, p)) {
                info["result"] = std::string("YES");
                info["type"] = std::string("1");
                info["live"] = withCurrentEpg(*source, c);
                core::log::info("收到拉屏返回数据--确认直播拉屏成功");
            }
            postOnMain(name, std::move(info));
        });
        return;
    case 2: {
        core::log::info("收到拉屏返回数据--确认拉屏数据为点播");
        const Json* playType = core::json::find(p, "play_type");
        if (playType && playType->is_string() && playType->get<std::string>() == "dvb") {
            center.post(name, {},
                        {{"result", std::string("YES")},
                         {"type", std::string("2")},
                         {"assetId", valueOr(p, "assetID")},
                         {"offsetTime", valueOr(p, "offset_time")},
                         {"providerId", valueOr(p, "providerID")},
                         {"play_type", std::string("dvb")}});
            return;
        }
        if (!core::json::find(p, "assetID") || !core::json::find(p, "providerID") ||
            !core::json::find(p, "offset_time"))
            return;
        core::dispatch::global().async([source, p, name, info]() mutable {
            auto item =
                source->vodItem(core::json::stringValue(p["assetID"]), core::json::stringValue(p["providerID"]));
            if (item) {
                info["result"] = std::string("YES");
                info["type"] = std::string("2");
                info["vod"] = item;
                info["offsetTime"] = p["offset_time"];
                core::log::info("收到拉屏返回数据--确认点播拉屏成功");
            }
            postOnMain(name, std::move(info));
        });
        return;
    }
    case 3:
        core::dispatch::global().async([source, p, name, info]() mutable {
            if (auto c = firstChannel(*source, p)) {
                core::log::info("收到拉屏返回数据--确认收到回看拉屏");
                const Json* abs = core::json::find(p, "absoluteTime");
                if (isNonEmptyText(abs)) {
                    if (auto e = programmeAt(*source, *c, abs->get<std::string>())) {
                        info["result"] = std::string("YES");
                        info["type"] = std::string("3");
                        info["live"] = withCurrentEpg(*source, c);
                        info["epg"] = e;
                        info["absoluteTime"] = *abs;
                        core::log::info("收到拉屏返回数据--确认回看拉屏成功");
                    }
                } else {
                    core::log::info("收到拉屏返回数据--确认参数absoluteTime未传递");
                }
            }
            postOnMain(name, std::move(info));
        });
        return;
    case 5:
        core::log::info("收到拉屏返回数据--确认收到时移拉屏");
        core::dispatch::global().async([source, p, name, info]() mutable {
            if (auto c = firstChannel(*source, p)) {
                info["result"] = std::string("YES");
                info["type"] = 5LL;
                info["live"] = withCurrentEpg(*source, c);
                info["absoluteTime"] = valueOr(p, "absoluteTime");
                core::log::info("收到拉屏返回数据--确认时移拉屏成功");
            }
            postOnMain(name, std::move(info));
        });
        return;
    default: center.post(name, {}, std::move(info)); return;
    }
}

long long ZVInteractDataUtil::didReceivePushScreen(const Json& dict) {
    if (intOf(dict, "command") != 1) return 0;
    const Json* pp = core::json::find(dict, "parameters");
    const Json p = pp && pp->is_object() ? *pp : Json::object();
    auto source = source_;
    const long long type = intOf(p, "type");
    switch (type) {
    case 1:
        core::dispatch::global().async([source, p] {
            core::UserInfo info;
            if (auto c = firstChannel(*source, p)) {
                info["result"] = std::string("YES");
                info["type"] = std::string("1");
                info["live"] = withCurrentEpg(*source, c);
            }
            postOnMain(zvbox::kPushScreenRequ, std::move(info));
        });
        return 103;
    case 2:
        if (core::json::find(p, "assetID") && core::json::find(p, "providerID") && core::json::find(p, "offset_time")) {
            core::dispatch::global().async([source, p]() mutable {
                core::UserInfo info;
                auto item =
                    source->vodItem(core::json::stringValue(p["assetID"]), core::json::stringValue(p["providerID"]));
                if (item) {
                    info["result"] = std::string("YES");
                    info["type"] = std::string("2");
                    info["vod"] = item;
                    info["offsetTime"] = p["offset_time"];
                }
                postOnMain(zvbox::kPushScreenRequ, std::move(info));
            });
        }
        return 104;
    case 3:
    case 5:
        core::dispatch::global().async([source, p, type] {
            core::UserInfo info;
            const Json* startTime = core::json::find(p, "startTime");
            const Json* abs = core::json::find(p, "absoluteTime");
            // Every matching channel is visited; the last one decides.
            for (const auto& c : source->channels()) {
                if (!c || !channelMatches(*c, p)) continue;
                if (type == 5) {
                    info = {{"result", std::string("YES")},
                            {"type", 5LL},
                            {"live", withCurrentEpg(*source, c)},
                            {"absoluteTime", abs ? *abs : Json()}};
                    continue;
                }
                if (!isNonEmptyText(startTime) || !isNonEmptyText(abs)) {
                    core::log::info("收到拉屏返回数据--确认参数startTime或absoluteTime未传递");
                    info["result"] = std::string("NO");
                    continue;
                }
                if (auto e = programmeAt(*source, *c, abs->get<std::string>()))
                    info = {{"result", std::string("YES")},
                            {"type", std::string("3")},
                            {"live", withCurrentEpg(*source, c)},
                            {"epg", e},
                            {"absoluteTime", *abs}};
            }
            postOnMain(zvbox::kPushScreenRequ, std::move(info));
        });
        return type == 3 ? 106 : 105;
    case 4: return 107;
    default: return 0;
    }
}
