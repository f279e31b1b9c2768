#pragma once
// A real SOAP 1.1 portal on loopback for tests: it reads the envelope the
// client sends, answers each method from the test's script, and keeps a record
// of every request for assertions. It also serves the group-service binding,
// the push service's JSON endpoints and plain HTTP fixtures.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Json.h"

namespace zvtest {

// One request as the fake portal received it.
struct RecordedRequest {
    std::string binding;  // "portal", "sns", "push" or "http"
    std::string httpMethod;
    std::string path;
    std::string query;  // the raw query after "?", as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // SOAP requests: the operation element and its namespace.
    std::string soapOperation;
    std::string soapNamespace;
    // The JSON request ("arg0" for SOAP, the body for push); null when unreadable.
    core::Json request;
    std::string method;  // request["method"] as text, "" when absent

    bool hasField(const std::string& key) const;
    // A member of the request as text ("" when absent).
    std::string field(const std::string& key) const;
    // The "parameters" member, or nullopt when the request had none.
    std::optional<core::Json> parameters() const;
    std::optional<std::string> header(const std::string& name) const;
};

// How to answer one request.
struct Answer {
    enum class Kind { Json, RawReturn, SoapFault, Http, Hang, CloseConnection };
    Kind kind = Kind::Json;
    core::Json json;       // Json: the reply as given
    std::string text;      // RawReturn: the "return" text; SoapFault: the fault string; Http: the body
    int httpStatus = 200;  // Http
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;

    // The reply as given, written as the "return" string.
    static Answer reply(core::Json json);
    // {"status": "0", "errorMessage": "", "data": data}.
    static Answer ok(core::Json data = core::Json::object());
    // {"status": status, "errorMessage": message} plus "data" unless null.
    static Answer status(core::Json status, std::string message, core::Json data = nullptr);
    // The JSON file's content as the reply (an unreadable file gives a SOAP fault).
    static Answer fromFile(const std::string& path);
    // A "return" string that is whatever text is given (not JSON, say).
    static Answer rawReturn(std::string text);
    static Answer soapFault(std::string faultString = "Internal error");
    // A plain HTTP answer, not an envelope.
    static Answer http(int status, std::string body = {}, std::string contentType = "text/plain; charset=utf-8");
    static Answer redirect(int status, std::string location);
    // Holds the request without answering until releaseHeld() or stop():
    // longer than any client time-out.
    static Answer hang();
    // Sends the headers of a longer body and closes the connection midway.
    static Answer closeConnection();
};

class FakePortal {
public:
    using Handler = std::function<Answer(const RecordedRequest&)>;

    FakePortal();
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Binds 127.0.0.1 (port 0: any free one).
    bool start(int port = 0);
    void stop();
    int port() const;
    // "http://127.0.0.1:<port>/": what the client uses as the portal address.
    std::string address() const;
    // What configuration entry "201" holds for this server (the group service
    // lives under it at "services/SNS4Client").
    std::string snsBase() const;
    // Makes this server the client's portal: the address in use, and the
    // configuration entries "201" and "pushService" pointing here (other
    // entries still come from the stored configuration).
    void installAsPortal();

    // ---- scripting (portal and group service alike, by method) ----
    // Every request of `method` gets this answer (replacing earlier scripts).
    void answer(const std::string& method, Answer answer);
    // The next request of `method` gets this answer; queued answers go first.
    void answerOnce(const std::string& method, Answer answer);
    void handle(const std::string& method, Handler handler);
    // For methods without a script; Answer::ok() unless set.
    void setDefaultAnswer(Answer answer);
    // Reads "<method>.json" files of the folder as the scripts of those methods.
    size_t answerFromFolder(const std::string& folder);

    // ---- plain HTTP and push service ----
    // Any method on exactly this path, its query aside (the push service's JSON endpoints too:
    // their JSON body is recorded as the request).
    void serveHttp(const std::string& path, Answer answer);
    void serveHttp(const std::string& path, Handler handler);
    // paths[0] redirects to paths[1] … the last serves `final`.
    void redirectChain(const std::vector<std::string>& paths, Answer final, int status = 302);
    // A play-right style key=value body, one pair per line.
    static Answer keyValueText(const std::vector<std::pair<std::string, std::string>>& pairs);

    // ---- the record ----
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsFor(const std::string& method) const;
    std::optional<RecordedRequest> lastRequest(const std::string& method = {}) const;
    size_t requestCount() const;
    // Waits in real time until at least n requests have arrived.
    bool waitForRequestCount(size_t n, double timeoutSeconds = 10) const;
    void clearRecord();
    // A long-running server (the demo) keeps no record.
    void setRecording(bool on);
    // Lets every held (Answer::hang) request go, answered with a SOAP fault.
    void releaseHeld();
    // Requests being held right now.
    size_t heldCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A file under the source tree (ZV_SOURCE_DIR, set by CTest, or the build's own).
std::string sourcePath(const std::string& relative);

}  // namespace zvtest
