/*
 * Runs a real HTTP server on loopback that stands in for the portal, its sns service and plain
 * HTTP routes. A request is turned into a RecordedRequest, stored, and then answered: a registered
 * path goes to its route, and any other must be a SOAP doRequest in the right namespace, whose
 * JSON "method" picks the answer. Answers are plain values that write() turns into a response at
 * the end. Tests set up and inspect the portal from their own thread while server threads serve,
 * so the shared state sits behind one mutex, with a condition variable for new requests and
 * released holds. Addresses depend on the bound port, so start() comes before anything that builds
 * one.
 */
#include "testing/FakePortal.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/core/FileLocations.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "portal/ZVNetworkHostUtil.h"
#include "portal/ZVSoapEnvelope.h"

#ifndef ZV_SOURCE_DIR_DEFAULT
// With no value from the build, sourcePath() falls back to the working directory.
#define ZV_SOURCE_DIR_DEFAULT "."
#endif

namespace zvtest {

namespace {

// The cast to unsigned char is required: std::tolower is undefined for negative values other than
// EOF.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Read from the settings at each use, so a changed namespace applies from the next request on.
std::string portalNamespace() { return core::settings::text("portal.soapNamespace", "urn:zvclient:portal"); }
std::string groupNamespace() { return core::settings::text("portal.snsSoapNamespace", "urn:zvclient:sns"); }

// The leading slash matches request paths; snsBase() skips it because address() already ends in
// one.
constexpr const char* kSnsPrefix = "/sns/";

}  // namespace

// ---- RecordedRequest ---------------------------------------------------------

bool RecordedRequest::hasField(const std::string& key) const { return core::json::find(request, key) != nullptr; }

std::string RecordedRequest::field(const std::string& key) const {
    return core::json::stringValue(core::json::find(request, key));
}

// nullopt means the request had no "parameters" key. Otherwise the result is a copy, independent
// of the record.
std::optional<core::Json> RecordedRequest::parameters() const {
    const core::Json* p = core::json::find(request, "parameters");
    if (!p) return std::nullopt;
    return *p;
}

// Header names compare without regard to case, and the first match wins.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return std::nullopt;
}

// ---- Answer ------------------------------------------------------------------

Answer Answer::reply(core::Json json) {
    Answer a;
    a.kind = Kind::Json;
    a.json = std::move(json);
    return a;
}

Answer Answer::ok(core::Json data) { return status("0", "", std::move(data)); }

// A null data leaves the "data" key out altogether instead of sending null. errorMessage is
// present even when empty, as in ok().
Answer Answer::status(core::Json status, std::string message, core::Json data) {
    core::Json j = core::Json::object();
    j["status"] = std::move(status);
    j["errorMessage"] = std::move(message);
    if (!data.is_null()) j["data"] = std::move(data);
    return reply(std::move(j));
}

// The file is read now, not when a request comes. An unreadable or malformed fixture becomes a
// SOAP fault naming the path, so the mistake surfaces in the client's reply.
Answer Answer::fromFile(const std::string& path) {
    auto text = core::files::readFile(path);
    auto json = text ? core::json::parse(*text) : std::nullopt;
    if (!json) return soapFault("fixture not readable: " + path);
    return reply(std::move(*json));
}

// The text goes into the SOAP return element without having to be JSON, which lets a test feed the
// client a malformed result.
Answer Answer::rawReturn(std::string text) {
    Answer a;
    a.kind = Kind::RawReturn;
    a.text = std::move(text);
    return a;
}

Answer Answer::soapFault(std::string faultString) {
    Answer a;
    a.kind = Kind::SoapFault;
    a.text = std::move(faultString);
    return a;
}

Answer Answer::http(int status, std::string body, std::string contentType) {
    Answer a;
    a.kind = Kind::Http;
    a.httpStatus = status;
    a.text = std::move(body);
    a.contentType = std::move(contentType);
    return a;
}

// The location is sent as given; redirectChain() passes absolute URLs.
Answer Answer::redirect(int status, std::string location) {
    Answer a = http(status);
    a.headers.emplace_back("Location", std::move(location));
    return a;
}

// Holds the request until releaseHeld(), stop() or a 60 second cap, and then answers with a fault.
Answer Answer::hang() {
    Answer a;
    a.kind = Kind::Hang;
    return a;
}

Answer Answer::closeConnection() {
    Answer a;
    a.kind = Kind::CloseConnection;
    return a;
}

// One "key=value" line per pair: a,1 and b,2 give "a=1", "b=2", each ended by a newline. Nothing
// is escaped.
Answer FakePortal::keyValueText(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string body;
    for (const auto& [k, v] : pairs) body += k + "=" + v + "\n";
    return Answer::http(200, body);
}

// ---- FakePortal --------------------------------------------------------------

struct FakePortal::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::map<std::string, Handler> scripts;
    std::map<std::string, std::deque<Answer>> once;
    std::map<std::string, Handler> httpRoutes;
    Answer defaultAnswer = Answer::ok();
    std::vector<RecordedRequest> record;
    // A counter and not a flag, so that a release ends the holds waiting at that moment while a
    // later hold waits for the next one.
    uint64_t releaseGeneration = 0;
    bool stopping = false;
    bool recording = true;
    size_t held = 0;

    void serve(const httplib::Request& req, httplib::Response& res);
    Answer answerFor(const RecordedRequest& r);
    void write(const Answer& answer, const RecordedRequest& r, httplib::Response& res);
};

FakePortal::FakePortal() : impl_(std::make_unique<Impl>()) {}

FakePortal::~FakePortal() { stop(); }

// One handler takes every path for the four methods registered here; serve() does the routing, so
// routes can be added while the server runs. Port 0 picks a free port. Returns false if binding
// fails or the loop is not running within ten seconds.
bool FakePortal::start(int port) {
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    impl->server.Get(".*", handler);
    impl->server.Post(".*", handler);
    impl->server.Put(".*", handler);
    impl->server.Delete(".*", handler);
    if (port == 0) {
        impl->port = impl->server.bind_to_any_port("127.0.0.1");
        if (impl->port <= 0) return false;
    } else {
        if (!impl->server.bind_to_port("127.0.0.1", port)) return false;
        impl->port = port;
    }
    // The socket already listens, so clients may connect before this thread runs.
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() is ignored until the loop is running, so wait for it to be.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!impl->server.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    return impl->server.is_running();
}

// Does nothing if the server never started or was already stopped, so the destructor can call it
// again.
void FakePortal::stop() {
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Set before the server is stopped: held requests occupy worker threads, and the join
        // would otherwise wait for them until their 60 second cap. The lock is dropped before the
        // join because those workers need it to finish.
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

int FakePortal::port() const { return impl_->port; }

std::string FakePortal::address() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }

std::string FakePortal::snsBase() const { return address() + (kSnsPrefix + 1); }

// Call after start(), since the addresses are fixed here. The lookup captures them by value and so
// does not refer to this object, but stop() does not remove it. Keys other than the two named fall
// through to the stored configuration.
void FakePortal::installAsPortal() {
    ZVNetworkHostUtil::setNetworkHost(address());
    std::string sns = snsBase();
    std::string push = address() + "push/";
    ZVNetworkHostUtil::setConfigurationLookup([sns, push](const std::string& key) -> std::optional<std::string> {
        if (key == "201") return sns;
        if (key == "pushService") return push;
        return ZVNetworkHostUtil::storedConfigurationEntry(key);
    });
}

// Replaces any earlier script for the method. The lock is taken inside handle(), so it must not be
// held here.
void FakePortal::answer(const std::string& method, Answer answer) {
    handle(method, [answer](const RecordedRequest&) { return answer; });
}

// These answers queue up and go out in order, ahead of the lasting script for the method.
void FakePortal::answerOnce(const std::string& method, Answer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->once[method].push_back(std::move(answer));
}

void FakePortal::handle(const std::string& method, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->scripts[method] = std::move(handler);
}

void FakePortal::setDefaultAnswer(Answer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->defaultAnswer = std::move(answer);
}

// The file name without its extension is the method: "getList.json" answers "getList". A folder
// that can't be opened gives 0 through ec. A fixture that can't be read is counted too, as it is
// installed as a fault.
size_t FakePortal::answerFromFolder(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json") continue;
        answer(entry.path().stem().string(), Answer::fromFile(entry.path().string()));
        ++n;
    }
    return n;
}

void FakePortal::serveHttp(const std::string& path, Answer answer) {
    serveHttp(path, [answer](const RecordedRequest&) { return answer; });
}

// Stored without any query: "/a.png?v=2" registers "/a.png", and a later call for the same path
// replaces the route.
void FakePortal::serveHttp(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Requests are matched by path; a query in the fixture's path is only
    // what the links to it carry.
    impl_->httpRoutes[path.substr(0, path.find('?'))] = std::move(handler);
}

// With paths /a, /b and /c, /a redirects to /b, /b to /c, and /c gives the final answer; a single
// path gets the final answer directly. The port is written into each Location, so the server has
// to be started first.
void FakePortal::redirectChain(const std::vector<std::string>& paths, Answer final, int status) {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i + 1 < paths.size())
            serveHttp(paths[i], Answer::redirect(status, "http://127.0.0.1:" + std::to_string(port()) + paths[i + 1]));
        else serveHttp(paths[i], final);
    }
}

// Returns a copy, so the caller can walk it while new requests keep arriving.
std::vector<RecordedRequest> FakePortal::requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->record;
}

std::vector<RecordedRequest> FakePortal::requestsFor(const std::string& method) const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests())
        if (r.method == method) out.push_back(r);
    return out;
}

// Searches from the newest back. An empty method matches any request, including those with no
// method of their own.
std::optional<RecordedRequest> FakePortal::lastRequest(const std::string& method) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (auto it = impl_->record.rbegin(); it != impl_->record.rend(); ++it)
        if (method.empty() || it->method == method) return *it;
    return std::nullopt;
}

size_t FakePortal::requestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->record.size();
}

// Counts what is in the record, so clearRecord() starts the count again and requests made with
// recording off don't count. Returns false on timeout.
bool FakePortal::waitForRequestCount(size_t n, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [&] { return impl_->record.size() >= n; });
}

void FakePortal::clearRecord() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->record.clear();
}

// With recording off, requests are still answered but leave no trace.
void FakePortal::setRecording(bool on) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->recording = on;
}

void FakePortal::releaseHeld() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ++impl_->releaseGeneration;
    }
    impl_->changed.notify_all();
}

// Lets a test make sure a request is really being held before it cancels or releases it.
size_t FakePortal::heldCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->held;
}

// Order of choice: a queued one-time answer, then the method's script, then the default.
Answer FakePortal::Impl::answerFor(const RecordedRequest& r) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto q = once.find(r.method);
        if (q != once.end() && !q->second.empty()) {
            Answer a = std::move(q->second.front());
            q->second.pop_front();
            return a;
        }
        auto s = scripts.find(r.method);
        if (s == scripts.end()) return defaultAnswer;
        // Copied so that it runs after the lock is dropped. A handler may then call the portal's
        // own methods, which take the same non-recursive mutex, without deadlock.
        handler = s->second;
    }
    return handler(r);
}

void FakePortal::Impl::serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest r;
    r.httpMethod = req.method;
    r.path = req.path;
    // Taken from the raw target, so %XX escapes stay as sent; FakeCardGateway decodes them itself.
    if (auto q = req.target.find('?'); q != std::string::npos) r.query = req.target.substr(q + 1);
    r.body = req.body;
    for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);

    // Stays empty when no path matches, and that emptiness is what selects the SOAP branch below.
    Handler route;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = httpRoutes.find(req.path);
        if (it != httpRoutes.end()) route = it->second;
    }

    Answer answer;
    if (route) {
        r.binding = req.path.rfind("/push/", 0) == 0 ? "push" : "http";
        // A body that is not JSON leaves request unset and the call goes on, so routes can serve
        // any content.
        if (auto j = core::json::parse(req.body)) r.request = std::move(*j);
        r.method = core::json::stringValue(core::json::find(r.request, "method"));
    } else {
        r.binding = req.path.rfind(kSnsPrefix, 0) == 0 ? "sns" : "portal";
        // The JSON request travels as text inside the envelope's arg0. If any layer fails to
        // parse, the fields stay empty and the checks below answer with a fault or the default.
        auto message = portal::soap::parse(req.body, "arg0");
        if (message) {
            r.soapOperation = message->operation;
            r.soapNamespace = message->operationNamespace;
            if (message->value)
                if (auto j = core::json::parse(*message->value)) r.request = std::move(*j);
            r.method = core::json::stringValue(core::json::find(r.request, "method"));
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the answer is worked out, so a test can see a request that is then held
        // or cut off.
        if (recording) record.push_back(r);
    }
    changed.notify_all();

    if (route) {
        answer = route(r);
    } else if (req.method != "POST" || r.soapOperation != "doRequest") {
        // What a SOAP stack says to anything that is not its operation.
        answer = Answer::soapFault("no such operation");
    } else {
        // The path decides which namespace is right: a portal envelope posted under /sns/ gets a
        // fault, not a scripted answer.
        const std::string expected = r.binding == "sns" ? groupNamespace() : portalNamespace();
        answer = r.soapNamespace == expected ? answerFor(r) : Answer::soapFault("unknown namespace");
    }
    write(answer, r, res);
}

// Turns the chosen answer into the HTTP response. SOAP replies use the namespace of the service
// the request came to.
void FakePortal::Impl::write(const Answer& answer, const RecordedRequest& r, httplib::Response& res) {
    const std::string ns = r.binding == "sns" ? groupNamespace() : portalNamespace();
    switch (answer.kind) {
    case Answer::Kind::Json:
        res.set_content(portal::soap::buildResponse("doRequest", ns, "return", core::json::dump(answer.json)),
                        "text/xml; charset=utf-8");
        break;
    case Answer::Kind::RawReturn:
        res.set_content(portal::soap::buildResponse("doRequest", ns, "return", answer.text), "text/xml; charset=utf-8");
        break;
    case Answer::Kind::SoapFault:
        res.status = 500;
        res.set_content(portal::soap::buildFault("soap:Server", answer.text), "text/xml; charset=utf-8");
        break;
    case Answer::Kind::Http:
        res.status = answer.httpStatus;
        for (const auto& [k, v] : answer.headers) res.set_header(k.c_str(), v);
        res.set_content(answer.text, answer.contentType.c_str());
        break;
    case Answer::Kind::Hang: {
        std::unique_lock<std::mutex> lock(mutex);
        // Read under the lock that releaseHeld() also takes. If it is 3 here, the wait ends once a
        // release makes it 4.
        const uint64_t generation = releaseGeneration;
        ++held;
        changed.notify_all();
        // A cap keeps a forgotten hold from outliving the test run.
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return stopping || releaseGeneration != generation; });
        // wait_for has taken the lock again by now, so held is changed under it whether the wait
        // ended by release, stop or timeout.
        --held;
        res.status = 500;
        res.set_content(portal::soap::buildFault("soap:Server", "released"), "text/xml; charset=utf-8");
        break;
    }
    case Answer::Kind::CloseConnection:
        // Promise a body, then give up on it: the client sees the link drop.
        res.set_content_provider(4096, "text/xml; charset=utf-8", [](size_t, size_t, httplib::DataSink& sink) {
            // Five of the 4096 announced bytes are sent; returning false makes the server abandon
            // the response.
            sink.write("<?xml", 5);
            return false;
        });
        break;
    }
}

// A non-empty ZV_SOURCE_DIR wins over the built-in default: with "/src", "data/a.json" becomes
// "/src/data/a.json".
std::string sourcePath(const std::string& relative) {
    const char* env = std::getenv("ZV_SOURCE_DIR");
    std::string root = env && *env ? env : ZV_SOURCE_DIR_DEFAULT;
    return root + "/" + relative;
}

}  // namespace zvtest
