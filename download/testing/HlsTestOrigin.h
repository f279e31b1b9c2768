#pragma once
// Test-only helpers: an HLS origin on loopback with fault injection, and the
// FFmpeg-made stream it serves. Included by the *_test.cpp files only.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/FileLocations.h"

namespace download::testing {

struct Fault {
    int status = 0;                // answer with this status instead
    long long cutAfter = -1;       // close the connection after this many body bytes
    bool noContentLength = false;  // chunked body
    int times = -1;                // how many requests it applies to; -1 always
    long long stallAfter = -1;     // hold the body after this many bytes until release()
};

class HlsTestOrigin {
public:
    explicit HlsTestOrigin(std::string folder) : folder_(std::move(folder)) {
        server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the accept loop runs would leave the loop running for ever.
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~HlsTestOrigin() {
        release();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void setFault(const std::string& path, Fault fault) {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_[path] = fault;
    }
    // Lets every stalled body go on.
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        cv_.notify_all();
    }
    void clearFaults() {
        std::lock_guard<std::mutex> lock(mutex_);
        faults_.clear();
    }
    // Serves this text at the path instead of a file. Each text carries an
    // ETag of its own version, and a Range under an If-Range of another
    // version gets the whole text.
    void setText(const std::string& path, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_[path] = std::move(text);
        ++versions_[path];
    }
    // Called after each piece of a body (of at most 16 KiB) is sent, with its
    // path and the offset in the file where the piece ended; false cuts the
    // connection there.
    void onServed(std::function<bool(const std::string& path, size_t end)> hook) {
        std::lock_guard<std::mutex> lock(mutex_);
        served_ = std::move(hook);
    }
    struct Seen {
        std::string path;
        std::string range;
    };
    std::vector<Seen> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }
    size_t requestCount(const std::string& path) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& s : seen_) n += s.path == path;
        return n;
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        std::optional<Fault> fault;
        std::optional<std::string> text;
        std::string etag;
        std::function<bool(const std::string&, size_t)> served;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back({req.path, req.get_header_value("Range")});
            auto it = faults_.find(req.path);
            if (it != faults_.end() && it->second.times != 0) {
                fault = it->second;
                if (it->second.times > 0) --it->second.times;
            }
            auto t = texts_.find(req.path);
            if (t != texts_.end()) {
                text = t->second;
                etag = "\"v" + std::to_string(versions_[req.path]) + "\"";
            }
            served = served_;
        }
        if (!etag.empty()) {
            res.set_header("ETag", etag);
            if (req.has_header("If-Range") && req.get_header_value("If-Range") != etag)
                const_cast<httplib::Request&>(req).ranges.clear();
        }
        if (fault && fault->status) {
            res.status = fault->status;
            res.set_content("<html>error page</html>", "text/html");
            return;
        }
        std::string body;
        if (text) {
            body = *text;
        } else {
            if (req.path.find("..") != std::string::npos) {
                res.status = 404;
                return;
            }
            auto data = core::files::readFile(folder_ + req.path);
            if (!data) {
                res.status = 404;
                return;
            }
            body = std::move(*data);
        }
        const char* type = req.path.size() > 5 && req.path.substr(req.path.size() - 5) == ".m3u8"
                               ? "application/x-mpegURL"
                               : "video/mp2t";
        // Range requests are answered by the server library from the whole body.
        auto shared = std::make_shared<std::string>(std::move(body));
        long long cut = fault ? fault->cutAfter : -1;
        if (fault && fault->noContentLength) {
            res.set_chunked_content_provider(type, [shared, cut](size_t off, httplib::DataSink& sink) {
                size_t end = shared->size();
                if (cut >= 0 && static_cast<size_t>(cut) < end) end = static_cast<size_t>(cut);
                if (off < end) sink.write(shared->data() + off, end - off);
                if (end < shared->size()) return false;
                sink.done();
                return true;
            });
            return;
        }
        long long stall = fault ? fault->stallAfter : -1;
        if (stall >= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = false;
        }
        const std::string path = req.path;
        res.set_content_provider(
            shared->size(), type,
            [this, shared, cut, stall, served, path](size_t off, size_t len, httplib::DataSink& sink) {
                size_t end = off + len;
                if (served) end = std::min(end, off + 16 * 1024);
                if (stall >= 0 && off < static_cast<size_t>(stall)) {
                    end = std::min(end, static_cast<size_t>(stall));
                } else if (stall >= 0) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    while (!released_ && sink.is_writable()) cv_.wait_for(lock, std::chrono::milliseconds(20));
                }
                bool cutting = cut >= 0 && static_cast<size_t>(cut) < end;
                if (cutting) end = static_cast<size_t>(cut);
                if (off < end && !sink.write(shared->data() + off, end - off)) return false;
                if (served && off < end && !served(path, end)) return false;
                return !cutting;
            });
    }

    std::string folder_;
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = true;
    std::map<std::string, Fault> faults_;
    std::map<std::string, std::string> texts_;
    std::map<std::string, int> versions_;
    std::function<bool(const std::string&, size_t)> served_;
    std::vector<Seen> seen_;
};

inline bool haveTool(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A 4-second VOD programme in 1-second MPEG-TS segments, made by FFmpeg in
// `folder` as vod.m3u8 + vod<i>.ts. False when FFmpeg is missing or failed.
inline bool makeVodStream(const std::string& folder) {
    std::string cmd = "cd '" + folder +
                      "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=4:size=160x120:rate=10 "
                      "-f lavfi -i sine=duration=4 -c:v mpeg2video -g 10 -c:a mp2 -f hls -hls_time 1 "
                      "-hls_playlist_type vod -hls_segment_filename 'vod%d.ts' vod.m3u8";
    return std::system(cmd.c_str()) == 0 && core::files::exists(folder + "/vod.m3u8");
}

// A 4-second MP4 of a few hundred KiB made the same way as `makeVodStream`,
// as `folder`/vod.mp4, so a download of it reports progress in several steps.
inline bool makeVodMp4(const std::string& folder) {
    std::string cmd = "cd '" + folder +
                      "' && ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=4:size=320x240:rate=25 "
                      "-f lavfi -i sine=duration=4 -c:v mpeg4 -q:v 2 -c:a aac -movflags +faststart vod.mp4";
    return std::system(cmd.c_str()) == 0 && core::files::exists(folder + "/vod.mp4");
}

}  // namespace download::testing
