/*
 * Drives the HTTP client's two entry points, perform() for replies held in memory and download()
 * for replies written to disk, against servers the tests start on loopback. A test registers
 * routes, makes a request, then checks both the result and what the handler recorded. The fixtures
 * for limits, redirects and downloads build on one that owns a server. Download tests also work
 * through state on disk: a partial named dest + ".part" and its record dest + ".part.json" let one
 * call continue what an earlier one left. Two further servers run in a forked process or send
 * fixed bytes.
 */
#include "platform/net/HttpClient.h"
#include "platform/core/Json.h"
#include "platform/core/Settings.h"
#include "platform/core/testing/MemoryTestSupport.h"
#include "platform/net/testing/NetTestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace net {
namespace {

namespace fs = std::filesystem;

using testsupport::request;
using testsupport::resumeRecord;

// A real server on loopback, on a port of its own.
class LoopbackServer {
public:
    httplib::Server svr;

    // Binds in the caller's thread, so the port is known and url() is usable as soon as this
    // returns. If binding fails, the assertion leaves before a thread exists, and stop() then has
    // nothing to do.
    void start() {
        port_ = svr.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { svr.listen_after_bind(); });
    }
    ~LoopbackServer() { stop(); }
    // Returns once every handler has finished, so a handler may use what the
    // test holds on its stack up to here.
    void stop() {
        // Makes stop() harmless on a server that was not started and on a second call, which
        // happens whenever a test stops the server itself and the destructor follows.
        if (!thread_.joinable()) return;
        while (!svr.is_running()) std::this_thread::yield();
        // Reached only once the accept loop runs. A stop given before that would find nothing to
        // end, and join() would then wait for a loop that started afterwards.
        svr.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    int port_ = 0;
    std::thread thread_;
};

std::string gzip(const std::string& data) {
    z_stream zs{};
    // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip
    // header and trailer instead of its own.
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The buffer must take the entire result, because deflate() is called just once with Z_FINISH.
    // The extra 64 bytes leave room for the gzip wrapper, which is longer than the zlib one.
    std::string out(compressBound(static_cast<uLong>(data.size())) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Test data in which a misplaced piece shows. i * 7 alone would repeat every 26 bytes, so i / 251
// shifts the sequence by one letter per 251 bytes: index 0 gives 'a', 1 gives 'h', and 251 gives
// (1757 + 1) % 26 = 16, 'q', where the unshifted sequence would have 'p'.
std::string pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// A file that cannot be opened reads as an empty string, so comparing the result with non-empty
// content also proves that the file exists.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpClientTest : public ::testing::Test {
protected:
    // Destroyed after the test body has returned, so the server outlives the body's locals. A test
    // whose handler may still be using such locals at the end has to call server.stop() itself, as
    // the timeout tests do.
    LoopbackServer server;
};

TEST_F(HttpClientTest, GetSendsHeadersAndReadsReplyHeadersWithoutCase) {
    server.svr.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Echo", req.get_header_value("X-Token"));
        res.set_content("q=" + req.get_param_value("q"), "text/plain");
    });
    server.start();

    HttpRequest req;
    req.url = server.url("/hello?q=1");
    req.headers = {{"X-Token", "abc"}};
    auto res = HttpClient::perform(req);
    // The streamed message is evaluated only when the assertion fails, so the error is
    // dereferenced only when there is one.
    ASSERT_FALSE(res.error) << res.error->localizedDescription;
    EXPECT_TRUE(res.ok());
    EXPECT_EQ(res.body, "q=1");
    EXPECT_EQ(res.header("x-echo"), "abc");
    EXPECT_EQ(res.header("X-ECHO"), "abc");
    EXPECT_FALSE(res.header("X-Missing"));
    EXPECT_EQ(res.effectiveUrl, req.url);
}

// A reply with status 404 still counts as a completed exchange: error stays unset and the body is
// handed over, and only ok() tells the caller that the status was not a success.
TEST_F(HttpClientTest, ErrorStatusIsAReplyNotATransportError) {
    server.svr.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("nope", "text/plain");
    });
    server.start();
    auto res = HttpClient::perform(request(server.url("/missing")));
    EXPECT_FALSE(res.error);
    EXPECT_FALSE(res.ok());
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, "nope");
}

TEST_F(HttpClientTest, FormBodyIsEscapedAndArrivesAsFields) {
    std::string contentType;
    std::map<std::string, std::string> fields;
    server.svr.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
        contentType = req.get_header_value("Content-Type");
        // Runs on the server's thread. The test reads these locals only after perform() has
        // returned with the reply, which is sent once the handler is done.
        for (const auto& [k, v] : req.params) fields[k] = v;
        res.set_content("ok", "text/plain");
    });
    server.start();

    auto req = request(server.url("/form"), "POST");
    req.body = HttpClient::formBody({{"q", "a b&c=d"}, {"name", "中文"}, {"plus", "1+1"}});
    req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // Pins the exact bytes on the wire. A space becomes '+', so a real plus has to be written %2B
    // or "1+1" would arrive as "1 1"; the Chinese text is escaped byte by byte from its UTF-8
    // form.
    EXPECT_EQ(req.body, "q=a+b%26c%3Dd&name=%E4%B8%AD%E6%96%87&plus=1%2B1");
    auto res = HttpClient::perform(req);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(fields["q"], "a b&c=d");
    EXPECT_EQ(fields["name"], "中文");
    EXPECT_EQ(fields["plus"], "1+1");
}

TEST_F(HttpClientTest, MultipartCarriesFieldsAndFiles) {
    std::map<std::string, httplib::MultipartFormData> parts;
    server.svr.Post("/upload", [&](const httplib::Request& req, httplib::Response& res) {
        for (const auto& [k, v] : req.files) parts[k] = v;
        res.set_content("ok", "text/plain");
    });
    server.start();

    // The length is given because the first byte is NUL, which would end a C string at once. The
    // CR LF and two dashes in the middle look like the start of a multipart delimiter and must
    // come through as plain content.
    std::string binary("\x00\x01\r\n--\xff", 7);
    auto req = request(server.url("/upload"));
    HttpClient::setMultipartBody(req, {{"user", "alice", "", ""}, {"photo", binary, "p.jpg", "image/jpeg"}});
    // The request was built without naming a method; setting the multipart body is what turns it
    // into a POST.
    EXPECT_EQ(req.method, "POST");
    auto res = HttpClient::perform(req);
    ASSERT_TRUE(res.ok());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts["user"].content, "alice");
    EXPECT_EQ(parts["user"].filename, "");
    EXPECT_EQ(parts["photo"].content, binary);
    EXPECT_EQ(parts["photo"].filename, "p.jpg");
    EXPECT_EQ(parts["photo"].content_type, "image/jpeg");
}

TEST_F(HttpClientTest, GzipBodyIsInflated) {
    std::string text = pattern(5000);
    std::string acceptEncoding;
    server.svr.Get("/gz", [&](const httplib::Request& req, httplib::Response& res) {
        acceptEncoding = req.get_header_value("Accept-Encoding");
        res.set_header("Content-Encoding", "gzip");
        // A type the server library would not compress again on its own.
        res.set_content(gzip(text), "application/octet-stream");
    });
    server.start();
    auto res = HttpClient::perform(request(server.url("/gz")));
    ASSERT_TRUE(res.ok());
    // The client has to announce gzip itself, and then hand out the inflated text, so callers do
    // not see the encoding at all.
    EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
    EXPECT_EQ(res.body, text);
}

TEST_F(HttpClientTest, SlowServerTimesOut) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    server.svr.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(m);
        // Holds the reply back until the test lets go, so the client's timeout of 0.3 seconds is
        // certain to pass first, however slow the machine is.
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    server.start();

    auto req = request(server.url("/slow"));
    req.timeoutSeconds = 0.3;
    auto res = HttpClient::perform(req);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The handler uses the mutex, the condition variable and the flag on this stack. It is
    // therefore released and waited for before the assertions below, one of which could leave the
    // function early.
    server.stop();
    ASSERT_TRUE(res.error);
    EXPECT_EQ(res.error->domain, core::kURLErrorDomain);
    EXPECT_EQ(res.error->code, core::urlerror::TimedOut);
    EXPECT_TRUE(res.body.empty());
}

// Deflates `size` zero bytes a piece at a time: a few hundred kilobytes that
// inflate to far more than any reply limit.
std::string gzipBomb(size_t size) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(1 << 20, '\0'), out, buf(1 << 16, '\0');
    // Feeds the same block of zeros again and again, 1 MiB a turn, so the size is in effect
    // rounded up to whole MiB. For 512 MiB the loop runs 512 times without ever holding the
    // inflated data.
    for (size_t done = 0; done < size; done += zeros.size()) {
        zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
        zs.avail_in = static_cast<uInt>(zeros.size());
        // Only the last block may finish the stream. With 512 MiB that is the turn where done is
        // 511 MiB; finishing sooner would end the gzip data there, and not finishing would leave
        // it without its trailer.
        int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled buffer means deflate() may have more to give, so it is called again
        // with the same flush value. Space left over means this block's input has been taken in
        // full.
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buf.data());
            zs.avail_out = static_cast<uInt>(buf.size());
            deflate(&zs, flush);
            out.append(buf.data(), buf.size() - zs.avail_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

constexpr size_t kMiB = 1024 * 1024;

// A server in a child process of its own, so that what it allocates to send
// is not counted against the client's memory.
class ForkedServer {
public:
    // Forks a child that serves the routes and reports its port through a pipe. The routes run
    // only in the child, on its copy of the captured variables, so anything a handler records
    // there is not seen by the test. If the pipe or the fork fails, port() stays 0, which the test
    // has to check.
    explicit ForkedServer(const std::function<void(httplib::Server&)>& routes) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // The child never returns from this constructor; it leaves through _exit(), so it
            // neither goes on with the test nor runs the exit handlers it inherited from the
            // parent.
            httplib::Server svr;
            routes(svr);
            int port = svr.bind_to_any_port("127.0.0.1");
            if (::write(fds[1], &port, sizeof port) != sizeof port) ::_exit(1);
            ::close(fds[1]);
            svr.listen_after_bind();
            ::_exit(0);
        }
        ::close(fds[1]);
        // Waits until the child has bound its port. The parent has closed its own write end first,
        // so a child that dies before writing gives end of file here, and the port is set to 0
        // instead of the read hanging.
        if (pid_ < 0 || ::read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
        ::close(fds[0]);
    }
    // The child would serve for ever, so it is killed, then waited for so that no zombie stays
    // behind. Without a child there is nothing to do: pid_ is -1 if the pipe or the fork failed.
    ~ForkedServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A copy would hold the same process id, and both destructors would kill and wait for it.
    ForkedServer(const ForkedServer&) = delete;
    ForkedServer& operator=(const ForkedServer&) = delete;
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class ReplyLimitTest : public HttpClientTest {
protected:
    // Some of these tests change net.maxReplyBytes; without the reset their limit would carry over
    // into tests that count on the default.
    void TearDown() override { core::settings::reset(); }

    // Checks the complete outcome of a reply over the limit: the error's domain, code and wording,
    // and that no truncated body is passed on. A failed ASSERT here leaves just this helper, and
    // the calling test goes on.
    static void expectTooLarge(const HttpResponse& res) {
        ASSERT_TRUE(res.error);
        EXPECT_EQ(res.error->domain, core::kURLErrorDomain);
        EXPECT_EQ(res.error->code, urlcode::DataLengthExceedsMaximum) << res.error->localizedDescription;
        EXPECT_NE(res.error->localizedDescription.find("larger than"), std::string::npos);
        EXPECT_TRUE(res.body.empty());
    }
};

// What a hostile server sends costs the client no more than its limit, however
// the bytes come: compressed, chunked without end, or one huge well-formed reply.
TEST_F(ReplyLimitTest, HostileRepliesStopAtTheDefaultLimitWithLittleMemory) {
    // 512 MiB is 32 times the default limit of 16 MiB, yet the compressed form stays below 1 MiB.
    // A limit applied to the bytes received would let it through; only counting inflated bytes
    // stops it.
    const std::string bomb = gzipBomb(512 * kMiB);
    ASSERT_LT(bomb.size(), kMiB);
    ForkedServer peer([&](httplib::Server& svr) {
        svr.Get("/bomb", [&](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            res.set_content(bomb, "application/octet-stream");
        });
        svr.Get("/flood", [](const httplib::Request&, httplib::Response& res) {
            // 600 MiB in chunks, as long as the client keeps reading.
            res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                static const std::string piece(64 * 1024, 'x');
                // The offset counts what has been sent so far, so the reply ends after 9600 pieces
                // of 64 KiB. It has no Content-Length, which means the client cannot know the size
                // beforehand.
                if (offset >= 600 * kMiB) {
                    sink.done();
                    return true;
                }
                return sink.write(piece.data(), piece.size());
            });
        });
        svr.Get("/envelope", [](const httplib::Request&, httplib::Response& res) {
            // Well formed from start to end, 100 MB in all.
            static const std::string head = "<?xml version=\"1.0\"?><soap:Envelope><soap:Body><r>";
            static const std::string tail = "</r></soap:Body></soap:Envelope>";
            static const std::string item = "<item id=\"1\">a valid entry of a long list</item>";
            // The length is announced up front, so the pieces have to add up to exactly
            // 100,000,000 bytes. bodyEnd is the offset at which the closing tags must begin.
            const size_t total = 100 * 1000 * 1000, bodyEnd = total - tail.size();
            res.set_content_provider(total, "text/xml", [=](size_t offset, size_t, httplib::DataSink& sink) {
                std::string out = offset == 0 ? head : std::string();
                while (out.size() < 64 * 1024 && offset + out.size() + item.size() <= bodyEnd) out += item;
                // Nothing was added when the space left before bodyEnd is shorter than one item.
                // Spaces fill that gap, and the next line then appends the closing tags in the
                // same piece.
                if (out.empty()) out = std::string(bodyEnd - offset, ' ');
                if (offset + out.size() == bodyEnd) out += tail;
                return sink.write(out.data(), out.size());
            });
        });
    });
    ASSERT_GT(peer.port(), 0);

    for (const char* path : {"/bomb", "/flood", "/envelope"}) {
        SCOPED_TRACE(path);
        // Created anew for each path, right before the request, so the growth measured belongs to
        // that one reply.
        core::testsupport::PeakMemory peak;
        auto res = HttpClient::perform(request(peer.url(path)));
        expectTooLarge(res);
        if (core::testsupport::kResidentSizeIsMeaningful) {
            // Four times the default limit leaves room for buffers, but is still less than the
            // smallest of the three replies, 100 MB, so holding any of them whole would show.
            EXPECT_LT(peak.growth(), static_cast<int64_t>(64 * kMiB));
        }
    }
}

// Tries the border from both sides, 1000 and 1001 bytes against a limit of 1000, for a plain, a
// gzipped and a chunked reply. A reply of exactly the limit is allowed. The empty reply shows that
// having no body is not mistaken for an error.
TEST_F(ReplyLimitTest, TheLimitCountsInflatedBytesToTheByte) {
    struct Case {
        const char* what;
        size_t size;
        bool gzipped;
        bool chunked;
        int64_t limit;
        bool ok;
    } cases[] = {
        {"at the limit", 1000, false, false, 1000, true},
        {"one over", 1001, false, false, 1000, false},
        {"inflated at the limit", 1000, true, false, 1000, true},
        {"inflated one over", 1001, true, false, 1000, false},
        {"chunked at the limit", 1000, false, true, 1000, true},
        {"chunked one over", 1001, false, true, 1000, false},
        {"empty", 0, false, false, 1, true},
    };
    // Tells the handler which case to serve. It is captured by reference and must be set before
    // each request, since the handler dereferences it without a check.
    const Case* current = nullptr;
    server.svr.Get("/r", [&](const httplib::Request&, httplib::Response& res) {
        std::string body = pattern(current->size);
        if (current->gzipped) {
            res.set_header("Content-Encoding", "gzip");
            body = gzip(body);
        }
        if (current->chunked) {
            res.set_chunked_content_provider(
                "application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                    // Sends at most 100 bytes a piece, so 1001 bytes go out as ten full pieces and
                    // one of a single byte. The limit is thus crossed by the very last piece, with
                    // no announced length to warn of it.
                    if (offset < body.size())
                        return sink.write(body.data() + offset, std::min<size_t>(100, body.size() - offset));
                    sink.done();
                    return true;
                });
        } else {
            res.set_content(body, "application/octet-stream");
        }
    });
    server.start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        current = &c;
        auto req = request(server.url("/r"));
        req.maxBodyBytes = c.limit;
        auto res = HttpClient::perform(req);
        if (c.ok) {
            ASSERT_TRUE(res.ok()) << (res.error ? res.error->localizedDescription : "");
            EXPECT_EQ(res.body, pattern(c.size));
        } else {
            expectTooLarge(res);
        }
    }
}

TEST_F(ReplyLimitTest, ARequestWithoutALimitTakesTheSetting) {
    server.svr.Get("/r", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x'), "text/plain");
    });
    server.start();
    // The reply is 5000 bytes long: one byte less as the setting refuses it, and the same number
    // lets it through. The requests name no limit of their own, so the setting decides, and it is
    // read anew for each call.
    core::settings::set("net.maxReplyBytes", 4999);
    expectTooLarge(HttpClient::perform(request(server.url("/r"))));
    core::settings::set("net.maxReplyBytes", 5000);
    EXPECT_TRUE(HttpClient::perform(request(server.url("/r"))).ok());
    EXPECT_EQ(defaultMaxReplyBytes(), 5000);
    // A negative value is not taken as unlimited; the default of 16 MiB, 16,777,216 bytes, comes
    // back instead.
    core::settings::set("net.maxReplyBytes", -1);
    EXPECT_EQ(defaultMaxReplyBytes(), static_cast<int64_t>(16 * kMiB)) << "no limit is not a choice";
}

TEST_F(ReplyLimitTest, EndlessHeadersStopTheTransfer) {
    server.svr.Get("/h", [](const httplib::Request&, httplib::Response& res) {
        // About 467,000 bytes in many small headers, against roughly 11,500 in the hundred that
        // /fine sends. Together with the single huge header of /one this shows that the total
        // counts, not just the length of one line.
        for (int i = 0; i < 4000; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(100, 'h'));
        res.set_content("ok", "text/plain");
    });
    server.svr.Get("/fine", [](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 100; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(100, 'h'));
        res.set_content("ok", "text/plain");
    });
    server.svr.Get("/one", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Huge", std::string(1 << 20, 'h'));
        res.set_content("ok", "text/plain");
    });
    server.start();
    for (const char* path : {"/h", "/one"}) {
        SCOPED_TRACE(path);
        auto res = HttpClient::perform(request(server.url(path)));
        ASSERT_TRUE(res.error);
        EXPECT_EQ(res.error->code, core::urlerror::BadServerResponse);
        EXPECT_NE(res.error->localizedDescription.find("the reply's headers are too large"), std::string::npos)
            << res.error->localizedDescription;
        // The headers read before the limit was met are dropped as well, so a caller cannot take
        // part of them for the entire set.
        EXPECT_TRUE(res.headers.empty());
    }
    auto fine = HttpClient::perform(request(server.url("/fine")));
    ASSERT_TRUE(fine.ok());
    EXPECT_EQ(fine.header("X-Filler-99"), std::string(100, 'h'));
}

// Covers failures in which no HTTP reply exists. Each must carry the URL loading domain, its own
// code and status 0, so callers can tell them from an error status sent by a server.
TEST(HttpClientErrors, TransportFailuresMapToUrlLoadingCodes) {
    // Bound but not listening: the kernel refuses every connection to it.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero in the address, so the kernel picks a free one. Keeping the socket
    // bound to the end of the test stops other programs from listening on that port in the
    // meantime.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    // The file and ftp URLs are turned down for their scheme alone. The last URL lacks the bracket
    // that closes an IPv6 address, so it fails as malformed, not as unreachable.
    struct Case {
        std::string url;
        long code;
    } cases[] = {
        {refused, core::urlerror::CannotConnectToHost},
        {"file:///etc/passwd", core::urlerror::UnsupportedURL},
        {"ftp://127.0.0.1/", core::urlerror::UnsupportedURL},
        {"http://[::1/", core::urlerror::BadURL},
    };
    for (const auto& c : cases) {
        auto req = request(c.url);
        req.timeoutSeconds = 5;
        auto res = HttpClient::perform(req);
        ASSERT_TRUE(res.error) << c.url;
        EXPECT_EQ(res.error->domain, core::kURLErrorDomain) << c.url;
        EXPECT_EQ(res.error->code, c.code) << c.url;
        EXPECT_EQ(res.status, 0) << c.url;
    }
    ::close(fd);
}

class RedirectTest : public HttpClientTest {
protected:
    // Sets up a chain from /a by 302 to /b and by 301 to /c, and starts the server, so tests of
    // this fixture must not call start() again: it would replace a running thread, which ends the
    // process.
    void SetUp() override {
        server.svr.Get("/a", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/b", 302); });
        server.svr.Get("/b", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/c", 301); });
        server.svr.Get("/c", [this](const httplib::Request&, httplib::Response& res) {
            ++finalHits;
            res.set_content("done", "text/plain");
        });
        // Replies with the method and body that arrived, so the test can read from the reply how
        // the client rewrote its request: "GET:" after a change to GET, "POST:x=1" when both were
        // kept.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + ":" + req.body, "text/plain");
        };
        server.svr.Get("/echo", echo);
        server.svr.Post("/echo", echo);
        // The redirect status is taken from the path, so a POST to /post307 is answered with 307
        // and a Location of /echo.
        server.svr.Post(R"(/post(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect("/echo", std::stoi(req.matches[1]));
        });
        server.start();
    }
    // Counted on the server's thread and read by the test. It shows whether the end of the chain
    // was really asked for, which the client's result alone could not prove.
    std::atomic<int> finalHits{0};
};

// The callback is asked before each request, the first one included, so the chain /a, /b, /c gives
// three calls with absolute URLs, although the Location headers hold bare paths.
TEST_F(RedirectTest, CallbackSeesTheFirstRequestAndEveryHop) {
    std::vector<std::string> seen;
    auto req = request(server.url("/a"));
    req.onRedirect = [&](const std::string& url) {
        seen.push_back(url);
        return true;
    };
    auto res = HttpClient::perform(req);
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(res.body, "done");
    EXPECT_EQ(seen, (std::vector<std::string>{server.url("/a"), server.url("/b"), server.url("/c")}));
    EXPECT_EQ(res.effectiveUrl, server.url("/c"));
}

// Turning down a later hop is not an error. The client hands back the last reply it has, the 301
// from /b with its Location as sent, and /c is not requested.
TEST_F(RedirectTest, StoppingReturnsTheRedirectItself) {
    auto req = request(server.url("/a"));
    req.onRedirect = [&](const std::string& url) { return url != server.url("/c"); };
    auto res = HttpClient::perform(req);
    EXPECT_FALSE(res.error);
    EXPECT_EQ(res.status, 301);
    EXPECT_EQ(res.header("Location"), "/c");
    EXPECT_EQ(finalHits, 0);
}

// When the very first URL is turned down there is no earlier reply to hand back, so the result is
// an error with the Cancelled code.
TEST_F(RedirectTest, RefusingTheFirstRequestSendsNothing) {
    auto req = request(server.url("/c"));
    req.onRedirect = [](const std::string&) { return false; };
    auto res = HttpClient::perform(req);
    ASSERT_TRUE(res.error);
    EXPECT_EQ(res.error->code, core::urlerror::Cancelled);
    EXPECT_EQ(finalHits, 0);
}

TEST_F(RedirectTest, NotFollowingHandsBackTheFirstRedirect) {
    int calls = 0;
    auto req = request(server.url("/a"));
    req.followRedirects = false;
    // Counts the call and returns true, so the callback agrees to go on. That the chain still ends
    // at the first 302 is then due to followRedirects alone, and the single call is the one for
    // the first URL.
    req.onRedirect = [&](const std::string&) { return ++calls > 0; };
    auto res = HttpClient::perform(req);
    EXPECT_EQ(res.status, 302);
    EXPECT_EQ(res.header("location"), "/b");
    EXPECT_EQ(calls, 1);
}

// After 301, 302 and 303 the POST is repeated as a GET without its body, while 307 and 308 repeat
// method and body unchanged.
TEST_F(RedirectTest, PostBecomesGetExceptOnTemporaryAndPermanentKeeps) {
    struct Case {
        int code;
        std::string expected;
    } cases[] = {{301, "GET:"}, {302, "GET:"}, {303, "GET:"}, {307, "POST:x=1"}, {308, "POST:x=1"}};
    for (const auto& c : cases) {
        auto req = request(server.url("/post" + std::to_string(c.code)), "POST", "x=1");
        auto res = HttpClient::perform(req);
        ASSERT_TRUE(res.ok()) << c.code;
        EXPECT_EQ(res.body, c.expected) << c.code;
    }
}

TEST_F(RedirectTest, CredentialsStayWithTheirHost) {
    LoopbackServer other;
    // A value the handler cannot produce here: if /land were never reached, the check for an empty
    // header would fail instead of passing by accident.
    std::string authSeen = "unset";
    other.svr.Get("/land", [&](const httplib::Request& req, httplib::Response& res) {
        authSeen = req.get_header_value("Authorization");
        res.set_content("ok", "text/plain");
    });
    other.start();
    std::string sameHostAuth;
    server.svr.Get("/away",
                   [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(other.url("/land"), 302); });
    server.svr.Get("/near", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/auth", 302); });
    server.svr.Get("/auth", [&](const httplib::Request& req, httplib::Response& res) {
        sameHostAuth = req.get_header_value("Authorization");
        res.set_content("ok", "text/plain");
    });

    auto res = HttpClient::perform(request(server.url("/away"), "GET", "", {{"Authorization", "Bearer t"}}));
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(authSeen, "");
    // The counterpart: a redirect within the same host and port keeps the header, so the client
    // does not simply drop it at every redirect.
    res = HttpClient::perform(request(server.url("/near"), "GET", "", {{"Authorization", "Bearer t"}}));
    ASSERT_TRUE(res.ok());
    EXPECT_EQ(sameHostAuth, "Bearer t");
}

TEST_F(HttpClientTest, CallsFromManyThreadsAreIndependent) {
    server.svr.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server.start();
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes to its own element and the vector
    // never moves. That makes a lock unnecessary; the results are read after all joins.
    std::vector<std::string> bodies(8);
    for (size_t i = 0; i < bodies.size(); ++i)
        threads.emplace_back(
            [&, i] { bodies[i] = HttpClient::perform(request(server.url("/n/" + std::to_string(i)))).body; });
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < bodies.size(); ++i) EXPECT_EQ(bodies[i], std::to_string(i));
}

// ---------------------------------------------------------------------------

class DownloadTest : public HttpClientTest {
protected:
    // The process id and the test's name keep test runs side by side out of each other's folder.
    // It is emptied first because an earlier process with the same id may have left files.
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zvnet-dl-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        dest = (dir / "movie.ts").string();
    }
    void TearDown() override {
        fs::remove_all(dir);
        core::settings::reset();
        // The server waits for open connections when it stops.
        HttpClient::closeIdleConnections();
    }

    // Serves `content` by pieces; the first `cuts` requests break off after
    // `cutAt` bytes, as a dropped connection does.
    void serveFile(const std::string& path, bool honourRange = true) {
        // Records the Range header of each request, then serves content from the offset the
        // library asks for. When the client sent a range, that offset starts at the range, not at
        // zero.
        server.svr.Get(path, [this, honourRange](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(m);
                ranges.push_back(req.get_header_value("Range"));
            }
            // Decided once per request and captured by value, so the provider behaves the same for
            // all pieces of one reply while later requests use up the remaining cuts.
            bool cut = cuts > 0;
            if (cut) --cuts;
            auto provider = [this, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                // Returning false makes the server drop the connection although the announced
                // length has not been sent, which the client sees as a lost connection.
                if (cut && offset >= cutAt) return false;
                size_t n = std::min<size_t>(length, 8192);
                // Shortens the last piece so that the reply ends exactly at cutAt. With 50000 that
                // is six pieces of 8192 bytes, 49152 in all, and one of 848.
                if (cut) n = std::min(n, cutAt - offset);
                return sink.write(content.data() + offset, n);
            };
            // Stands for a server without range support: the library would otherwise cut the range itself.
            if (!honourRange) const_cast<httplib::Request&>(req).ranges.clear();
            res.set_content_provider(content.size(), "video/mp2t", provider);
        });
    }

    // Answers the path with the case in hand as it stands (its status,
    // Content-Range and body), whatever Range was asked for.
    template <class Case>
    void serveScripted(const std::string& path, const Case*& current) {
        // Captures a reference to the test's pointer, not its value, so a loop over cases can
        // switch the reply without registering the route again. Clearing the ranges keeps the
        // library from cutting the body itself and altering the scripted status.
        server.svr.Get(path, [&current](const httplib::Request& req, httplib::Response& res) {
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = current->status;
            if (!current->contentRange.empty()) res.set_header("Content-Range", current->contentRange);
            res.set_content(current->body, "application/octet-stream");
        });
    }

    fs::path dir;
    std::string dest;
    std::string content = pattern(200000);
    // An offset in the file, not a count of bytes sent: a request for a window beginning at 70000
    // and cut at 80000 delivers 10000 bytes.
    size_t cutAt = 50000;
    // The test sets it before a download and the server's thread counts it down, hence atomic. At
    // zero, requests are served to their end.
    std::atomic<int> cuts{0};
    // Guards what handlers record for the test, mainly ranges. A test must not hold it while it
    // downloads, because the handler would then wait for it and the transfer would not proceed.
    std::mutex m;
    std::vector<std::string> ranges;
};

TEST_F(DownloadTest, CompletesWithProgressAndLeavesNoPartial) {
    serveFile("/f");
    server.start();
    std::vector<std::pair<int64_t, int64_t>> progress;
    DownloadOptions opts;
    opts.progress = [&](int64_t got, int64_t total) { progress.emplace_back(got, total); };
    auto r = HttpClient::download(server.url("/f"), dest, opts);
    ASSERT_TRUE(r.ok) << (r.error ? r.error->localizedDescription : "");
    EXPECT_EQ(r.path, dest);
    EXPECT_EQ(r.bytes, static_cast<int64_t>(content.size()));
    // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 200,000 bytes.
    EXPECT_TRUE(readAll(dest) == content);
    EXPECT_FALSE(fs::exists(dest + ".part"));
    EXPECT_FALSE(HttpClient::pendingResume(dest));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, 200000);
    EXPECT_EQ(progress.back().second, 200000);
    // The count of received bytes may repeat but must not go back, which would make a progress bar
    // jump.
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].first, progress[i - 1].first);
}

TEST_F(DownloadTest, DownloadsOfAThreadReuseOneConnectionAndOneMadeMidTransferGetsItsOwn) {
    // Neither end closes an idle connection while the test runs, however slowly it runs.
    core::settings::set("net.idleConnectionSeconds", 3600);
    server.svr.set_keep_alive_timeout(3600);
    server.svr.set_keep_alive_max_count(100);
    serveFile("/f");
    std::vector<int> ports;  // the client's end of each small download's connection
    server.svr.Get("/small", [&](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m);
            // The client's port stands for the connection: two requests with the same remote port
            // came over the same one.
            ports.push_back(req.remote_port);
        }
        res.set_content("ok", "text/plain");
    });
    server.start();
    int n = 0;
    auto small = [&] {
        auto r = HttpClient::download(server.url("/small"), (dir / ("s" + std::to_string(++n))).string());
        EXPECT_TRUE(r.ok) << (r.error ? r.error->localizedDescription : "");
    };
    small();
    small();
    // A transfer started from inside another's callback must not take the busy handle.
    DownloadOptions opts;
    bool nested = false;
    opts.progress = [&](int64_t got, int64_t) {
        // The outer transfer reports progress many times. The flag is set before the inner
        // download starts, so exactly one is made, while the outer transfer still occupies its
        // connection.
        if (got > 0 && !nested) {
            nested = true;
            small();
        }
    };
    auto r = HttpClient::download(server.url("/f"), dest, opts);
    ASSERT_TRUE(r.ok) << (r.error ? r.error->localizedDescription : "");
    EXPECT_TRUE(readAll(dest) == content);
    small();
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_NE(ports[2], ports[0]) << "the nested download had a connection of its own";
    // After the nested download the thread goes back to its first connection. In order, the four
    // small downloads use A, A, B and A, with the large one on A between the second and the last.
    EXPECT_EQ(ports[3], ports[0]);
}

TEST_F(DownloadTest, CutDownloadResumesByRange) {
    serveFile("/f");
    server.start();
    // Only the first request is broken off; the second download finds the counter at zero and gets
    // the rest.
    cuts = 1;
    auto first = HttpClient::download(server.url("/f"), dest);
    ASSERT_FALSE(first.ok);
    ASSERT_TRUE(first.error);
    EXPECT_EQ(first.error->code, core::urlerror::NetworkConnectionLost);
    // An incomplete file must not appear under its final name. What has arrived is found through
    // the resume record, and must be an exact beginning of the content.
    EXPECT_FALSE(fs::exists(dest));
    ASSERT_TRUE(first.resumeRecord);
    EXPECT_EQ(first.resumeRecord->url, server.url("/f"));
    int64_t kept = first.resumeRecord->bytesOnDisk;
    ASSERT_GT(kept, 0);
    ASSERT_LT(kept, static_cast<int64_t>(content.size()));
    EXPECT_EQ(readAll(first.resumeRecord->partialPath), content.substr(0, static_cast<size_t>(kept)));
    // The record has to survive being written out and read back, since another process may be the
    // one that continues.
    auto record = ResumeRecord::fromData(first.resumeRecord->toData());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->partialPath, first.resumeRecord->partialPath);

    // Called with the same arguments and no record. The client finds the partial and its record
    // beside dest on its own and asks for the bytes from kept onwards.
    auto second = HttpClient::download(server.url("/f"), dest);
    ASSERT_TRUE(second.ok) << (second.error ? second.error->localizedDescription : "");
    EXPECT_TRUE(second.resumed);
    EXPECT_TRUE(readAll(dest) == content);
    EXPECT_FALSE(fs::exists(dest + ".part"));
    std::lock_guard lock(m);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-");
}

// The client asks to go on at byte 1000 but gets the file from its beginning. It has to start
// over: appending the reply to the partial would give 201,000 bytes with the first thousand
// doubled.
TEST_F(DownloadTest, ServerSendingTheWholeFileAgainReplacesThePartial) {
    serveFile("/whole", false);
    server.start();
    fs::path partial = dest + ".part";
    // The temporary stream is destroyed at the end of the statement, which closes the file, so its
    // bytes are in place before the download looks at it.
    std::ofstream(partial, std::ios::binary) << content.substr(0, 1000);
    auto record = resumeRecord(server.url("/whole"), partial.string(), 1000);
    std::ofstream(dest + ".part.json") << record.toData();

    auto r = HttpClient::download(server.url("/whole"), dest);
    ASSERT_TRUE(r.ok) << r.status << " " << (r.error ? r.error->localizedDescription : "");
    EXPECT_FALSE(r.resumed);
    EXPECT_TRUE(readAll(dest) == content);
    std::lock_guard lock(m);
    EXPECT_EQ(ranges.at(0), "bytes=1000-");
}

// The partial holds 10 bytes, so a fitting reply would begin at byte 10. One that starts at 0 or
// does not say where it starts cannot be appended. A 416 is good news only if it names a total of
// 10, as the partial is then the entire file; a total of 99 means it is not.
TEST_F(DownloadTest, ResumeRepliesThatDoNotFitThePartial) {
    struct Case {
        const char* what;
        int status;
        std::string contentRange;
        std::string body;
        bool ok;
    } cases[] = {
        {"range from elsewhere", 206, "bytes 0-9/20", "0123456789", false},
        {"range without position", 206, "", "0123456789", false},
        {"unsatisfiable", 416, "bytes */99", "", false},
        {"already whole", 416, "bytes */10", "", true},
    };
    const Case* current = nullptr;
    serveScripted("/r", current);
    server.start();
    for (const auto& c : cases) {
        current = &c;
        // Removes what the case before left, both partial and finished file, so that each case
        // starts from just the ten bytes and the record written below.
        HttpClient::discardPartial(dest);
        fs::remove(dest);
        std::ofstream(dest + ".part", std::ios::binary) << "0123456789";
        std::ofstream(dest + ".part.json") << resumeRecord(server.url("/r"), dest + ".part", 10).toData();
        auto r = HttpClient::download(server.url("/r"), dest);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(fs::exists(dest), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(readAll(dest), "0123456789") << c.what;
        }
        // A partial that cannot be continued is not kept to fail again.
        EXPECT_FALSE(fs::exists(dest + ".part")) << c.what;
        EXPECT_FALSE(r.resumeRecord) << c.what;
    }
}

// The record names another URL, so its bytes must not be mixed with this file. The client sends no
// Range header and the old partial is gone from the result.
TEST_F(DownloadTest, PartialOfAnotherUrlIsNotContinued) {
    serveFile("/f");
    server.start();
    std::ofstream(dest + ".part", std::ios::binary) << "stale bytes";
    auto record = resumeRecord(server.url("/other"), dest + ".part", 11);
    std::ofstream(dest + ".part.json") << record.toData();
    auto r = HttpClient::download(server.url("/f"), dest);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(readAll(dest) == content);
    std::lock_guard lock(m);
    EXPECT_EQ(ranges.at(0), "");
}

TEST_F(DownloadTest, OversizeReplyHeadersSaySoAndWriteNothing) {
    server.svr.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Huge", std::string(1 << 20, 'h'));
        res.set_content("ok", "text/plain");
    });
    server.start();
    auto r = HttpClient::download(server.url("/huge"), dest);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, core::urlerror::BadServerResponse);
    EXPECT_EQ(r.error->localizedDescription, "the reply's headers are too large");
    EXPECT_FALSE(fs::exists(dest));
}

// The text of an error page must end up neither under the final name nor in a partial, where a
// later call would continue it as if it were the file.
TEST_F(DownloadTest, ErrorStatusWritesNothing) {
    server.svr.Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server.start();
    auto r = HttpClient::download(server.url("/gone"), dest);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 404);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, core::urlerror::BadServerResponse);
    EXPECT_FALSE(r.resumeRecord);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(dest + ".part"));
}

TEST_F(DownloadTest, SilentServerTimesOutAndLeavesNothing) {
    // Named apart from the fixture's own mutex m, which guards the recorded ranges; this one only
    // holds the handler back.
    std::mutex gate;
    std::condition_variable cv;
    bool release = false;
    server.svr.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        std::unique_lock lock(gate);
        cv.wait(lock, [&] { return release; });
        res.set_content("late", "text/plain");
    });
    server.start();
    DownloadOptions opts;
    opts.timeoutSeconds = 0.3;
    auto r = HttpClient::download(server.url("/stall"), dest, opts);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    cv.notify_all();
    // As the handler uses locals of this test, the server is stopped before the first assertion
    // that could return.
    server.stop();
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, core::urlerror::TimedOut);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(dest + ".part"));
    // Not one byte arrived, so there is nothing to go on from, and a record would promise a
    // partial that does not exist.
    EXPECT_FALSE(r.resumeRecord);
}

TEST_F(DownloadTest, CancelKeepsTheBytesForLater) {
    serveFile("/f");
    server.start();
    DownloadOptions opts;
    opts.cancel = makeCancelFlag();
    opts.progress = [&](int64_t got, int64_t) {
        // Sets the flag from inside the transfer, on the progress call that passes 20000 bytes.
        // The transfer may stop a little later, so the checks below ask for at least that many.
        if (got >= 20000) opts.cancel->store(true);
    };
    auto r = HttpClient::download(server.url("/f"), dest, opts);
    ASSERT_FALSE(r.ok);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, core::urlerror::Cancelled);
    EXPECT_FALSE(fs::exists(dest));
    ASSERT_TRUE(r.resumeRecord);
    EXPECT_GE(r.resumeRecord->bytesOnDisk, 20000);

    auto pending = HttpClient::pendingResume(dest);
    ASSERT_TRUE(pending);
    // The record on disk has to agree with the one returned. A count that is too high or too low
    // would make the next request begin at the wrong byte.
    EXPECT_EQ(pending->bytesOnDisk, r.resumeRecord->bytesOnDisk);
    auto done = HttpClient::download(server.url("/f"), dest);
    ASSERT_TRUE(done.ok);
    EXPECT_TRUE(done.resumed);
    EXPECT_TRUE(readAll(dest) == content);
}

// A validator is whatever the server sent and need not be valid UTF-8, which JSON text has to be.
// Such a record must still be written and read with its path and count intact.
TEST(ResumeRecordTest, BytesThatAreNotTextStillMakeARecord) {
    auto record = resumeRecord("http://127.0.0.1/f", "/tmp/f.part", 10);
    record.validator = "\"\xa3\xa3\x83\"";
    auto back = ResumeRecord::fromData(record.toData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->partialPath, "/tmp/f.part");
    EXPECT_EQ(back->bytesOnDisk, 10);
    // The odd bytes do not come back unchanged, so the validator is altered on the way. Losing it
    // is accepted here; losing the record would cost the bytes already fetched.
    EXPECT_NE(back->validator, record.validator);
}

TEST_F(DownloadTest, RecordStandsBesideThePartialFromTheFirstByte) {
    // What a process killed mid-transfer leaves must be enough to go on.
    server.svr.Get("/tagged", [this](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(m);
            // Joins both headers with a bar, so one string shows which range was asked for and
            // which validator went with it.
            ranges.push_back(req.get_header_value("Range") + "|" + req.get_header_value("If-Range"));
        }
        res.set_header("ETag", "\"v1\"");
        res.set_content_provider(content.size(), "video/mp2t", [this](size_t off, size_t len, httplib::DataSink& sink) {
            return sink.write(content.data() + off, std::min<size_t>(len, 8192));
        });
    });
    server.start();
    DownloadOptions opts;
    opts.cancel = makeCancelFlag();
    std::optional<ResumeRecord> seen;
    opts.progress = [&](int64_t got, int64_t) {
        // Looks once, at the first progress call with bytes received, and then cancels. The record
        // is read from disk in the middle of the transfer, as another process would find it after
        // a crash.
        if (seen || got <= 0) return;
        seen = HttpClient::pendingResume(dest);
        opts.cancel->store(true);
    };
    auto first = HttpClient::download(server.url("/tagged"), dest, opts);
    ASSERT_FALSE(first.ok);
    ASSERT_TRUE(seen) << "no record while the first bytes were on disk";
    EXPECT_EQ(seen->url, server.url("/tagged"));
    EXPECT_EQ(seen->validator, "\"v1\"");
    EXPECT_EQ(seen->totalBytes, static_cast<int64_t>(content.size()));
    EXPECT_GT(seen->bytesOnDisk, 0);

    // Read again after the cancel, because more bytes may have arrived since the first look, and
    // the next request starts from this newer count.
    auto pending = HttpClient::pendingResume(dest);
    ASSERT_TRUE(pending);
    auto second = HttpClient::download(server.url("/tagged"), dest);
    ASSERT_TRUE(second.ok) << (second.error ? second.error->localizedDescription : "");
    EXPECT_TRUE(second.resumed);
    EXPECT_TRUE(readAll(dest) == content);
    std::lock_guard lock(m);
    ASSERT_EQ(ranges.size(), 2u);
    // If-Range carries the ETag, so a server whose file has changed sends it whole instead of a
    // range that does not belong to the bytes kept.
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(pending->bytesOnDisk) + "-|\"v1\"");
}

// The partial has 10 bytes and the server has nothing to add. A total of 10, or an empty 206 that
// names no total, means the file is complete and only has to take its final name. A total of 20
// means that more is still to come.
TEST_F(DownloadTest, APartialHoldingTheWholeFileIsFinishedFromDisk) {
    struct Case {
        const char* what;
        int status;
        std::string contentRange;
        bool ok;
    } cases[] = {
        {"empty 206 naming the end", 206, "bytes */10", true},
        {"empty 206 naming nothing", 206, "", true},
        {"empty 206 of a longer file", 206, "bytes */20", false},
        {"416 at the end", 416, "bytes */10", true},
    };
    const Case* current = nullptr;
    server.svr.Get("/end", [&](const httplib::Request& req, httplib::Response& res) {
        const_cast<httplib::Request&>(req).ranges.clear();
        res.status = current->status;
        if (!current->contentRange.empty()) res.set_header("Content-Range", current->contentRange);
        res.set_content("", "application/octet-stream");
    });
    server.start();
    for (const auto& c : cases) {
        current = &c;
        HttpClient::discardPartial(dest);
        fs::remove(dest);
        std::ofstream(dest + ".part", std::ios::binary) << "0123456789";
        std::ofstream(dest + ".part.json") << resumeRecord(server.url("/end"), dest + ".part", 10).toData();
        auto r = HttpClient::download(server.url("/end"), dest);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(readAll(dest), "0123456789") << c.what;
            EXPECT_EQ(r.bytes, 10) << c.what;
        } else {
            // Not whole yet, and still good: kept for the next try.
            EXPECT_EQ(readAll(dest + ".part"), "0123456789") << c.what;
            ASSERT_TRUE(r.resumeRecord) << c.what;
            EXPECT_EQ(r.resumeRecord->bytesOnDisk, 10) << c.what;
        }
    }
}

// Here the earlier bytes lie under the final name itself, without a record. When asked to
// continue, the client begins at the file's size: 1234 bytes give "bytes=1234-", and the complete
// file gives "bytes=200000-", one past its last byte. When not asked, it fetches everything anew.
TEST_F(DownloadTest, AFileFinishedInPlaceIsContinuedOnlyWhenAskedFor) {
    serveFile("/f");
    server.start();
    struct Case {
        const char* what;
        bool continueExisting;
        std::string onDisk;
        std::string range;
    } cases[] = {
        {"whole file", true, content, "bytes=200000-"},
        {"short file", true, content.substr(0, 1234), "bytes=1234-"},
        {"not asked", false, content.substr(0, 1234), ""},
    };
    for (const auto& c : cases) {
        {
            // Locked in a block of its own, because the download below needs the handler to take
            // the same mutex.
            std::lock_guard lock(m);
            ranges.clear();
        }
        HttpClient::discardPartial(dest);
        // The file of the case before is still there, so it is cut to nothing before the new
        // beginning is written.
        std::ofstream(dest, std::ios::binary | std::ios::trunc) << c.onDisk;
        DownloadOptions opts;
        opts.continueExistingFile = c.continueExisting;
        opts.durable = false;
        auto r = HttpClient::download(server.url("/f"), dest, opts);
        ASSERT_TRUE(r.ok) << c.what << " " << r.status;
        EXPECT_TRUE(readAll(dest) == content) << c.what;
        EXPECT_FALSE(fs::exists(dest + ".part")) << c.what;
        EXPECT_FALSE(fs::exists(dest + ".part.json")) << c.what;
        std::lock_guard lock(m);
        ASSERT_EQ(ranges.size(), 1u) << c.what;
        EXPECT_EQ(ranges[0], c.range) << c.what;
    }
    // A path that does not exist does not make the call fail.
    EXPECT_TRUE(HttpClient::syncFiles({dest, dest + ".missing"}));
    std::vector<std::string> batch{dest};
    // Adds twelve files to the first, then checks that a list of thirteen succeeds and that
    // syncing left the content as it was.
    for (int i = 0; i < 12; ++i) {
        batch.push_back((dir / ("b" + std::to_string(i))).string());
        std::ofstream(batch.back(), std::ios::binary) << i;
    }
    EXPECT_TRUE(HttpClient::syncFiles(batch));
    EXPECT_TRUE(readAll(dest) == content);
}

// Written in place, the body goes straight to its name: nothing beside it
// while it arrives, nothing to move when it is whole.
TEST_F(DownloadTest, InPlaceWritesStraightToTheNameAndContinuesAShortFile) {
    serveFile("/f");
    server.start();
    // Each case has its own folder, so nothing of one can be taken for a leftover of another. The
    // last folder is not made beforehand: the client has to create both levels itself.
    struct Case {
        const char* what;
        std::string folder;  // below dir; made only when `make`
        bool make;
        std::optional<std::string> onDisk;
        bool continueExisting;
        std::string range;
    } cases[] = {
        {"fresh", "a", true, std::nullopt, false, ""},
        {"short file continued", "b", true, content.substr(0, 1234), true, "bytes=1234-"},
        {"short file not asked", "c", true, content.substr(0, 1234), false, ""},
        {"folder missing", "d/e", false, std::nullopt, false, ""},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(m);
            ranges.clear();
        }
        const std::string target = (dir / c.folder / "seg.ts").string();
        if (c.make) fs::create_directories(dir / c.folder);
        if (c.onDisk) std::ofstream(target, std::ios::binary) << *c.onDisk;
        DownloadOptions opts;
        opts.inPlace = true;
        opts.durable = false;
        opts.continueExistingFile = c.continueExisting;
        bool besideSeen = false, underNameSeen = false;
        opts.progress = [&](int64_t got, int64_t total) {
            // Looks only while the transfer is under way. The end is left out, since once all
            // bytes are there a file under the name would prove nothing about where they were
            // written.
            if (got <= 0 || got == total) return;
            besideSeen = besideSeen || fs::exists(target + ".part") || fs::exists(target + ".part.json");
            // Remembered in flags because the checks run after the download, when a partial that
            // had existed for a while could already have been moved away.
            underNameSeen = underNameSeen || fs::exists(target);
        };
        auto r = HttpClient::download(server.url("/f"), target, opts);
        ASSERT_TRUE(r.ok) << c.what << " " << r.status << " " << (r.error ? r.error->localizedDescription : "");
        EXPECT_TRUE(readAll(target) == content) << c.what;
        EXPECT_FALSE(besideSeen) << c.what;
        EXPECT_TRUE(underNameSeen) << c.what;
        EXPECT_FALSE(fs::exists(target + ".part")) << c.what;
        EXPECT_FALSE(fs::exists(target + ".part.json")) << c.what;
        std::lock_guard lock(m);
        ASSERT_EQ(ranges.size(), 1u) << c.what;
        EXPECT_EQ(ranges[0], c.range) << c.what;
    }
}

// What does not end well leaves what it leaves without inPlace: nothing under
// the name, the bytes in the partial with its record, continued by Range.
TEST_F(DownloadTest, InPlaceCutOrCancelledLeavesAPartialNotAShortFile) {
    serveFile("/f");
    server.start();
    // Ends the transfer in two ways: by the server, which breaks off at byte 50000, and by the
    // caller, who cancels after 20000. Both have to leave the same things behind.
    for (bool cancel : {false, true}) {
        HttpClient::discardPartial(dest);
        fs::remove(dest);
        {
            std::lock_guard lock(m);
            ranges.clear();
        }
        DownloadOptions opts;
        opts.inPlace = true;
        opts.durable = false;
        opts.cancel = makeCancelFlag();
        if (cancel)
            opts.progress = [&](int64_t got, int64_t) {
                if (got >= 20000) opts.cancel->store(true);
            };
        else cuts = 1;
        auto first = HttpClient::download(server.url("/f"), dest, opts);
        ASSERT_FALSE(first.ok) << cancel;
        // The bytes were going to the final name, so on a bad end the client has to take them away
        // from there, or a reader would find a short file that looks finished.
        EXPECT_FALSE(fs::exists(dest)) << cancel;
        ASSERT_TRUE(first.resumeRecord) << cancel;
        const int64_t kept = first.resumeRecord->bytesOnDisk;
        ASSERT_GT(kept, 0) << cancel;
        EXPECT_EQ(readAll(dest + ".part"), content.substr(0, static_cast<size_t>(kept))) << cancel;
        ASSERT_TRUE(HttpClient::pendingResume(dest)) << cancel;

        DownloadOptions again;
        again.inPlace = true;
        again.durable = false;
        auto second = HttpClient::download(server.url("/f"), dest, again);
        ASSERT_TRUE(second.ok) << cancel << " " << (second.error ? second.error->localizedDescription : "");
        EXPECT_TRUE(second.resumed) << cancel;
        EXPECT_TRUE(readAll(dest) == content) << cancel;
        EXPECT_FALSE(fs::exists(dest + ".part")) << cancel;
        EXPECT_FALSE(fs::exists(dest + ".part.json")) << cancel;
        std::lock_guard lock(m);
        ASSERT_EQ(ranges.size(), 2u) << cancel;
        // The second request goes on at the partial's end, so working in place does not cost the
        // bytes of the first try.
        EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-") << cancel;
    }
}

// A window of a file (a segment of a programme kept in one file) is asked for
// by Range and its file holds the window alone; cut in the middle, it goes on
// from offset + the bytes written, and only that window's partial is continued.
TEST_F(DownloadTest, AByteWindowIsFetchedAloneAndResumesWhereItsBytesEnd) {
    serveFile("/f");
    server.start();
    // Offset and length: the last byte asked for is 70000 + 30000 - 1 = 99999, which is the end
    // named in the Range headers below.
    const ByteWindow window{70000, 30000};
    const std::string expected = content.substr(70000, 30000);
    // Lists the requests expected in each case. A cut at 80000 leaves 10000 bytes and the next
    // request begins at 80000; a partial of 5000 bytes begins at 75000. A partial recorded for
    // another window, or for the whole file, is ignored, and the window is asked for from its
    // start.
    struct Case {
        const char* what;
        size_t cutAt;                         // absolute; 0: not cut
        std::optional<ByteWindow> partialOf;  // a partial of 5000 bytes left by an earlier run of this window
        bool inPlace;
        std::vector<std::string> ranges;
    } cases[] = {
        {"whole", 0, std::nullopt, false, {"bytes=70000-99999"}},
        {"cut and resumed", 80000, std::nullopt, false, {"bytes=70000-99999", "bytes=80000-99999"}},
        {"cut in place and resumed", 80000, std::nullopt, true, {"bytes=70000-99999", "bytes=80000-99999"}},
        {"partial of this window", 0, window, false, {"bytes=75000-99999"}},
        {"partial of another window", 0, ByteWindow{40000, 30000}, false, {"bytes=70000-99999"}},
        {"partial of the whole file", 0, std::nullopt, false, {"bytes=70000-99999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient::discardPartial(dest);
        fs::remove(dest);
        {
            std::lock_guard lock(m);
            ranges.clear();
        }
        // An empty partialOf stands both for no partial and for a partial of the whole file, so
        // the latter is picked out by the name of the case. Renaming that case would make it run
        // without its partial.
        if (c.partialOf || std::string_view(c.what) == "partial of the whole file") {
            const int64_t from = c.partialOf ? c.partialOf->offset : 0;
            std::ofstream(dest + ".part", std::ios::binary) << content.substr(static_cast<size_t>(from), 5000);
            auto record = resumeRecord(server.url("/f"), dest + ".part", 5000);
            record.window = c.partialOf;
            std::ofstream(dest + ".part.json") << record.toData();
        }
        DownloadOptions opts;
        opts.window = window;
        opts.inPlace = c.inPlace;
        std::vector<std::pair<int64_t, int64_t>> progress;
        opts.progress = [&](int64_t got, int64_t total) { progress.emplace_back(got, total); };
        if (c.cutAt) {
            // Both are set before the request, as the handler reads them when it arrives. The
            // count of one leaves the second download undisturbed.
            cutAt = c.cutAt;
            cuts = 1;
            auto first = HttpClient::download(server.url("/f"), dest, opts);
            ASSERT_FALSE(first.ok);
            EXPECT_FALSE(fs::exists(dest));
            ASSERT_TRUE(first.resumeRecord);
            EXPECT_EQ(first.resumeRecord->window, window);
            EXPECT_EQ(first.resumeRecord->bytesOnDisk, 10000);
            EXPECT_EQ(readAll(dest + ".part"), expected.substr(0, 10000));
        }
        // Drops the numbers of the transfer that was cut, so the last entry checked below belongs
        // to the one that finished.
        progress.clear();
        auto r = HttpClient::download(server.url("/f"), dest, opts);
        ASSERT_TRUE(r.ok) << (r.error ? r.error->localizedDescription : "");
        EXPECT_EQ(r.status, 206);
        EXPECT_EQ(r.bytes, 30000);
        // Resumed is expected after a cut or when the partial belongs to this very window. An
        // empty partialOf compares unequal to the window, so the whole-file case expects false.
        EXPECT_EQ(r.resumed, c.cutAt != 0 || c.partialOf == window);
        EXPECT_TRUE(readAll(dest) == expected);
        EXPECT_FALSE(fs::exists(dest + ".part"));
        EXPECT_FALSE(fs::exists(dest + ".part.json"));
        ASSERT_FALSE(progress.empty());
        // Progress counts within the window and includes the bytes kept from before: a resumed
        // transfer also ends at 30000 of 30000, not at the 20000 it fetched itself.
        EXPECT_EQ(progress.back(), (std::pair<int64_t, int64_t>{30000, 30000})) << "counted in the window";
        std::lock_guard lock(m);
        EXPECT_EQ(ranges, c.ranges);
    }
    // A file that holds the whole window already is finished from the disk.
    {
        std::lock_guard lock(m);
        ranges.clear();
    }
    DownloadOptions opts;
    opts.window = window;
    opts.inPlace = true;
    opts.continueExistingFile = true;
    // dest still holds the finished window from the last case. Its size equals the window's
    // length, so nothing is left to ask for and no request is sent.
    auto again = HttpClient::download(server.url("/f"), dest, opts);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.bytes, 30000);
    EXPECT_TRUE(readAll(dest) == expected);
    std::lock_guard lock(m);
    EXPECT_TRUE(ranges.empty());
}

// Replies that are not the window asked for are never written as its file:
// a whole file instead of a range (a server or cache that ignores ranges), a
// range from elsewhere or of another length, or none at all; a partial of the
// window is dropped with them (a whole file may mean the file changed).
TEST_F(DownloadTest, RepliesThatAreNotTheWindowFailWithTheirReasonAndWriteNothing) {
    // Pairs each unfitting reply with the exact message expected, since the message is what tells
    // the caller why it failed. The window is bytes 20 to 29, so the 416 naming a length of 15
    // lies before its start.
    struct Case {
        const char* what;
        int status;
        std::string contentRange;
        std::string body;
        std::string reason;
    } cases[] = {
        {"whole file", 200, "", std::string(100, 'w'),
         "the server sent the whole file (HTTP 200) instead of the byte range asked for"},
        {"empty whole file", 200, "", "",
         "the server sent the whole file (HTTP 200) instead of the byte range asked for"},
        {"range from elsewhere", 206, "bytes 0-9/100", "0123456789",
         "the server sent another byte range (bytes 0-9/100) than bytes 20-29"},
        {"shorter range", 206, "bytes 20-24/100", "01234",
         "the server sent another byte range (bytes 20-24/100) than bytes 20-29"},
        {"range without position", 206, "", "0123456789", "the server sent another byte range (none) than bytes 20-29"},
        {"beyond the end", 416, "bytes */15", "", "the byte range is beyond the end of the file"},
        {"error page", 404, "", "not here", "HTTP status 404"},
    };
    const Case* current = nullptr;
    serveScripted("/r", current);
    server.start();
    for (bool withPartial : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (withPartial ? " after a partial" : ""));
            current = &c;
            HttpClient::discardPartial(dest);
            fs::remove(dest);
            DownloadOptions opts;
            opts.window = ByteWindow{20, 10};
            if (withPartial) {
                // Four bytes of the window are there already, so the client asks for 24 to 29
                // instead of 20 to 29.
                std::ofstream(dest + ".part", std::ios::binary) << "0123";
                auto record = resumeRecord(server.url("/r"), dest + ".part", 4);
                record.window = opts.window;
                std::ofstream(dest + ".part.json") << record.toData();
            }
            auto r = HttpClient::download(server.url("/r"), dest, opts);
            EXPECT_FALSE(r.ok);
            ASSERT_TRUE(r.error);
            std::string reason = c.reason;
            if (withPartial) {
                // The request went on from the partial's end.
                auto at = reason.find("than bytes 20-29");
                // The text replaced is 16 characters long. Messages that do not name the range
                // asked for lack it and stay as they are.
                if (at != std::string::npos) reason.replace(at, 16, "than bytes 24-29");
            }
            EXPECT_EQ(r.error->localizedDescription, reason);
            EXPECT_FALSE(fs::exists(dest));
            // An error page says nothing about the bytes kept; its caller decides.
            const bool kept = withPartial && c.status == 404;
            // The partial goes with every reply that casts doubt on its bytes and stays after the
            // 404; without an earlier partial none may appear. The record returned has to say the
            // same.
            EXPECT_EQ(fs::exists(dest + ".part"), kept);
            EXPECT_EQ(r.resumeRecord.has_value(), kept);
        }
    }
    // A window that cannot be asked for is refused before any request.
    DownloadOptions empty;
    // A length of zero has no last byte, so it cannot be written as a Range header, and the caller
    // gets BadURL.
    empty.window = ByteWindow{10, 0};
    auto r = HttpClient::download(server.url("/r"), dest, empty);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, core::urlerror::BadURL);
}

TEST(ResumeRecordTest, RoundTripsAndRefusesImpossibleCounts) {
    auto record = resumeRecord("http://h/a", "/x.part", 42);
    record.validator = "\"e\"";
    record.totalBytes = 100;
    auto back = ResumeRecord::fromData(record.toData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->url, "http://h/a");
    EXPECT_EQ(back->bytesOnDisk, 42);
    EXPECT_EQ(back->validator, "\"e\"");
    EXPECT_EQ(back->totalBytes, 100);
    // A record without the optional fields is still read. The total becomes -1, meaning not known,
    // and no window means that the partial is of the whole file.
    auto older = ResumeRecord::fromData(R"({"url":"u","partialPath":"/p"})");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->totalBytes, -1);
    EXPECT_FALSE(older->window);
    // Numbers that cannot describe a partial make the record invalid, rather than being clamped: a
    // negative count, one too big for a signed 64-bit integer, an empty window, a negative offset,
    // and an offset of 9223372036854775807 with length 1, whose end would overflow. A window that
    // is not a pair of numbers is refused too.
    for (std::string_view data :
         {R"({"url":"u","partialPath":"/p","bytesOnDisk":-5})",
          R"({"url":"u","partialPath":"/p","bytesOnDisk":18446744073709551615})",
          R"({"url":"u","partialPath":"/p","window":[5,0]})", R"({"url":"u","partialPath":"/p","window":[-1,10]})",
          R"({"url":"u","partialPath":"/p","window":[9223372036854775807,1]})",
          R"({"url":"u","partialPath":"/p","window":[18446744073709551615,1]})",
          R"({"url":"u","partialPath":"/p","window":"0-9"})"})
        EXPECT_FALSE(ResumeRecord::fromData(data)) << data;
    record.window = ByteWindow{1000, 500};
    back = ResumeRecord::fromData(record.toData());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->window, record.window);
}

// Covers empty input, text that is not JSON, JSON that is not an object, a URL of the wrong type
// and a record without a path. All give an empty result, so a damaged file beside a partial only
// means that there is nothing to continue.
TEST(ResumeRecordTest, RejectsDataThatIsNoRecord) {
    for (std::string_view data : {"", "garbage", "[]", "{\"url\":1,\"partialPath\":\"/x\"}", "{\"url\":\"u\"}"})
        EXPECT_FALSE(ResumeRecord::fromData(data)) << data;
}

}  // namespace
}  // namespace net

namespace net {
namespace {

// Answers every connection with one scripted reply, byte for byte, once the
// request's head (and the body it announces, if any) has arrived.
class ScriptedReplyServer {
public:
    // Listens before the thread starts, so a client may connect as soon as the constructor
    // returns. The checks are EXPECT because ASSERT cannot be used in a constructor.
    explicit ScriptedReplyServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listening socket down wakes the thread out of accept(), which then fails and
    // ends serve(). Without that the join would wait for another client.
    ~ScriptedReplyServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/r"; }

private:
    void serve() {
        // Takes connections one after the other, each answered with the same bytes, so one server
        // can serve both the perform() and the download() of a case.
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string got;
            char buf[4096];
            // A request head may come in several parts, so reading goes on until the blank line
            // that ends it. A client that closes early ends the wait as well.
            while (got.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
            }
            ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_WR);
            // Reads on until the client closes. Closing a socket with unread input can reset the
            // connection, and the client could lose the reply it was about to read.
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }
    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The client asks for no interim reply; one it did not ask for ends the
// exchange with a clear error before the reply after it is read (the HTTP
// library reads freed memory on some folded lines after one). A request
// that asks for "100-continue" itself still takes the 100.
TEST(HttpClientInterim, AnUnaskedInterimReplyIsRefusedBeforeTheReplyAfterIt) {
    const std::string folded = "HTTP/1.1 200\n K\rOoCntent-Length: 2\r\n\r\nok";
    const std::string plain = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    struct Case {
        const char* name;
        std::string reply;
        bool ok;
    };
    // Two replies put an interim one in front of the final one and must fail; the last has the
    // final one alone and must pass, which shows that the refusal is due to the interim reply and
    // not to the scripted server.
    const Case cases[] = {
        {"a 100 before a folded line with a bare CR", "HTTP/1.1 100 Continue\r\n\r\n" + folded, false},
        {"an early hint before a plain reply", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + plain, false},
        {"a plain reply", plain, true},
    };
    auto dir = fs::temp_directory_path() / ("zv-interim-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReplyServer server(c.reply);
        auto res = HttpClient::perform(request(server.url()));
        EXPECT_EQ(res.ok(), c.ok);
        auto file = dir / "f";
        // Makes sure that a file found after the download was written by this case.
        fs::remove(file);
        auto dl = HttpClient::download(server.url(), file.string());
        EXPECT_EQ(dl.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(res.body, "ok");
            continue;
        }
        // Both entry points have to refuse for the same stated reason, not merely fail in some
        // way.
        for (const core::ErrorPtr& error : {res.error, dl.error}) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, core::urlerror::BadServerResponse);
            EXPECT_NE(error->localizedDescription.find("interim reply"), std::string::npos)
                << error->localizedDescription;
        }
        EXPECT_FALSE(fs::exists(file));
    }
    // The same 100 in front of the same reply is accepted here, because the request carries the
    // Expect header that asks for it. The body must be that of the final reply.
    ScriptedReplyServer asked("HTTP/1.1 100 Continue\r\n\r\n" + plain);
    auto res = HttpClient::perform(request(asked.url(), "POST", "x=1", {{"Expect", "100-continue"}}));
    EXPECT_TRUE(res.ok()) << (res.error ? res.error->localizedDescription : "");
    EXPECT_EQ(res.body, "ok");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace net
