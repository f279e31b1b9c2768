#pragma once
// The cloud relay's interaction server (and its file server, under /media) on
// loopback HTTP. It recomputes every
// request's signature with its own token, checks the hmacs of unmatch and
// message requests with the key it issued for the card, keeps the card → key
// table and answers messages with a scripted box packet (base64).
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Json.h"
#include "platform/net/HttpServer.h"

namespace httplib {
class Server;
}

namespace testing_peers {

class FakeRelay {
public:
    struct Request {
        std::string path;
        std::map<std::string, std::string> query;
        std::string body;
        core::Json json;  // the body parsed, null when it is no JSON
        std::optional<std::string> contentType;
        bool signatureValid = false;
        bool hmacValid = false;                   // unmatch and message only
        std::string packet;                       // a message's decoded packet
        std::map<std::string, std::string> form;  // a form-encoded body
    };

    explicit FakeRelay(std::string token);
    ~FakeRelay();

    bool start();
    void stop();
    std::string baseUrl() const;

    // ---- behaviour ----
    // The captcha each card accepts; a card not listed accepts none.
    void setCaptcha(const std::string& card, const std::string& captcha);
    // The next reply to any request is this refusal (one shot).
    void refuseNextWith(int errcode);
    // The box's answer packet carried back by message replies; none when empty.
    void setAnswerPacket(std::string packet);
    // Pretend a card was matched earlier.
    void setKey(const std::string& card, const std::string& key);
    // File server: the digests it already holds (media or thumbnail).
    bool holds(const std::string& digest) const;

    // ---- records ----
    std::vector<Request> requests() const;
    std::optional<std::string> keyFor(const std::string& card) const;

    static std::string sha1Hex(const std::string& text);
    static std::string base64(const std::string& bytes);
    static std::optional<std::string> unbase64(const std::string& text);

private:
    void handle(const net::ServerRequest& req, net::ServerResponse& res);

    std::string token_;
    // cpp-httplib itself: the file server's multipart parts must be seen.
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> listenDone_{false};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::map<std::string, std::string> captchas_;
    std::map<std::string, std::string> keys_;
    std::optional<int> refusal_;
    std::string answerPacket_;
    int issued_ = 0;
    std::set<std::string> held_;
};

}  // namespace testing_peers
