#pragma once
// The advert server, its creative files and the notice service as one real
// HTTP peer on loopback. List requests are answered by their ("bizId",
// "hostOpptId") pair, creatives by path under the creative base, notices as
// scripted. Every request is recorded with its raw and decoded query.
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Json.h"
#include "testing/FakePortal.h"

namespace zvtest {

class FakeAdServer {
public:
    struct Request {
        std::string path;
        std::string rawQuery;
        std::vector<std::pair<std::string, std::string>> pairs;  // decoded, in order
        // The decoded value of the first pair with this key ("" when absent).
        std::string value(const std::string& key) const;
        bool has(const std::string& key) const;
    };

    FakeAdServer();
    ~FakeAdServer();
    bool start();
    void stop();

    // "207", "209" and "208" of the configuration.
    std::string advertBase() const;
    std::string creativeBase() const;
    std::string noticeBase() const;
    // Puts the three addresses into the stored configuration "config".
    void installIntoConfig() const;

    // A list reply for one slot; unknown slots answer an empty list.
    void answerSlot(const std::string& bizId, const std::string& hostOpptId, core::Json reply);
    // Any answer for one slot (404, 500, hang, a body that is no JSON, …).
    void answerSlot(const std::string& bizId, const std::string& hostOpptId, Answer answer);
    // A creative file under the creative base ("a/b.png").
    void serveCreative(const std::string& path, Answer answer);
    void answerNotices(core::Json reply);
    void answerNotices(Answer answer);

    std::vector<Request> requests() const;
    std::vector<Request> requestsFor(const std::string& path) const;
    void clearRecord();
    void releaseHeld();
    size_t heldCount() const;

    static constexpr const char* kListPath = "/adserver/list";
    static constexpr const char* kNoticePath = "/notice/list";
    static constexpr const char* kCreativePrefix = "/creative";

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "k=v&k=v" → decoded pairs in order ("+" stays "+").
std::vector<std::pair<std::string, std::string>> decodeQuery(const std::string& raw);

}  // namespace zvtest
