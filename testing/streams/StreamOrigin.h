#pragma once
// A stream origin on loopback for tests: serves a folder, logs every request,
// injects faults per path, can insist on an appendix, and plays the roles of a
// live origin (a stepped sliding window, its DVR form), a recording server and
// a VOD server. Keeps connections alive, as real origins do. Byte ranges are
// answered from the whole body; a text set in place of a file carries an ETag
// of its version, and a range under an If-Range of another version gets the
// whole text, so resumes across a changed file can be tested.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace zvtest {

class LoopedSegments;

struct OriginFault {
    int status = 0;                // answer with this status instead
    int times = -1;                // how many requests it applies to; -1 always
    long long cutAfter = -1;       // close the connection after this many body bytes
    bool noContentLength = false;  // chunked body
    long long stallAfter = -1;     // hold the body after this many bytes until a release() after the request
    int slowChunk = 0;             // > 0: the body in chunks of this many bytes, one per poll
};

class StreamOrigin {
public:
    // Serves files under `folder` (paths with ".." are refused), on `host`
    // (any address of the loopback net, so that a second origin is another host).
    explicit StreamOrigin(std::string folder, std::string host = "127.0.0.1");
    ~StreamOrigin();
    StreamOrigin(const StreamOrigin&) = delete;
    StreamOrigin& operator=(const StreamOrigin&) = delete;

    int port() const { return port_; }
    std::string origin() const { return "http://" + host_ + ":" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }
    const std::string& folder() const { return folder_; }

    void setFault(const std::string& path, OriginFault fault);
    void clearFaults();
    // Lets every body stalled so far go on; a request that comes later and
    // still meets a stall fault stalls again.
    void release();
    // Serves this text at the path instead of a file, as a new version.
    void setText(const std::string& path, std::string text);
    // Called after each piece of a body (of at most 16 KiB while a hook is
    // set) is sent, with its path and the offset where the piece ended; false
    // cuts the connection there.
    void onServed(std::function<bool(const std::string& path, size_t end)> hook);
    // Answers the path with a redirect to `location` (absolute or relative, as
    // an edge-node hand-out does), the request's query kept when asked.
    void setRedirect(const std::string& path, std::string location, int status = 302, bool keepQuery = false);

    struct Request {
        std::string method;
        std::string path;
        std::string query;  // without the "?"
        std::string range;
    };
    std::vector<Request> requests() const;
    size_t requestCount(const std::string& path) const;
    void clearLog();

    // Requests whose query lacks any of these items ("t=A") get 403.
    void requireItems(std::vector<std::string> items);

    // A live channel at /live/<ch>/playlist.m3u8 whose window shows `window`
    // segments of `segmentSeconds`, served from `<folder>/<source>/seg<k>.ts`.
    // The window starts at segment 0 and moves by advance().
    void addLiveChannel(const std::string& channel, const std::string& source, size_t segmentCount, size_t window,
                        double segmentSeconds = 1.0);
    void advance(const std::string& channel, int segments = 1);
    // The "?DVR&offset=W&duration=W" form answers the last W seconds; as an
    // EVENT playlist when asked (its start then stays at the first segment).
    void setDvrAsEvent(const std::string& channel, bool event);
    int64_t liveSequence(const std::string& channel) const;

    // An endless live channel at /live/<ch>/playlist.m3u8: the source's
    // segments looped (LoopedSegments), the window of `window` segments moving
    // on with the wall clock, as if the channel had been on air for
    // `dvrSeconds` already, which the DVR form offers. False when the source
    // cannot be read.
    bool addLoopingLiveChannel(const std::string& channel, const std::string& source, size_t segmentCount,
                               size_t window, double segmentSeconds, double dvrSeconds);
    // Recordings of any length and start cut from the looped source, at
    // /recordings/<name>/<seconds>/<stamp>.mp4/playlist.m3u8 (trimmed as the
    // recordings below).
    bool addLoopingRecordings(const std::string& name, const std::string& source, size_t segmentCount,
                              double segmentSeconds);

    // A recording named by its start stamp at /rec/<stamp>.mp4/playlist.m3u8,
    // trimmed by "wowzaplaystart"/"wowzaplayduration" (ms) to whole segments.
    void addRecording(const std::string& stamp, const std::string& source, size_t segmentCount,
                      double segmentSeconds = 1.0);

private:
    struct Live {
        std::string source;
        size_t count = 0;
        size_t window = 0;
        double seconds = 1;
        int64_t sequence = 0;
        bool dvrEvent = false;
        std::shared_ptr<LoopedSegments> looped;  // endless, moving with the clock
        double startedAt = 0;
        size_t onAirBefore = 0;  // segments already "on air" at the start
    };
    struct Recording {
        std::string source;
        size_t count = 0;
        double seconds = 1;
    };
    void handle(const httplib::Request& req, httplib::Response& res);
    std::optional<std::string> generated(const httplib::Request& req, std::string& filePath);
    void serveBody(const std::string& path, std::string body, const std::string& type, std::optional<OriginFault> fault,
                   uint64_t generation, httplib::Response& res);

    struct Redirect {
        std::string location;
        int status = 302;
        bool keepQuery = false;
    };

    std::string folder_;
    std::string host_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    uint64_t releases_ = 0;  // a stalled body waits until this moves past its request's value
    std::map<std::string, OriginFault> faults_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> versions_;
    std::function<bool(const std::string&, size_t)> served_;
    std::map<std::string, Redirect> redirects_;
    std::vector<Request> seen_;
    std::vector<std::string> required_;
    std::map<std::string, Live> live_;
    std::map<std::string, Recording> recordings_;
    std::map<std::string, std::shared_ptr<LoopedSegments>> loopedRecordings_;
};

}  // namespace zvtest
