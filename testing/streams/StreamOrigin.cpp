/*
 * Runs an HTTP server on its own thread and sends every GET and POST through one handler, which
 * tries the possible answers in a fixed order: appendix check, redirect, replacement text,
 * generated playlist or looped segment, then a file from the folder. The tables that steer this
 * are changed by the test's thread and read by the server's threads, so one mutex guards them and
 * the handler takes what it needs in a single locked section. The body is sent after that section,
 * from copies. A fault either replaces the answer with a status or shapes how the body is
 * delivered, and a stalled body sleeps until the release counter moves.
 */
#include "testing/streams/StreamOrigin.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "platform/core/FileLocations.h"
#include "testing/streams/LoopedTs.h"

namespace zvtest {

namespace {

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Splits at '?' as well as '&', so an appendix added with a second '?' is still found: "a=1?t=A"
// gives "a=1" and "t=A". Empty pieces are dropped, and nothing is decoded.
std::vector<std::string> splitItems(const std::string& query) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : query) {
        if (c == '&' || c == '?') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// A number followed by other text still counts, as stoll stops at the first character it cannot
// use: "12abc" gives 12. Text without a leading number, or one too large for long long, throws and
// ends in the fallback.
long long number(const std::optional<std::string>& v, long long fallback) {
    if (!v || v->empty()) return fallback;
    try {
        return std::stoll(*v);
    } catch (...) {
        return fallback;
    }
}

std::string mediaPlaylist(int64_t sequence, double target, const std::vector<std::pair<double, std::string>>& segments,
                          const std::string& type, bool endList) {
    std::ostringstream o;
    o << "#EXTM3U\n#EXT-X-VERSION:3\n";
    // Rounds up to whole seconds, since no segment may be longer than the target: 1.2 becomes 2,
    // while 1.0 stays 1 because 0.999 is added and not 1.
    o << "#EXT-X-TARGETDURATION:" << static_cast<int>(target + 0.999) << "\n";
    o << "#EXT-X-MEDIA-SEQUENCE:" << sequence << "\n";
    if (!type.empty()) o << "#EXT-X-PLAYLIST-TYPE:" << type << "\n";
    char buf[32];
    for (const auto& [d, uri] : segments) {
        std::snprintf(buf, sizeof buf, "%.6f", d);
        o << "#EXTINF:" << buf << ",\n" << uri << "\n";
    }
    // A player takes a playlist without this tag as still growing and loads it again, so live
    // playlists must leave it out.
    if (endList) o << "#EXT-X-ENDLIST\n";
    return o.str();
}

}  // namespace

StreamOrigin::StreamOrigin(std::string folder, std::string host)
    : folder_(std::move(folder)), host_(std::move(host)), server_(std::make_unique<httplib::Server>()) {
    server_->set_keep_alive_max_count(1000);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    // Binding comes before the thread starts, so the port picked by the system is known to callers
    // as soon as the constructor returns.
    port_ = server_->bind_to_any_port(host_);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the accept loop runs would leave the loop running for ever.
    while (!server_->is_running()) std::this_thread::yield();
}

// The order matters: release() wakes the bodies held by a stall fault, so that their worker
// threads can finish, then the accept loop is stopped, and only then can the join return.
StreamOrigin::~StreamOrigin() {
    release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void StreamOrigin::setFault(const std::string& path, OriginFault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void StreamOrigin::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

void StreamOrigin::release() {
    {
        std::lock_guard lock(mutex_);
        // A counter rather than a flag, because each request remembers the value it arrived with.
        // A body that recorded 3 waits while the value is 3; this step makes it 4 and frees it,
        // while a request arriving afterwards records 4 and stalls anew.
        ++releases_;
    }
    cv_.notify_all();
}

void StreamOrigin::setText(const std::string& path, std::string text) {
    std::lock_guard lock(mutex_);
    texts_[path] = std::move(text);
    // A new path starts at 0, so its first text is version 1 and has the ETag "v1". Setting the
    // same text again still counts as a new version.
    ++versions_[path];
}

// Each body takes its own copy of the hook when it starts, so a change here does not reach bodies
// already being sent. An empty function removes the hook.
void StreamOrigin::onServed(std::function<bool(const std::string& path, size_t end)> hook) {
    std::lock_guard lock(mutex_);
    served_ = std::move(hook);
}

void StreamOrigin::setRedirect(const std::string& path, std::string location, int status, bool keepQuery) {
    std::lock_guard lock(mutex_);
    redirects_[path] = {std::move(location), status, keepQuery};
}

// Returns a copy, so the caller can walk it while the server goes on logging.
std::vector<StreamOrigin::Request> StreamOrigin::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

// Counts requests that were refused, redirected or given a fault too, since the handler logs
// before it decides. The path is compared without its query.
size_t StreamOrigin::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(seen_.begin(), seen_.end(), [&](const Request& r) { return r.path == path; }));
}

void StreamOrigin::clearLog() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

void StreamOrigin::requireItems(std::vector<std::string> items) {
    std::lock_guard lock(mutex_);
    required_ = std::move(items);
}

// Adding a channel again replaces the whole entry: the window is back at segment 0 and the EVENT
// choice is lost.
void StreamOrigin::addLiveChannel(const std::string& channel, const std::string& source, size_t segmentCount,
                                  size_t window, double segmentSeconds) {
    std::lock_guard lock(mutex_);
    Live l;
    l.source = source;
    l.count = segmentCount;
    l.window = window;
    l.seconds = segmentSeconds;
    live_[channel] = std::move(l);
}

namespace {

// Uses the steady clock, so that setting the system time cannot move a looping channel's window.
// Only differences between two values mean anything.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool StreamOrigin::addLoopingLiveChannel(const std::string& channel, const std::string& source, size_t segmentCount,
                                         size_t window, double segmentSeconds, double dvrSeconds) {
    auto looped = std::make_shared<LoopedSegments>();
    // The source is loaded before the lock is taken, so requests in progress are not held up by
    // the disk work, and a failure leaves the channels as they were.
    if (!looped->load(folder_ + "/" + source, segmentCount, segmentSeconds)) return false;
    Live l;
    l.source = source;
    l.count = segmentCount;
    l.window = std::max<size_t>(1, window);
    l.seconds = segmentSeconds;
    l.looped = std::move(looped);
    l.startedAt = steadySeconds();
    // At least a full window must be on air from the start, or the window's first segment number
    // would fall below zero in unsigned arithmetic. With 10 seconds of DVR, segments of 4 seconds
    // and a window of 5, the DVR needs ceil(2.5) = 3, so 5 is used. segmentSeconds must be above
    // zero.
    l.onAirBefore = std::max(l.window, static_cast<size_t>(std::ceil(dvrSeconds / segmentSeconds)));
    std::lock_guard lock(mutex_);
    live_[channel] = std::move(l);
    return true;
}

bool StreamOrigin::addLoopingRecordings(const std::string& name, const std::string& source, size_t segmentCount,
                                        double segmentSeconds) {
    auto looped = std::make_shared<LoopedSegments>();
    if (!looped->load(folder_ + "/" + source, segmentCount, segmentSeconds)) return false;
    std::lock_guard lock(mutex_);
    loopedRecordings_[name] = std::move(looped);
    return true;
}

void StreamOrigin::advance(const std::string& channel, int segments) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(channel);
    if (it == live_.end()) return;
    auto& l = it->second;
    int64_t last = static_cast<int64_t>(l.count) - static_cast<int64_t>(l.window);
    // Keeps the whole window inside the source: with 10 segments and a window of 3 the sequence
    // stops at 7, and a negative step stops at 0. The inner max covers a window wider than the
    // source, where the upper bound would otherwise be below the lower one, which std::clamp does
    // not allow.
    l.sequence = std::clamp<int64_t>(l.sequence + segments, 0, std::max<int64_t>(0, last));
}

// Call this after the channel has been added, because both add methods store a fresh entry with
// the choice switched off.
void StreamOrigin::setDvrAsEvent(const std::string& channel, bool event) {
    std::lock_guard lock(mutex_);
    live_[channel].dvrEvent = event;
}

// Reports only the steps made by advance(); for a looping channel the share that comes from the
// clock is not included. An unknown channel gives 0.
int64_t StreamOrigin::liveSequence(const std::string& channel) const {
    std::lock_guard lock(mutex_);
    auto it = live_.find(channel);
    return it == live_.end() ? 0 : it->second.sequence;
}

void StreamOrigin::addRecording(const std::string& stamp, const std::string& source, size_t segmentCount,
                                double segmentSeconds) {
    std::lock_guard lock(mutex_);
    recordings_[stamp] = {source, segmentCount, segmentSeconds};
}

// Generated playlists, and the file behind a generated segment path. Called under the lock.
std::optional<std::string> StreamOrigin::generated(const httplib::Request& req, std::string& filePath) {
    // There are three outcomes: a returned string is the body itself; nullopt with filePath set
    // names the file to read; nullopt with filePath left empty makes the handler look for the
    // request path in the folder.
    const std::string& path = req.path;
    std::string query;
    for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + (v.empty() ? k : k + "=" + v);
    // /live/<ch>/...
    if (path.rfind("/live/", 0) == 0) {
        size_t slash = path.find('/', 6);
        if (slash == std::string::npos) return std::nullopt;
        // "/live/" is 6 characters long, so "/live/ch1/seg3.ts" has its next slash at 9 and gives
        // the channel "ch1" and the rest "seg3.ts".
        std::string ch = path.substr(6, slash - 6);
        auto it = live_.find(ch);
        if (it == live_.end()) return std::nullopt;
        const Live& l = it->second;
        std::string rest = path.substr(slash + 1);
        // A looping channel's window ends at the segment on air now.
        const size_t onAir = l.looped ? l.onAirBefore + static_cast<size_t>(l.sequence) +
                                            static_cast<size_t>((steadySeconds() - l.startedAt) / l.seconds)
                                      : 0;
        if (rest == "playlist.m3u8") {
            bool dvr = req.has_param("DVR") || req.has_param("dvr");
            size_t first = l.looped ? onAir - l.window : static_cast<size_t>(l.sequence);
            size_t end = l.looped ? onAir : std::min(l.count, first + l.window);
            std::string type;
            if (dvr) {
                long long w =
                    number(req.has_param("duration") ? std::optional<std::string>(req.get_param_value("duration"))
                                                     : std::nullopt,
                           static_cast<long long>(l.window * l.seconds));
                // Counts whole segments, rounded down but never below one: 10 seconds of 4-second
                // segments gives 2. With the end at 8 the list then starts at 6.
                size_t n = static_cast<size_t>(std::max(1.0, w / l.seconds));
                if (l.dvrEvent) {
                    // An EVENT playlist may only grow at its end, so the first segment has to stay
                    // in it whatever duration was asked for.
                    first = 0;
                    type = "EVENT";
                } else {
                    // A duration reaching back past the first segment starts at 0; the test also
                    // keeps the unsigned subtraction from wrapping.
                    first = end > n ? end - n : 0;
                }
            }
            std::vector<std::pair<double, std::string>> segs;
            for (size_t k = first; k < end; ++k) segs.emplace_back(l.seconds, "seg" + std::to_string(k) + ".ts");
            return mediaPlaylist(static_cast<int64_t>(first), l.seconds, segs, type, false);
        }
        if (rest.rfind("seg", 0) == 0 && endsWith(rest, ".ts")) {
            if (!l.looped) {
                filePath = folder_ + "/" + l.source + "/" + rest;
                return std::nullopt;
            }
            // Only what is on air, or was within the DVR window, can be fetched.
            const long long k = number(rest.substr(3, rest.size() - 6), -1);
            // The range tests on k come first because the subtraction is unsigned. With 20 on air,
            // 10 on air before the start and a window of 3, segments 7 to 19 are served; the extra
            // window leaves time to fetch what a slightly older playlist listed.
            if (k < 0 || static_cast<size_t>(k) >= onAir || onAir - static_cast<size_t>(k) > l.onAirBefore + l.window)
                return std::nullopt;
            return l.looped->segment(static_cast<uint64_t>(k));
        }
        return std::nullopt;
    }
    // /recordings/<source>/<seconds>/<stamp>.mp4/...
    if (path.rfind("/recordings/", 0) == 0) {
        std::vector<std::string> parts;
        // Starts after the 12 characters of "/recordings/". The "<=" lets a trailing slash yield
        // an empty last part, so such a path has one part too many and fails the count below.
        for (size_t at = 12; at <= path.size();) {
            size_t next = path.find('/', at);
            if (next == std::string::npos) next = path.size();
            parts.push_back(path.substr(at, next - at));
            at = next + 1;
        }
        if (parts.size() != 4 || !endsWith(parts[2], ".mp4")) return std::nullopt;
        auto it = loopedRecordings_.find(parts[0]);
        const long long length = number(parts[1], -1);
        // The length comes from the URL and decides how many segments are listed, so it is limited
        // to one day (86400 seconds).
        if (it == loopedRecordings_.end() || length <= 0 || length > 86400) return std::nullopt;
        const LoopedSegments& looped = *it->second;
        // A last piece shorter than a segment still gets a whole one: 10 seconds of 4-second
        // segments makes 3.
        const size_t count = static_cast<size_t>(std::ceil(static_cast<double>(length) / looped.segmentSeconds()));
        const std::string& rest = parts[3];
        if (rest == "playlist.m3u8") {
            const long long stepMs = static_cast<long long>(looped.segmentSeconds() * 1000);
            long long startMs = req.has_param("wowzaplaystart") ? number(req.get_param_value("wowzaplaystart"), 0) : 0;
            long long durMs =
                req.has_param("wowzaplayduration") ? number(req.get_param_value("wowzaplayduration"), -1) : -1;
            // Start and duration are both rounded down to whole segments. With 4-second segments,
            // a start of 5000 ms gives first = 1 and a duration of 9000 ms adds 2, so segments 1
            // and 2 are listed. Without a duration the list runs to the end.
            size_t first = std::min(count, static_cast<size_t>(std::max(0LL, startMs) / stepMs));
            size_t end = durMs >= 0 ? std::min(count, first + static_cast<size_t>(durMs / stepMs)) : count;
            std::vector<std::pair<double, std::string>> segs;
            for (size_t k = first; k < end; ++k)
                segs.emplace_back(looped.segmentSeconds(), "seg" + std::to_string(k) + ".ts");
            return mediaPlaylist(0, looped.segmentSeconds(), segs, "VOD", true);
        }
        if (rest.rfind("seg", 0) == 0 && endsWith(rest, ".ts")) {
            const long long k = number(rest.substr(3, rest.size() - 6), -1);
            // Checked against the whole recording, not a trimmed part: the trim is given on the
            // playlist request, and segments keep their full-recording numbers.
            if (k < 0 || static_cast<size_t>(k) >= count) return std::nullopt;
            return looped.segment(static_cast<uint64_t>(k));
        }
        return std::nullopt;
    }
    // /rec/<stamp>.mp4/...
    if (path.rfind("/rec/", 0) == 0) {
        size_t slash = path.find('/', 5);
        if (slash == std::string::npos) return std::nullopt;
        std::string name = path.substr(5, slash - 5);
        // Takes the four characters of ".mp4" off the name to get the key used by addRecording().
        std::string stamp = name.size() > 4 ? name.substr(0, name.size() - 4) : name;
        auto it = recordings_.find(stamp);
        if (it == recordings_.end()) return std::nullopt;
        const Recording& r = it->second;
        std::string rest = path.substr(slash + 1);
        if (rest == "playlist.m3u8") {
            long long startMs = req.has_param("wowzaplaystart") ? number(req.get_param_value("wowzaplaystart"), 0) : 0;
            long long durMs =
                req.has_param("wowzaplayduration") ? number(req.get_param_value("wowzaplayduration"), -1) : -1;
            size_t first = static_cast<size_t>(std::max(0LL, startMs) / static_cast<long long>(r.seconds * 1000));
            size_t end = r.count;
            if (durMs >= 0)
                end = std::min(r.count, first + static_cast<size_t>(durMs / static_cast<long long>(r.seconds * 1000)));
            std::vector<std::pair<double, std::string>> segs;
            // A start beyond the recording leaves first at or past end, so the loop adds nothing
            // and the playlist is empty but still complete.
            for (size_t k = first; k < end; ++k) segs.emplace_back(r.seconds, "seg" + std::to_string(k) + ".ts");
            return mediaPlaylist(0, r.seconds, segs, "VOD", true);
        }
        if (rest.rfind("seg", 0) == 0 && endsWith(rest, ".ts")) filePath = folder_ + "/" + r.source + "/" + rest;
        return std::nullopt;
    }
    return std::nullopt;
}

// May run on several server threads at once. The locked section must end before serveBody() is
// called, because that takes the same mutex, which is not recursive.
void StreamOrigin::handle(const httplib::Request& req, httplib::Response& res) {
    std::optional<OriginFault> fault;
    std::optional<std::string> body;
    std::string filePath;
    std::string query;
    std::string etag;
    uint64_t generation = 0;
    {
        // httplib decodes the query; the raw target keeps it as sent.
        size_t q = req.target.find('?');
        if (q != std::string::npos) query = req.target.substr(q + 1);
    }
    {
        std::lock_guard lock(mutex_);
        seen_.push_back({req.method, req.path, query, req.get_header_value("Range")});
        auto it = faults_.find(req.path);
        if (it != faults_.end() && it->second.times != 0) {
            fault = it->second;
            // The copy is taken before the count goes down, so times = 2 affects two requests and
            // the third finds 0. A request uses up one even when it is then refused or redirected
            // below.
            if (it->second.times > 0) --it->second.times;
        }
        if (!required_.empty()) {
            auto have = splitItems(query);
            for (const auto& need : required_) {
                // Whole items are compared as sent, so a required "t=A" is not met by "t=AB".
                if (std::find(have.begin(), have.end(), need) == have.end()) {
                    res.status = 403;
                    res.set_content("appendix missing", "text/plain");
                    return;
                }
            }
        }
        auto r = redirects_.find(req.path);
        if (r != redirects_.end()) {
            std::string location = r->second.location;
            if (r->second.keepQuery && !query.empty()) location += "?" + query;
            res.status = r->second.status;
            res.set_header("Location", location);
            return;
        }
        auto t = texts_.find(req.path);
        if (t != texts_.end()) {
            body = t->second;
            etag = "\"v" + std::to_string(versions_[req.path]) + "\"";
        }
        if (!body) body = generated(req, filePath);
        // Read in the same locked section as the fault, so a release() that comes after this point
        // is noticed even if the body has not reached its stall yet.
        generation = releases_;
    }
    if (!etag.empty()) {
        res.set_header("ETag", etag);
        // A resume of another version starts again from the beginning.
        if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
            const_cast<httplib::Request&>(req).ranges.clear();
    }
    if (fault && fault->status) {
        res.status = fault->status;
        res.set_content("<html>error page</html>", "text/html");
        return;
    }
    if (!body) {
        // Comes before any disk access and covers generated segment paths too, as they contain the
        // last part of the request path.
        if (req.path.find("..") != std::string::npos) {
            res.status = 404;
            return;
        }
        auto data = core::files::readFile(filePath.empty() ? folder_ + req.path : filePath);
        if (!data) {
            res.status = 404;
            return;
        }
        body = std::move(*data);
    }
    std::string type = endsWith(req.path, ".m3u8")  ? "application/x-mpegURL"
                       : endsWith(req.path, ".mp4") ? "video/mp4"
                                                    : "video/mp2t";
    serveBody(req.path, std::move(*body), type, fault, generation, res);
}

void StreamOrigin::serveBody(const std::string& path, std::string body, const std::string& type,
                             std::optional<OriginFault> fault, uint64_t generation, httplib::Response& res) {
    // The providers below run after this method has returned, and possibly many times, so they
    // share ownership of the body.
    auto shared = std::make_shared<std::string>(std::move(body));
    long long cut = fault ? fault->cutAfter : -1;
    if (fault && fault->noContentLength) {
        res.set_chunked_content_provider(type, [shared, cut](size_t off, httplib::DataSink& sink) {
            size_t end = shared->size();
            if (cut >= 0 && static_cast<size_t>(cut) < end) end = static_cast<size_t>(cut);
            if (off < end) sink.write(shared->data() + off, end - off);
            // Returning false without done() drops the connection before the closing chunk, so the
            // client can tell the body is incomplete. A cut at 100 of 500 bytes sends 100 and ends
            // here.
            if (end < shared->size()) return false;
            sink.done();
            return true;
        });
        return;
    }
    std::function<bool(const std::string&, size_t)> served;
    {
        // The hook is copied under the lock but called without it, so it may itself call methods
        // such as setText() or release().
        std::lock_guard lock(mutex_);
        served = served_;
    }
    if (!fault && !served) {
        // Range requests are answered by the server library from the whole body.
        res.set_content(*shared, type);
        return;
    }
    long long stall = fault ? fault->stallAfter : -1;
    int chunk = fault ? fault->slowChunk : 0;
    res.set_content_provider(
        shared->size(), type,
        [this, shared, cut, stall, chunk, served, path, generation](size_t off, size_t len, httplib::DataSink& sink) {
            // The library calls this again with a higher offset until the announced length is
            // sent. Each limit below only moves end down, so the smallest piece wins.
            size_t end = off + len;
            if (served) end = std::min(end, off + 16 * 1024);
            if (stall >= 0 && off < static_cast<size_t>(stall)) {
                // The piece ends exactly at the stall point, so the next call begins there and
                // waits. With a stall at 1000, bytes 0 to 999 go out first; a range starting at
                // 1000 or later waits before its first byte.
                end = std::min(end, static_cast<size_t>(stall));
            } else if (stall >= 0) {
                // The wait gives up the mutex, so other requests go on. It wakes every 20 ms to
                // see whether the client has gone, which no notification would report. The lock
                // ends with this block, before the write and the hook.
                std::unique_lock lock(mutex_);
                while (releases_ == generation && sink.is_writable()) cv_.wait_for(lock, std::chrono::milliseconds(20));
            }
            if (chunk > 0) end = std::min(end, off + static_cast<size_t>(chunk));
            // The cut is an offset in the whole body, also for a range. With a cut at 1500, a
            // piece from 1000 to 3000 is shortened to 500 bytes, and the false returned at the end
            // closes the connection short of the announced length.
            bool cutting = cut >= 0 && static_cast<size_t>(cut) < end;
            if (cutting) end = static_cast<size_t>(cut);
            if (off < end && !sink.write(shared->data() + off, end - off)) return false;
            if (served && off < end && !served(path, end)) return false;
            return !cutting;
        });
}

}  // namespace zvtest
