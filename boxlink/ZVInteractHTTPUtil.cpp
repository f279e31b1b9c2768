/*
 * Pairs this app with boxes through an HTTP relay, sends them commands and uploads media for them.
 * Requests are signed from a configured token, a timestamp and a nonce, run on the global queue,
 * and answered on the main queue. The replies then change the list of paired boxes, which has the
 * newest match first. Its card numbers and names go to preferences, while the keys go to the
 * Keychain. Changes are announced as notifications. The list has no lock of its own, so calls that
 * read or change it belong on the main queue.
 */
#include "boxlink/ZVInteractHTTPUtil.h"

#include <openssl/evp.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVBase64.h"
#include "foundation/ZVCommonUtil.h"
#include "foundation/ZVDigest.h"
#include "platform/core/BindWeak.h"
#include "platform/core/Clock.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Keychain.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Image.h"
#include "shell/ZVPreferenceUtil.h"

using core::Json;

namespace {

constexpr const char* kServerMatched = "noti_server_matched";

// A function-local static is built on first use, so the lock exists even if another file's static
// initialiser asks for the shared object early. Hold it around each use of instance().
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ZVInteractHTTPUtil>& instance() {
    static std::shared_ptr<ZVInteractHTTPUtil> p;
    return p;
}

std::string escaped(const std::string& value) { return ZVCommonUtil::encodeToPercentEscapeString(value); }

// Most bytes of a relay reply read; a longer one is a failed request.
int64_t relayReplyLimit() { return core::settings::integer("boxlink.maxRelayReplyBytes", 4LL * 1024 * 1024); }

// An empty object counts as unusable, as does an array or a bare value. The reply handlers rely on
// this check before they dereference the optional or look up keys.
bool isUsableReply(const std::optional<Json>& reply) { return reply && reply->is_object() && !reply->empty(); }

// A missing or non-string result gives an empty string, which compares unequal to "success" and so
// takes the refusal path in the callers.
std::string resultOf(const Json& reply) {
    const Json* r = core::json::find(reply, "result");
    return r && r->is_string() ? r->get<std::string>() : std::string();
}

core::ErrorPtr badReply() {
    return std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::BadServerResponse,
                                         "unusable reply from the interaction server");
}

void post(const std::string& name, core::UserInfo info) {
    core::NotificationCenter::defaultCenter().post(name, {}, std::move(info));
}

// A relay box is named by its card number under the announcement's usual
// key, and under its own key beside it. The card number is never a UDP host:
// the box link sends only to dotted IPv4 addresses.
core::UserInfo matchedInfo(const std::string& card) {
    // The values must be std::string, not string literals: readers of the info look for that type,
    // and the explicit conversion keeps "YES" from being stored as a char pointer.
    return {{"result", std::string("YES")}, {"serverIP", card}, {"cardNo", card}};
}

std::string baseUrl(const char* setting) {
    // Callers append paths that begin with a slash, so trailing slashes are cut here: "host/api//"
    // becomes "host/api", and "/mobile/match" then joins with a single slash.
    std::string url = core::settings::text(setting, "");
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace

ZVInteractHTTPUtil& ZVInteractHTTPUtil::sharedUtil() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    // Creation through make_shared matters: uploadFile calls weak_from_this, which yields an empty
    // pointer for an object that no shared_ptr owns.
    if (!instance()) instance() = std::make_shared<ZVInteractHTTPUtil>();
    return *instance();
}

void ZVInteractHTTPUtil::resetForTests() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instance().reset();
}

ZVInteractHTTPUtil::ZVInteractHTTPUtil() : dataHandler_(std::make_shared<ZVInteractDataUtil>()) {
    // Preferences hold only the card number and the name, so each key is fetched from the Keychain
    // by card number. A box whose key is missing there stays in the list with an empty key.
    auto stored = ZVPreferenceUtil::getGlobalArrayKey(kMatchedListKey);
    if (stored && stored->is_array()) {
        for (const Json& d : *stored) {
            // Stored data may have any shape. value() works only on objects, so other entries are
            // skipped before it is called.
            if (!d.is_object()) continue;
            auto box = std::make_shared<ZVHttpMatchedDevice>();
            box->cardNo = core::json::stringValue(d.value("cardNo", Json()));
            // The card number identifies the entry and is also its Keychain account, so an entry
            // without one can't be used.
            if (box->cardNo.empty()) continue;
            box->key = core::Keychain::shared().get(kKeychainService, box->cardNo).value_or("");
            std::string name = core::json::stringValue(d.value("boxName", Json()));
            box->boxName = name.empty() ? "客厅" : name;
            interactDeviceList_.push_back(box);
        }
    }
    // Announce the box that is really the default, never a stand-in value.
    std::string card = defaultDevice();
    if (!interactDeviceList_.empty() && !card.empty()) post(kServerMatched, matchedInfo(card));
}

void ZVInteractHTTPUtil::setDataHandler(std::shared_ptr<ZVVirtualInteractDataUtil> handler) {
    // A null handler is ignored and the present one kept, because commandReplied dereferences
    // dataHandler_ without a check.
    if (handler) dataHandler_ = std::move(handler);
}

long long ZVInteractHTTPUtil::getRandomNumber(long long from, long long to) {
    // One generator per thread, so that no lock is needed: uploadFile signs on the global queue
    // while other requests are signed on their callers' threads.
    static thread_local std::mt19937 rng{std::random_device{}()};
    uint32_t r = static_cast<uint32_t>(rng());
    // Both ends are included. From 5 to 7 the span is 3, and a draw of 10 gives 10 % 3 = 1, so 6.
    // A reversed range has a span of zero or less and returns from, which also avoids a division
    // by zero.
    long long span = to - from + 1;
    return span > 0 ? from + static_cast<long long>(r % static_cast<unsigned long long>(span)) : from;
}

std::string ZVInteractHTTPUtil::getSha1String(const std::string& text) { return ZVCommonUtil::getSha1String(text); }

std::string ZVInteractHTTPUtil::signingQuery(double timestamp, long long nonce) {
    char ts[64];
    // "%.f" prints no decimals and rounds to a whole number, so 100.6 becomes "101". The same text
    // is hashed and sent, since a server that recomputes the hash needs the identical digits.
    std::snprintf(ts, sizeof ts, "%.f", timestamp);
    std::string token = core::settings::text(kTokenSetting, "");
    // The hash input is token, timestamp and nonce joined without separators: token "abc",
    // timestamp "100" and nonce 7 hash "abc1007". Changing the order or the format changes the
    // signature.
    return "signature=" + getSha1String(token + ts + std::to_string(nonce)) + "&timestamp=" + ts +
           "&nonce=" + std::to_string(nonce);
}

// Returns the query together with the timestamp and nonce inside it, so that a caller can repeat
// them in the body or its hmac. Calling it twice for one request would give values that disagree.
ZVInteractHTTPUtil::Signed ZVInteractHTTPUtil::sign() {
    Signed s;
    double now = core::nowWall();
    char ts[64];
    // Must use the same format as signingQuery. Both print the same double, so the timestamp in
    // the body equals the one in the query.
    std::snprintf(ts, sizeof ts, "%.f", now);
    s.timestamp = ts;
    s.nonce = getRandomNumber(1000000000LL, 9999999999LL);
    s.query = signingQuery(now, s.nonce);
    return s;
}

std::string ZVInteractHTTPUtil::defaultDevice() const {
    // An empty string means that no default is set. forgetCard stores one when the last box goes,
    // and the constructor then announces nothing.
    return ZVPreferenceUtil::getGlobalKey(kDefaultCardKey).value_or("");
}

void ZVInteractHTTPUtil::setDefaultDevice(const std::string& cardNo) {
    ZVPreferenceUtil::setGlobalKey(kDefaultCardKey, cardNo);
}

std::string ZVInteractHTTPUtil::keyFor(const std::string& cardNo) const {
    // Stays empty both for a card that isn't listed and for a listed one without a key.
    // cardRefused and sendInteractCommand treat the two cases alike.
    std::string key;
    for (const auto& d : interactDeviceList_)
        if (d->cardNo == cardNo) key = d->key;  // the last entry for the card
    return key;
}

// Writes the whole list again after a change. It only adds or updates Keychain items, so whoever
// drops a card from the list must remove that card's key, as forgetCard and matchReplied do.
void ZVInteractHTTPUtil::saveList() {
    Json list = Json::array();
    for (const auto& d : interactDeviceList_) {
        list.push_back(Json{{"cardNo", d->cardNo}, {"boxName", d->boxName}});
        core::Keychain::shared().set(kKeychainService, d->cardNo, d->key);
    }
    ZVPreferenceUtil::setGlobalArrayKey(kMatchedListKey, list);
}

// cardNo must not refer to a string inside a list entry, because the erase below may free that
// entry while cardNo is still needed afterwards.
void ZVInteractHTTPUtil::forgetCard(const std::string& cardNo) {
    bool wasDefault = defaultDevice() == cardNo;
    std::erase_if(interactDeviceList_, [&](const ZVHttpMatchedDevicePtr& d) { return d->cardNo == cardNo; });
    core::Keychain::shared().remove(kKeychainService, cardNo);
    // The default passes to the front box, the latest matched of those left: with A, B, C listed
    // and A the default, forgetting A makes B the default. If another box was the default, it
    // stays.
    if (wasDefault) setDefaultDevice(interactDeviceList_.empty() ? std::string() : interactDeviceList_.front()->cardNo);
    saveList();
    post("HttpUnmatchedDevice", {{"caNumber", cardNo}});
}

void ZVInteractHTTPUtil::cardRefused(const std::string& cardNo, const Json& reply, const Completion& completion) {
    // A key the relay no longer knows for this card is forgotten with the card.
    const Json* code = core::json::find(reply, "errcode");
    long long errcode = code ? core::json::integerValue(*code) : 0;
    // The key check limits this to cards that are listed with a key. A refused first match for an
    // unknown card therefore forgets nothing and posts no unmatched notification.
    if ((errcode == 42002 || errcode == 40004) && !keyFor(cardNo).empty()) forgetCard(cardNo);
    // Comes after the possible forgetCard, so that losing the last box is announced too. It is
    // also posted when the list was empty from the start.
    if (interactDeviceList_.empty()) post(kServerMatched, {{"result", std::string("NO")}});
    handleRefusal(reply, completion);
}

void ZVInteractHTTPUtil::handleRefusal(const Json& reply, const Completion& completion) {
    const Json* code = core::json::find(reply, "errcode");
    // A refusal without an errcode is reported as code 0.
    long errcode = code ? static_cast<long>(core::json::integerValue(*code)) : 0;
    core::log::info("interaction server refused, errcode " + std::to_string(errcode));
    if (completion) {
        auto error = std::make_shared<core::Error>(kErrorDomain, errcode, "interaction server refused");
        // The completion gets the reply as well as the error, so the caller can read further
        // fields of the refusal.
        completion(reply, error);
    }
}

// Posts JSON and calls complete on the main queue. A transport failure gives an error and no
// reply. A body that doesn't parse gives no reply and no error either, so callers must test the
// reply too, as isUsableReply does.
void ZVInteractHTTPUtil::doHTTPPostRequestWithUrl(const std::string& url, const Json& parameter, Completion complete) {
    net::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.timeoutSeconds = kTimeout;
    req.maxBodyBytes = relayReplyLimit();
    req.body = core::json::dump(parameter);
    // The JSON content type is set only for "msg" and "string" actions or a body with media.
    // "key", "match" and "unmatch" requests go out without that header being set here.
    const Json* action = core::json::find(parameter, "action");
    std::string a = action && action->is_string() ? action->get<std::string>() : std::string();
    if (a == "msg" || a == "string" || core::json::find(parameter, "media"))
        req.headers.emplace_back("Content-Type", "application/json");
    // perform blocks until the reply is in, so it runs off the caller's thread. The request and
    // completion are moved into the task, which outlives this call.
    core::dispatch::global().async([req = std::move(req), complete = std::move(complete)] {
        net::HttpResponse res = net::HttpClient::perform(req);
        core::dispatch::main().async([res = std::move(res), complete] {
            if (res.error) {
                core::log::info("interaction request failed: " + res.error->localizedDescription);
                if (complete) complete(std::nullopt, res.error);
                return;
            }
            auto reply = core::json::parse(res.body);
            if (complete) complete(reply, nullptr);
        });
    });
}

// No hmac is sent, because the card's key arrives only with the reply, where matchReplied stores
// it. Name and card number travel with the callback, as the handler doesn't take them from the
// reply.
void ZVInteractHTTPUtil::matchWithCardNo(const std::string& cardNo, const std::string& capt, const std::string& boxName,
                                         const std::string& deviceName, Completion completeBlock) {
    Signed s = sign();
    Json body = Json::object();
    body["action"] = "match";
    body["captcha"] = capt;
    body["timestamp"] = s.timestamp;
    body["deviceid"] = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    body["devicename"] = deviceName;
    core::log::info("matchWithCardNo");
    std::string url = baseUrl(kInteractBaseUrlSetting) + "/mobile/match?" + s.query + "&cardno=" + escaped(cardNo);
    doHTTPPostRequestWithUrl(
        url, body,
        core::bindWeak(this, [cardNo, boxName, completeBlock](ZVInteractHTTPUtil& self,
                                                              const std::optional<Json>& reply, core::ErrorPtr error) {
            self.matchReplied(cardNo, boxName, completeBlock, reply, error);
        }));
}

void ZVInteractHTTPUtil::unmatchWithCardNo(const std::string& cardNo, Completion completeBlock) {
    Signed s = sign();
    // The key is read before the request goes out, so the card must still be listed at the time of
    // the call. It may be dropped right after, as matchReplied does.
    std::string key = keyFor(cardNo);
    Json body = Json::object();
    body["action"] = "unmatch";
    // The hmac covers key, timestamp and nonce. The nonce is repeated as the message, so all its
    // inputs except the key are in the body.
    body["hmac"] = getSha1String(key + s.timestamp + std::to_string(s.nonce));
    body["message"] = std::to_string(s.nonce);
    body["timestamp"] = s.timestamp;
    body["deviceid"] = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    std::string url = baseUrl(kInteractBaseUrlSetting) + "/mobile/unmatch?" + s.query + "&cardno=" + escaped(cardNo);
    doHTTPPostRequestWithUrl(
        url, body,
        core::bindWeak(this, [cardNo, completeBlock](ZVInteractHTTPUtil& self, const std::optional<Json>& reply,
                                                     core::ErrorPtr error) {
            self.unmatchReplied(cardNo, completeBlock, reply, error);
        }));
}

void ZVInteractHTTPUtil::sendInteractCommand(const std::string& cardNo, const std::string& key,
                                             const std::string& commandBody, Completion completeBlock) {
    std::string listedKey = keyFor(cardNo);
    // The key in the list wins over the caller's, which may date from an earlier match. The
    // caller's key serves only when the list has none for this card.
    const std::string& useKey = listedKey.empty() ? key : listedKey;
    Signed s = sign();
    // The cast to uint8_t keeps high bytes positive: 0xF0 reads as 240, not -16. A packet too
    // short to hold a type gives -1 and is sent as "msg".
    int type = commandBody.size() > zvbox::kTypeOffset ? static_cast<uint8_t>(commandBody[zvbox::kTypeOffset]) : -1;
    std::string message = ZVBase64::encodeBase64Data(commandBody);
    Json body = Json::object();
    body["action"] = type == REQUEST_COMMAND_KEY ? "key" : type == REQUEST_COMMAND_MESSAGE ? "string" : "msg";
    body["timestamp"] = s.timestamp;
    body["deviceid"] = UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32();
    body["message"] = message;
    // Hashes the Base64 text that is sent as the message, not the raw packet bytes.
    body["hmac"] = getSha1String(useKey + s.timestamp + message);
    // Bytes 2 to 5 tag the packet, and commandReplied compares them with the box's answer. A
    // packet under 6 bytes has an empty tag, which no answer can match, since an answer's tag is
    // always four bytes long.
    std::string sentTag = commandBody.size() >= 6 ? commandBody.substr(2, 4) : std::string();
    std::string url = baseUrl(kInteractBaseUrlSetting) + "/mobile/msg?" + s.query + "&cardno=" + escaped(cardNo);
    doHTTPPostRequestWithUrl(
        url, body,
        core::bindWeak(this, [cardNo, sentTag, completeBlock](ZVInteractHTTPUtil& self,
                                                              const std::optional<Json>& reply, core::ErrorPtr error) {
            self.commandReplied(cardNo, sentTag, completeBlock, reply, error);
        }));
}

void ZVInteractHTTPUtil::registBox(Completion completeBlock) {
    std::string card = core::settings::text(kTestCardSetting, "");
    std::string address = core::settings::text(kTestBoxAddressSetting, "");
    // Both settings are required. Without them the completion is called at once, on the caller's
    // thread, and no request is made.
    if (card.empty() || address.empty()) {
        if (completeBlock) completeBlock(std::nullopt, badReply());
        return;
    }
    Signed s = sign();
    doHTTPPostRequestWithUrl(baseUrl(kInteractBaseUrlSetting) + "/login?" + s.query,
                             Json{{"cardno", card}, {"address", address}}, std::move(completeBlock));
}

// Like registBox, this hands the reply straight to the completion: the paired list stays unchanged
// even though the action is "match". A reply that doesn't parse arrives there as no reply and no
// error.
void ZVInteractHTTPUtil::getQRCode(Completion completeBlock) {
    std::string card = core::settings::text(kTestCardSetting, "");
    std::string captcha = core::settings::text(kTestCaptchaSetting, "");
    if (card.empty() || captcha.empty()) {
        if (completeBlock) completeBlock(std::nullopt, badReply());
        return;
    }
    Signed s = sign();
    doHTTPPostRequestWithUrl(baseUrl(kInteractBaseUrlSetting) + "/login?" + s.query,
                             Json{{"action", "match"}, {"cardno", card}, {"captcha", captcha}},
                             std::move(completeBlock));
}

// ---- media upload ------------------------------------------------------------------

namespace {

std::string sha1HexOf(std::string_view bytes) { return core::text::hex(ZVDigest::sha1(bytes)); }

// Copies src to dest in 1 MiB pieces, returning the SHA-1 of what was copied.
std::optional<std::string> copyWithDigest(const std::string& src, const std::string& dest) {
    std::ifstream in(src, std::ios::binary);
    // The copy is written beside the destination and renamed only when complete, so a failed copy
    // doesn't leave half a file under the final name.
    std::string temp = dest + ".part";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!in || !out) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1) return std::nullopt;
    std::string buf(1 << 20, '\0');
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // The last read is usually short and sets the fail bit, yet gcount still tells how many
        // bytes came. A file of 2.5 MiB is read as 1, 1 and 0.5 MiB, while one of exactly 2 MiB
        // ends on a third read of 0 bytes.
        std::streamsize n = in.gcount();
        if (n <= 0) break;
        out.write(buf.data(), n);
        EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
    }
    // Closing flushes the buffer, so a write error such as a full disk may show only now. The
    // stream is therefore tested after the close.
    out.close();
    // bad() is tested rather than fail(), because reaching the end of the file sets the fail bit
    // in a normal copy.
    if (in.bad() || !out) {
        std::filesystem::remove(temp);
        return std::nullopt;
    }
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx.get(), d, &len);
    std::error_code ec;
    std::filesystem::rename(temp, dest, ec);
    if (ec) return std::nullopt;
    return core::text::hex(std::string_view(reinterpret_cast<const char*>(d), len));
}

// A name that stays inside the upload folder whatever the asset is called.
std::string localName(const std::string& name) {
    // Slashes and other unlisted characters become underscores, then leading dots are cut: "../a
    // b.mov" turns into ".._a_b.mov" and then "_a_b.mov". A name with nothing left becomes
    // "media".
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    while (!out.empty() && out.front() == '.') out.erase(out.begin());
    return out.empty() ? std::string("media") : out;
}

bool isTrueText(const Json& entry, const char* key) {
    const Json* v = core::json::find(entry, key);
    // Only the string "true" counts. A JSON boolean true gives false here, and the part would be
    // sent.
    return v && v->is_string() && v->get<std::string>() == "true";
}

}  // namespace

void ZVInteractHTTPUtil::doAFHTTPPostRequestWithUrl(const std::string& url, const Json& parameter,
                                                    Completion complete) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [k, v] : parameter.items()) {
        if (v.is_array()) {
            // Arrays of objects are flattened into indexed form names: {"media": [{"id": "a"}]}
            // becomes the field media[0][id] with the value a.
            for (size_t i = 0; i < v.size(); ++i)
                for (const auto& [ik, iv] : v[i].items())
                    fields.emplace_back(k + "[" + std::to_string(i) + "][" + ik + "]", core::json::stringValue(iv));
        } else {
            fields.emplace_back(k, core::json::stringValue(v));
        }
    }
    net::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.timeoutSeconds = kTimeout;
    req.maxBodyBytes = relayReplyLimit();
    req.body = net::HttpClient::formBody(fields);
    req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    // Only the part before the question mark is logged, which keeps the signature out of the log.
    core::log::info("POST请求地址: " + url.substr(0, url.find('?')));
    core::dispatch::global().async([req = std::move(req), complete = std::move(complete)] {
        net::HttpResponse res = net::HttpClient::perform(req);
        auto reply = res.error ? std::nullopt : core::json::parse(res.body);
        core::ErrorPtr error = res.error;
        // Unlike doHTTPPostRequestWithUrl, a body that doesn't parse becomes an error here, so the
        // completion gets a reply or an error.
        if (!error && !reply) error = badReply();
        core::dispatch::main().async([reply, error, complete] {
            if (error) core::log::info("POST请求错误原因: " + error->localizedDescription);
            if (complete) complete(reply, error);
        });
    });
}

void ZVInteractHTTPUtil::uploadFile(const sdk::PhotoAsset& asset, const std::string& caNumber,
                                    ProgressBlock progressBlock, UploadCompletion completeBlock) {
    // Every outcome that goes through finish reaches the completion on the main queue. Status 0
    // means that the upload request itself was not made.
    auto finish = [completeBlock](int status, std::optional<Json> reply, core::ErrorPtr error) {
        core::dispatch::main().async([=] {
            if (error) core::log::info("Error:" + error->localizedDescription);
            if (completeBlock) completeBlock(status, reply, error);
        });
    };
    // Runs in stages: copy and hash the asset, ask the server which parts it holds, then upload
    // the others. File work and the upload stay on the global queue, while the question is started
    // from the main queue.
    core::dispatch::global().async([weak = weak_from_this(), asset, caNumber, progressBlock, finish] {
        const std::string name = asset.fileName;
        const std::string base = std::filesystem::path(name).stem().string();
        const std::string folder = core::files::tmp() + "/uploadVideo";
        std::error_code ec;
        std::filesystem::create_directory(folder, ec);
        if (ec) core::log::info("create dir:" + folder + " failed : " + ec.message());
        const std::string safe = localName(name);
        const std::string safeBase = localName(base);
        const std::string mediaPath = folder + "/" + safe;
        // Copied on every upload: a file left under this name may be another
        // asset's, and its digest is what the server is told.
        auto hash = copyWithDigest(asset.filePath, mediaPath);
        if (!hash) {
            core::log::info("copy local file:" + safe + " failed");
            std::filesystem::remove(mediaPath, ec);
            finish(0, std::nullopt,
                   std::make_shared<core::Error>(core::kURLErrorDomain, core::urlerror::CannotWriteToFile,
                                                 "the asset could not be exported"));
            return;
        }
        std::string thumbPng, thumbHash;
        if (auto full = sdk::PhotoLibrary::fullScreenImage(asset))
            core::files::writeFileAtomic(folder + "/" + safeBase + "_fullScreen.png", full->pngData());
        if (auto thumb = sdk::PhotoLibrary::thumbnail(asset)) {
            thumbPng = thumb->pngData();
            core::files::writeFileAtomic(folder + "/" + safeBase + "_thumb.png", thumbPng);
            // The hash is taken from the same PNG bytes that are uploaded as the thumb part.
            // Without a thumbnail both stay empty and no thumb part is sent.
            thumbHash = sha1HexOf(thumbPng);
        }
        // The server's answer is matched to this asset by the id, the file name without its
        // extension: "IMG_1.MOV" gives "IMG_1".
        const std::string id = base.empty() ? std::string("1") : base;
        Signed s = sign();
        const std::string fileBase = baseUrl(kFileBaseUrlSetting);
        Json find = {{"media", Json::array({Json{{"id", id}, {"hash", *hash}, {"thumb", thumbHash}}})}};
        core::dispatch::main().async(core::bindWeak(weak, [=](ZVInteractHTTPUtil& util) {
            util.doAFHTTPPostRequestWithUrl(
                fileBase + "/media/find?" + s.query, find, [=](const std::optional<Json>& reply, core::ErrorPtr error) {
                    if (error || !isUsableReply(reply)) {
                        finish(0, reply, error ? error : badReply());
                        return;
                    }
                    // Both stay false if the answer isn't a success or lists no media, so then
                    // neither file is sent.
                    bool sendMedia = false, sendThumb = false;
                    const Json* list = core::json::find(*reply, "media");
                    if (resultOf(*reply) == "success" && list && list->is_array() && !list->empty()) {
                        for (const Json& e : *list) {
                            // An entry that is no object says nothing of what the server holds.
                            bool complete = e.is_object() && core::json::isPresentText(e.value("id", Json())) &&
                                            core::json::isPresentText(e.value("hash", Json())) &&
                                            core::json::isPresentText(e.value("thumb", Json()));
                            // An incomplete entry asks for both parts. The loop goes on, so a
                            // later complete entry with this id overrides that choice.
                            if (!complete) {
                                sendMedia = sendThumb = true;
                            } else if (e["id"] == id) {
                                // The flags are the reverse of the answer: hash "true" with thumb
                                // "false" sends only the thumbnail.
                                sendMedia = !isTrueText(e, "hash");
                                sendThumb = !isTrueText(e, "thumb");
                            }
                        }
                    }
                    // Reading the file and sending it both block, and this callback runs on the
                    // main queue, so the work moves back to the global one.
                    core::dispatch::global().async([=] {
                        std::string mime = asset.type == sdk::PhotoAssetType::Photo ? "image/png" : "video/quicktime";
                        std::vector<net::MultipartPart> parts;
                        if (sendMedia) {
                            auto bytes = core::files::readFile(mediaPath);
                            if (bytes) parts.push_back({"media", *bytes, name, mime});
                            else core::log::info("formData media failed:" + safe);
                        }
                        if (sendThumb && !thumbPng.empty())
                            parts.push_back({"thumb", thumbPng, safeBase + "_thumb.png", "image/png"});
                        // The upload request goes out even when the server holds both parts, since
                        // its query ties hash, thumb and card number together. This placeholder
                        // gives the multipart body a part in that case.
                        if (parts.empty()) parts.push_back({"NULL", "nil data", "NULL", "text/html"});
                        net::HttpRequest req;
                        req.method = "POST";
                        req.url = fileBase + "/media/upload?" + s.query + "&hash=" + escaped(*hash) +
                                  "&thumb=" + escaped(thumbHash) + "&cardno=" + escaped(caNumber);
                        req.timeoutSeconds = 0;
                        req.maxBodyBytes = relayReplyLimit();
                        net::HttpClient::setMultipartBody(req, parts);
                        // Taken after the multipart body is built, so the total includes the part
                        // headers and boundaries as well as the file bytes.
                        const long long total = static_cast<long long>(req.body.size());
                        net::HttpResponse res = net::HttpClient::perform(req);
                        // Progress is reported once, after the whole body has been sent, with all
                        // three values equal to the total. It is queued before finish queues the
                        // completion.
                        if (!res.error && progressBlock)
                            core::dispatch::main().async([=] { progressBlock(total, total, total); });
                        auto replyObject = core::json::parse(res.body);
                        core::ErrorPtr err = res.error;
                        // A reply with a failing status isn't a transport error, so it is turned
                        // into one here, with the HTTP status as its code. The parsed body still
                        // goes to the completion.
                        if (!err && !res.ok())
                            err = std::make_shared<core::Error>(kErrorDomain, res.status, "upload refused");
                        finish(res.status, replyObject, err);
                    });
                });
        }));
    });
}

void ZVInteractHTTPUtil::matchReplied(const std::string& cardNo, const std::string& boxName,
                                      const Completion& completeBlock, const std::optional<Json>& reply,
                                      core::ErrorPtr error) {
    if (error || !isUsableReply(reply)) {
        if (completeBlock) completeBlock(reply, error ? error : badReply());
        return;
    }
    if (resultOf(*reply) != "success") {
        cardRefused(cardNo, *reply, completeBlock);
        return;
    }
    auto box = std::make_shared<ZVHttpMatchedDevice>();
    box->cardNo = cardNo;
    box->key = core::json::stringValue(reply->value("key", Json()));
    box->boxName = boxName;
    bool known = false;
    for (const auto& d : interactDeviceList_) known = known || d->cardNo == cardNo;
    // A card matched again loses its old entry, and its new key goes to the front. The
    // server-matched notice is posted only when the list was empty, so neither a rematch nor a
    // second box posts it.
    if (known) std::erase_if(interactDeviceList_, [&](const ZVHttpMatchedDevicePtr& d) { return d->cardNo == cardNo; });
    else if (interactDeviceList_.empty()) post(kServerMatched, matchedInfo(cardNo));
    interactDeviceList_.insert(interactDeviceList_.begin(), box);
    // At most three boxes are kept. With C, B, A listed, matching D gives D, C, B, A, and A, the
    // oldest match, is unmatched and dropped.
    while (interactDeviceList_.size() > 3) {
        // A copy, not a reference: pop_back may free the entry, and the card number is still
        // needed for the Keychain after that.
        std::string old = interactDeviceList_.back()->cardNo;
        // Unmatched with the key still in the list, then dropped.
        unmatchWithCardNo(old, nullptr);
        interactDeviceList_.pop_back();
        core::Keychain::shared().remove(kKeychainService, old);
    }
    setDefaultDevice(cardNo);
    // Runs after the trimming, so that a dropped card's key isn't written back to the Keychain.
    saveList();
    post("HttpMatchedDevice", {{"caNumber", cardNo}});
    if (completeBlock) completeBlock(reply, nullptr);
}

void ZVInteractHTTPUtil::unmatchReplied(const std::string& cardNo, const Completion& completeBlock,
                                        const std::optional<Json>& reply, core::ErrorPtr error) {
    if (error || !isUsableReply(reply)) {
        if (completeBlock) completeBlock(reply, error ? error : badReply());
        return;
    }
    if (resultOf(*reply) == "success") {
        bool listed = false;
        for (const auto& d : interactDeviceList_) listed = listed || d->cardNo == cardNo;
        // forgetCard posts the unmatched notice itself, so the other branch posts it only for a
        // card no longer listed, such as one matchReplied dropped to make room. Either way it is
        // posted once.
        if (listed) forgetCard(cardNo);
        else post("HttpUnmatchedDevice", {{"caNumber", cardNo}});
        if (interactDeviceList_.empty()) post(kServerMatched, {{"result", std::string("NO")}});
        if (completeBlock) completeBlock(reply, nullptr);
        return;
    }
    // A refused unmatch keeps the box unless the errcode is one of those for which cardRefused
    // forgets the card.
    cardRefused(cardNo, *reply, completeBlock);
}

void ZVInteractHTTPUtil::commandReplied(const std::string& cardNo, const std::string& sentTag,
                                        const Completion& completeBlock, const std::optional<Json>& reply,
                                        core::ErrorPtr error) {
    if (error) {
        if (completeBlock) completeBlock(reply, error);
        return;
    }
    if (!isUsableReply(reply)) {
        core::log::info("response is dict nil");
        if (completeBlock) completeBlock(reply, badReply());
        return;
    }
    std::string result = resultOf(*reply);
    if (result == "success") {
        const Json* m = core::json::find(*reply, "message");
        if (m && m->is_string() && !m->get<std::string>().empty()) {
            auto packet = ZVBase64::decodeBase64StringToData(m->get<std::string>());
            // Only the box's answer to this very packet is taken.
            if (packet && packet->size() >= 6 && packet->substr(2, 4) == sentTag) {
                // The handler parses the packet and reports its type. A screen push is announced
                // only when the box itself answered, not merely because the relay accepted the
                // command.
                dataHandler_->receiveDataParser(*packet, [](bool ok, uint8_t type, const std::optional<Json>&) {
                    if (ok && type == RESPONSE_COMMAND_KEY) core::log::info("按键响应成功");
                    if (ok && type == RESPONSE_COMMAND_PUSH_SCREEN)
                        post("noti_push_screen_resp", {{"result", std::string("YES")}});
                });
            } else if (packet) {
                core::log::info("relay answer does not answer the packet sent, ignored");
            }
        }
        // The relay's success completes the command even if the box's answer is absent, doesn't
        // decode or carries another tag.
        if (completeBlock) completeBlock(reply, nullptr);
        return;
    }
    // A reply without any result is malformed and is reported as such. One whose result is present
    // but not "success", or not a string, counts as a refusal and may cost the card its pairing.
    if (!core::json::find(*reply, "result")) {
        if (completeBlock) completeBlock(reply, badReply());
        return;
    }
    cardRefused(cardNo, *reply, completeBlock);
}
