/*
 * Plays the card-payment gateway for tests on top of a FakePortal HTTP server. A request's raw
 * query is split, unescaped and decoded, then judged against a per-trade-code table for key order
 * and signature, and against the ids given out earlier for the same order. The verdicts are stored
 * with the request for the test to read; of these, a wrong signature alone changes the reply.
 * After that a scripted answer goes out if one is queued, otherwise a default success. Requests
 * are handled on the server's threads, so scripts, records and ids share one mutex with the test's
 * thread.
 */
#include "testing/FakeCardGateway.h"

#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <deque>
#include <map>
#include <mutex>

#include "platform/core/JsonUtil.h"
#include "platform/core/Settings.h"

namespace zvtest {

namespace {

// Strict conversion of a whole string: an invalid or cut-off sequence gives nullopt, while empty
// input gives an empty string. The buffer of four bytes per input byte plus 16 is sized up front
// because iconv is called just once, with no retry for a full buffer.
std::optional<std::string> convert(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
    // iconv lowers outLeft by what it wrote. For a three-byte UTF-8 character that becomes two
    // GB18030 bytes, the buffer is 28, outLeft ends at 26 and the result is cut to 2.
    out.resize(out.size() - outLeft);
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// %XX to bytes; a stray '%' or a byte that must have been escaped fails.
std::optional<std::string> unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, so that bytes above 0x7F compare as large values and not as negative ones.
        const unsigned char c = s[i];
        if (c == '%') {
            // Two digits must follow: "%41" passes with 2 < 3, "%4" fails with 2 >= 2.
            if (i + 2 >= s.size()) return std::nullopt;
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own step moves past the '%'.
            i += 2;
        } else if (c > 0x7F || c <= 0x20 || c == '+' || c == '#' || c == '&' || c == '=' || c == '?') {
            return std::nullopt;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// What a trade code demands of its query: keys is the full list in sending order, signedKeys the
// order in which values are joined for the signature. The two differ, so a new key has to be
// considered for both.
struct Order {
    std::vector<const char*> keys;  // "*" marks the credit-card pair
    std::vector<const char*> signedKeys;
};

// Position matters throughout, including where "*" stands: after bankCardType in IFY0001, at the
// very end in IFY0002. No signed list holds tradeCode, encode or mersignature, so changing those
// leaves the expected signature as it was. IFZ1000 lists productNumber twice and therefore expects
// it twice in the query.
const std::map<std::string, Order>& orders() {
    static const std::map<std::string, Order> table = {
        {"IFY0001",
         {{"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "idType", "idNumber", "name",
           "mobilePhone", "bankCode", "bankAccount", "bankCardType", "*", "userIdIdentity", "encode"},
          {"requestId", "requestOrderId", "tradeProcess", "idType", "idNumber", "name", "mobilePhone", "bankCode",
           "bankAccount", "bankCardType", "*", "userIdIdentity"}}},
        {"IFZ0001",
         {{"tradeCode",    "requestId",    "requestOrderId",
           "tradeProcess", "mersignature", "bankCode",
           "bankAccount",  "bankCardType", "*",
           "idType",       "idNumber",     "name",
           "mobilePhone",  "isNeedBind",   "userIdIdentity",
           "passThrough",  "tradeId",      "randomValidateId",
           "randomCode",   "encode"},
          {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bankAccount", "bankCardType", "*", "idType",
           "idNumber", "name", "mobilePhone", "userIdIdentity", "passThrough", "tradeId"}}},
        {"IFY0002",
         {{"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bindId",
           "userIdIdentity", "encode", "*"},
          {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bindId", "userIdIdentity", "*"}}},
        {"IFZ0002",
         {{"tradeCode", "requestId", "requestOrderId", "tradeProcess", "mersignature", "bankCode", "bindId",
           "userIdIdentity", "passThrough", "tradeId", "randomValidateId", "randomCode", "encode", "*"},
          {"requestId", "requestOrderId", "tradeProcess", "bankCode", "bindId", "userIdIdentity", "passThrough",
           "tradeId", "*"}}},
        {"IFZ1000",
         {{"tradeCode", "requestId", "tradeProcess", "mersignature", "totalBizType", "totalPrice", "passThrough",
           "goodsDesc", "userIdIdentity", "rePayTimeOut", "encode", "productId", "productName", "fund", "merAcct",
           "bizType", "productNumber", "productNumber"},
          {"requestId", "tradeProcess", "totalBizType", "totalPrice", "userIdIdentity", "passThrough"}}},
    };
    return table;
}

// Replaces "*" by validDate and cvnCode for a credit card and by nothing otherwise: bankCardType,
// "*", userIdIdentity becomes four keys or two.
std::vector<std::string> expand(const std::vector<const char*>& keys, bool credit) {
    std::vector<std::string> out;
    for (const char* k : keys) {
        if (std::string(k) == "*") {
            if (credit) {
                out.emplace_back("validDate");
                out.emplace_back("cvnCode");
            }
        } else {
            out.emplace_back(k);
        }
    }
    return out;
}

}  // namespace

// The first field of that name wins. A missing key and an empty value both give "", so use has()
// to tell them apart.
std::string FakeCardGateway::Request::value(const std::string& key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return "";
}

bool FakeCardGateway::Request::has(const std::string& key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return true;
    return false;
}

// Text that is not valid UTF-8 becomes an empty string here, whereas fromGB18030 reports failure
// as nullopt.
std::string FakeCardGateway::toGB18030(const std::string& utf8) {
    return convert("GB18030", "UTF-8", utf8).value_or("");
}

std::optional<std::string> FakeCardGateway::fromGB18030(const std::string& bytes) {
    return convert("UTF-8", "GB18030", bytes);
}

// MD5 yields 16 bytes, so the result is 32 lowercase hex digits; a byte 0xA7 becomes "a7". The
// comparison with mersignature is exact, so an uppercase signature does not match.
std::string FakeCardGateway::hmacMd5Hex(const std::string& key, const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0x0F];
    }
    return out;
}

Answer FakeCardGateway::reply(const core::Json& json) { return bytes(toGB18030(json.dump())); }
Answer FakeCardGateway::text(const std::string& utf8) { return bytes(toGB18030(utf8)); }
Answer FakeCardGateway::bytes(std::string raw) {
    return Answer::http(200, std::move(raw), "application/json; charset=GB18030");
}

// The mutex guards scripted, record, handedOut and serial. The key and merchant are set in the
// constructor, before the server runs, and are read without it.
struct FakeCardGateway::Impl {
    std::string key;
    std::string merchant;
    FakePortal http;
    mutable std::mutex mutex;
    std::map<std::string, std::deque<Answer>> scripted;
    std::vector<Request> record;
    // Per order: the ids the last successful SMS reply handed out.
    std::map<std::string, std::pair<std::string, std::string>> handedOut;
    int serial = 0;

    // Runs on a server thread for a request to kPath. Parsing and the signature work touch nothing
    // shared but the fixed key and merchant, so the lock is taken after them.
    Answer handle(const RecordedRequest& r) {
        Request request;
        request.rawQuery = r.query;
        size_t start = 0;
        // The <= lets a trailing '&' count as an empty last part: "a=1&" has size 4, start reaches
        // 4, and the empty part marks the request as not decoded. An empty query yields no fields
        // at all.
        while (start <= r.query.size() && !r.query.empty()) {
            size_t end = r.query.find('&', start);
            if (end == std::string::npos) end = r.query.size();
            const std::string part = r.query.substr(start, end - start);
            const size_t eq = part.find('=');
            // The first '=' splits the part. A further bare '=' lands in the value, where unescape
            // rejects it.
            auto k = unescape(part.substr(0, eq));
            auto vBytes = eq == std::string::npos ? std::optional<std::string>("") : unescape(part.substr(eq + 1));
            auto v = vBytes ? fromGB18030(*vBytes) : std::nullopt;
            if (!k || !v || eq == std::string::npos) request.decoded = false;
            // A part that fails to decode is still kept, with its raw text as key or an empty
            // value, so the test can see what was sent.
            request.fields.emplace_back(k.value_or(part), v.value_or(""));
            start = end + 1;
        }
        const std::string code = request.tradeCode();
        // A bound card's requests carry no card type: its expiry tells.
        const bool credit =
            request.has("bankCardType") ? request.value("bankCardType") == "1" : request.has("validDate");
        // An unknown trade code leaves signatureOk and keyOrderOk false and is therefore refused
        // below.
        auto order = orders().find(code);
        if (order != orders().end()) {
            const auto keys = expand(order->second.keys, credit);
            std::vector<std::string> sent;
            for (const auto& [k, v] : request.fields) sent.push_back(k);
            // The test payment names the gateway's own test merchant and is
            // signed with the test key.
            const bool testPayment = code == "IFZ1000";
            // Whole lists are compared, so a missing, extra, repeated or swapped key fails.
            request.keyOrderOk = sent == keys && request.value("encode") == "GBK" &&
                                 (testPayment || request.value("tradeProcess") == merchant);
            // Values are joined with no separator and in their decoded UTF-8 form, not as the
            // GB18030 bytes on the wire. An absent key adds nothing.
            std::string signedText;
            for (const auto& k : expand(order->second.signedKeys, credit)) signedText += request.value(k);
            request.signatureOk =
                hmacMd5Hex(testPayment ? kTestRequestKey : key, signedText) == request.value("mersignature");
        }
        const std::string orderId = request.value("requestId");
        const bool payment = code.rfind("IFZ", 0) == 0;
        std::lock_guard lock(mutex);
        // IFZ1000 has no requestOrderId in its key list, so the comparison is waived for it.
        request.idsOk = code == "IFZ1000" || orderId == request.value("requestOrderId");
        if (payment && code != "IFZ1000") {
            // A payment must repeat the tradeId and randomValidateId of its own order; with no
            // earlier default SMS reply for that order, idsOk is false.
            auto it = handedOut.find(orderId);
            request.idsOk = request.idsOk && it != handedOut.end() && it->second.first == request.value("tradeId") &&
                            it->second.second == request.value("randomValidateId");
        }
        // Stored before the signature check, so refused requests show up in requests() too.
        record.push_back(request);
        // Returning here leaves the script queue alone: a badly signed request does not use up a
        // scripted answer.
        if (!request.signatureOk) return reply(core::Json{{"result", "310040001"}});
        auto s = scripted.find(code);
        if (s != scripted.end() && !s->second.empty()) {
            Answer answer = s->second.front();
            s->second.pop_front();
            return answer;
        }
        // One counter serves both kinds of reply: an SMS request followed by its payment gives T1
        // and V1, then P2. Scripted answers return earlier and do not advance it.
        ++serial;
        if (!payment) {
            const std::string tradeId = "T" + std::to_string(serial);
            const std::string validateId = "V" + std::to_string(serial);
            // A repeated SMS request for the same order replaces the ids, so a payment with the
            // earlier ones no longer matches.
            handedOut[orderId] = {tradeId, validateId};
            return reply(core::Json{{"result", "00000"}, {"tradeId", tradeId}, {"randomValidateId", validateId}});
        }
        return reply(core::Json{{"result", "00000"}, {"payId", "P" + std::to_string(serial)}, {"status", "2"}});
    }
};

FakeCardGateway::FakeCardGateway(std::string merchantKey, std::string merchantNumber)
    : impl_(std::make_unique<Impl>()) {
    impl_->key = std::move(merchantKey);
    impl_->merchant = std::move(merchantNumber);
}

// The server must stop before the members go. http is declared ahead of the mutex and the maps, so
// plain member destruction would remove those first while a request could still be using them.
FakeCardGateway::~FakeCardGateway() { stop(); }

// The route is added once the server is up. The lambda keeps a bare Impl pointer, which is valid
// because stop() joins the server thread before Impl is destroyed.
bool FakeCardGateway::start() {
    if (!impl_->http.start()) return false;
    Impl* impl = impl_.get();
    impl_->http.serveHttp(kPath, [impl](const RecordedRequest& r) { return impl->handle(r); });
    return true;
}

void FakeCardGateway::stop() { impl_->http.stop(); }

int FakeCardGateway::port() const { return impl_->http.port(); }

std::string FakeCardGateway::address() const { return "http://127.0.0.1:" + std::to_string(port()) + kPath; }

// Call after start(): the address contains the bound port, which is 0 until then. The client gets
// the same key and merchant that handle() checks against.
void FakeCardGateway::installSettings() const {
    core::settings::set("pay.gateway.address", address());
    core::settings::set("pay.gateway.merchantKey", impl_->key);
    core::settings::set("pay.gateway.tradeProcess", impl_->merchant);
    core::settings::set("pay.gateway.allowPlainHttp", true);
    core::settings::set("pay.gateway.testKey", std::string(kTestRequestKey));
}

void FakeCardGateway::script(const std::string& tradeCode, Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripted[tradeCode].push_back(std::move(answer));
}

std::vector<FakeCardGateway::Request> FakeCardGateway::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->record;
}

// Filters the copy that requests() returns. That call takes the mutex, which is not recursive, so
// it must not be held here.
std::vector<FakeCardGateway::Request> FakeCardGateway::requestsOf(const std::string& tradeCode) const {
    std::vector<Request> out;
    for (auto& r : requests())
        if (r.tradeCode() == tradeCode) out.push_back(r);
    return out;
}

// Ends the wait of requests scripted with Answer::hang(). They wait inside FakePortal after
// handle() has returned, so the gateway's mutex is free meanwhile.
void FakeCardGateway::releaseHeld() { impl_->http.releaseHeld(); }

}  // namespace zvtest
