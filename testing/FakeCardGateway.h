#pragma once
// The card-payment gateway as a real HTTP peer on loopback. It reads each
// query value from its %XX bytes with glibc's iconv (GB18030), recomputes the
// signature with OpenSSL's HMAC-MD5 under its own key, checks the key order
// of the trade code, requestId = requestOrderId and that a payment carries
// the ids it handed out for that order, and answers GB18030 JSON. A request
// with a wrong signature is answered result "310040001".
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Json.h"
#include "testing/FakePortal.h"

namespace zvtest {

class FakeCardGateway {
public:
    static constexpr const char* kTestKey = "0123456789abcdef0123456789ABCDEF";
    static constexpr const char* kTestMerchant = "800000001";
    static constexpr const char* kPath = "/gateway/pay";
    // The key of the gateway's test payment "IFZ1000".
    static constexpr const char* kTestRequestKey = "t8Key!42";

    struct Request {
        std::string rawQuery;
        std::vector<std::pair<std::string, std::string>> fields;  // decoded to UTF-8, in order
        bool decoded = true;                                      // every key and value was valid %XX-escaped GB18030
        bool signatureOk = false;
        bool keyOrderOk = false;
        bool idsOk = false;  // requestId = requestOrderId; a payment's ids are ours
        std::string value(const std::string& key) const;
        bool has(const std::string& key) const;
        std::string tradeCode() const { return value("tradeCode"); }
        bool accepted() const { return decoded && signatureOk && keyOrderOk && idsOk; }
    };

    explicit FakeCardGateway(std::string merchantKey = kTestKey, std::string merchantNumber = kTestMerchant);
    ~FakeCardGateway();
    bool start();
    void stop();

    std::string address() const;
    int port() const;
    // pay.gateway.address/.merchantKey/.tradeProcess/.testKey and allowPlainHttp.
    void installSettings() const;

    // The next request of that trade code gets this answer instead of the
    // default (answers queue up in order).
    void script(const std::string& tradeCode, Answer answer);
    // A JSON reply in GB18030.
    static Answer reply(const core::Json& json);
    // Any UTF-8 text sent as GB18030, or raw bytes as they are.
    static Answer text(const std::string& utf8);
    static Answer bytes(std::string raw);

    std::vector<Request> requests() const;
    std::vector<Request> requestsOf(const std::string& tradeCode) const;
    void releaseHeld();

    // Helpers of the peer's own, built on iconv and OpenSSL.
    static std::string toGB18030(const std::string& utf8);
    static std::optional<std::string> fromGB18030(const std::string& bytes);
    static std::string hmacMd5Hex(const std::string& key, const std::string& data);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zvtest
