/*
 * Runs a scripted HTTP peer on loopback whose list and notice answers can be changed while it is
 * up. start() registers handlers for the list and notice paths, serveCreative() adds one per file,
 * and the answerSlot() and answerNotices() calls only swap data which those handlers look up on
 * each request. Callers and handlers meet in Impl, whose mutex guards the slots, the notices and
 * the record. The address builders and installIntoConfig() read the server's port, so they belong
 * after a successful start().
 */
#include "testing/FakeAdServer.h"

#include <map>

#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/Text.h"

namespace zvtest {

std::vector<std::pair<std::string, std::string>> decodeQuery(const std::string& raw) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (raw.empty()) return pairs;
    size_t start = 0;
    // The bound is inclusive so that an empty last part still counts: "a=1&" gives ("a", "1") and
    // then ("", "").
    while (start <= raw.size()) {
        size_t end = raw.find('&', start);
        if (end == std::string::npos) end = raw.size();
        const std::string part = raw.substr(start, end - start);
        // Only the first '=' splits, so "a=b=c" gives ("a", "b=c"). Unescaping comes after both
        // splits, which keeps an escaped '&' or '=' inside its key or value.
        const size_t eq = part.find('=');
        if (eq == std::string::npos) pairs.emplace_back(core::text::percentUnescape(part), "");
        else
            pairs.emplace_back(core::text::percentUnescape(part.substr(0, eq)),
                               core::text::percentUnescape(part.substr(eq + 1)));
        start = end + 1;
    }
    return pairs;
}

std::string FakeAdServer::Request::value(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return v;
    return "";
}

// Tells a missing key from one sent with an empty value; value() returns "" for both.
bool FakeAdServer::Request::has(const std::string& key) const {
    for (const auto& [k, v] : pairs)
        if (k == key) return true;
    return false;
}

struct FakeAdServer::Impl {
    FakePortal http;
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Answer> slots;
    Answer notices = Answer::http(200, "[]", "application/json");
    std::vector<Request> record;
};

FakeAdServer::FakeAdServer() : impl_(std::make_unique<Impl>()) {}
// The handlers hold a raw pointer to Impl, so the server is stopped before impl_ is destroyed.
FakeAdServer::~FakeAdServer() { stop(); }

bool FakeAdServer::start() {
    if (!impl_->http.start()) return false;
    Impl* impl = impl_.get();
    // Takes the mutex and lets it go on return, so a handler must call this before taking its own
    // lock; std::mutex may not be locked twice by one thread.
    auto recordOf = [impl](const RecordedRequest& r) {
        Request request{r.path, r.query, decodeQuery(r.query)};
        std::lock_guard lock(impl->mutex);
        impl->record.push_back(request);
        return request;
    };
    impl_->http.serveHttp(kListPath, [impl, recordOf](const RecordedRequest& r) {
        Request request = recordOf(r);
        std::lock_guard lock(impl->mutex);
        // A missing parameter reads as "", so a request lacking both is looked up as ("", "").
        auto it = impl->slots.find({request.value("bizId"), request.value("hostOpptId")});
        if (it != impl->slots.end()) return it->second;
        return Answer::http(200, R"({"creativeType": 1, "adList": []})", "application/json");
    });
    impl_->http.serveHttp(kNoticePath, [impl, recordOf](const RecordedRequest& r) {
        recordOf(r);
        std::lock_guard lock(impl->mutex);
        return impl->notices;
    });
    return true;
}

void FakeAdServer::stop() { impl_->http.stop(); }

std::string FakeAdServer::advertBase() const {
    return "http://127.0.0.1:" + std::to_string(impl_->http.port()) + kListPath;
}
std::string FakeAdServer::creativeBase() const {
    return "http://127.0.0.1:" + std::to_string(impl_->http.port()) + kCreativePrefix;
}
std::string FakeAdServer::noticeBase() const {
    return "http://127.0.0.1:" + std::to_string(impl_->http.port()) + kNoticePath;
}

void FakeAdServer::installIntoConfig() const {
    auto& prefs = core::Preferences::shared();
    // Starts from the stored dictionary, so its other keys survive and just these three are
    // overwritten.
    core::Json config = prefs.dictionaryForKey("config").value_or(core::Json::object());
    config["207"] = advertBase();
    config["208"] = noticeBase();
    config["209"] = creativeBase();
    prefs.setDictionary("config", config);
}

void FakeAdServer::answerSlot(const std::string& bizId, const std::string& hostOpptId, core::Json reply) {
    answerSlot(bizId, hostOpptId, Answer::http(200, core::json::dump(reply), "application/json"));
}

// A second answer for the same pair replaces the first and applies from the next lookup.
void FakeAdServer::answerSlot(const std::string& bizId, const std::string& hostOpptId, Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->slots.insert_or_assign({bizId, hostOpptId}, std::move(answer));
}

void FakeAdServer::serveCreative(const std::string& path, Answer answer) {
    Impl* impl = impl_.get();
    const std::string full = std::string(kCreativePrefix) + "/" + path;
    // The answer is copied into the handler and so is fixed at registration, unlike slot and
    // notice answers.
    impl_->http.serveHttp(full, [impl, answer](const RecordedRequest& r) {
        std::lock_guard lock(impl->mutex);
        impl->record.push_back(Request{r.path, r.query, decodeQuery(r.query)});
        return answer;
    });
}

void FakeAdServer::answerNotices(core::Json reply) {
    answerNotices(Answer::http(200, core::json::dump(reply), "application/json"));
}

void FakeAdServer::answerNotices(Answer answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->notices = std::move(answer);
}

std::vector<FakeAdServer::Request> FakeAdServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->record;
}

std::vector<FakeAdServer::Request> FakeAdServer::requestsFor(const std::string& path) const {
    std::vector<Request> out;
    // Walks the copy made by requests(), so no lock is held here. Paths must match in full, such
    // as "/creative/a/b.png" for a creative.
    for (auto& r : requests())
        if (r.path == path) out.push_back(r);
    return out;
}

// Forgets the requests only; scripted answers stay in force.
void FakeAdServer::clearRecord() {
    std::lock_guard lock(impl_->mutex);
    impl_->record.clear();
}

void FakeAdServer::releaseHeld() { impl_->http.releaseHeld(); }
size_t FakeAdServer::heldCount() const { return impl_->http.heldCount(); }

}  // namespace zvtest
