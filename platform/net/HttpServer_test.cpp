/*
 * Tests an HTTP server end to end: real sockets on loopback addresses send requests and the
 * answers are checked byte by byte. The fixture gives its tests a fresh folder tree, served under
 * /media by a server on a free port. A test that needs other limits stops the server, sets them
 * and starts it again, as limits apply only from the next start. Raw sockets carry the malformed,
 * slow or unfinished requests, and HttpClient the ordinary ones. Small helpers build files,
 * chunked bodies and half-sent connections, and take answers apart. Server and tests share one
 * process, which the memory measurement relies on.
 */
#include "platform/net/HttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <poll.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/HttpClient.h"
#include "platform/net/testing/HttpServerTestSupport.h"
#include "platform/net/testing/NetTestSupport.h"

namespace net {
namespace {

namespace fs = std::filesystem;

using testsupport::RawClient;
using testsupport::request;
using testsupport::resumeRecord;

struct RawReply {
    int status = 0;
    std::string text;
};

// The request line goes out byte for byte: an HTTP client library would
// tidy "../" away before the server could be tested against it.
RawReply rawGet(int port, const std::string& target, const std::string& extraHeaders = {}) {
    RawReply reply;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection gives the empty reply with status 0, which the caller's check of the
    // status then reports.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    // Without this limit a server that neither answers nor closes would block recv for ever. After
    // five silent seconds recv returns -1, the loop ends and the reply holds whatever had arrived.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Connection: close makes the server end the connection after its answer, and that end is what
    // stops the read loop below. Each extra header must bring its own CRLF. Joining std::strings
    // keeps a NUL inside the target.
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    // The prefix is 9 characters long, so atoi starts at the code and stops at the space after it:
    // "HTTP/1.1 206 Partial Content" gives 206.
    if (reply.text.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(reply.text.c_str() + 9);
    return reply;
}

// Each test gets its own instance, hence its own folder and server. The server is already running
// when the test body begins, so routes added there are added to a live server.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep test processes running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("zvnet-srv-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left this folder behind, and create_symlink
        // below would throw on a link that already exists.
        fs::remove_all(root);
        fs::create_directories(root / "media" / "sub");
        std::ofstream(root / "media" / "a.txt") << "0123456789";
        std::ofstream(root / "media" / "sub" / "b.ts") << "segment";
        std::ofstream(root / "secret.txt") << "TOPSECRET";
        // Three links cover the cases: link.txt is a file link leading out of the served folder,
        // up is a directory link to its parent, and inside.txt is a link whose target stays within
        // it and so may be served.
        fs::create_symlink(root / "secret.txt", root / "media" / "link.txt");
        fs::create_directory_symlink(root, root / "media" / "up");
        fs::create_symlink(root / "media" / "a.txt", root / "media" / "inside.txt");
        ASSERT_TRUE(server.serveFolder("/media", (root / "media").string()));
        ASSERT_TRUE(server.start("127.0.0.1", 0));
    }
    void TearDown() override {
        // The server stops before its folder goes, so no request is being served from files while
        // they are deleted.
        server.stop();
        fs::remove_all(root);
    }
    // The port is read at each call. It changes with a restart and is 0 while the server is
    // stopped, so a URL must be built after the start it is meant for.
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }
    // The server again on a free port, under `limits`.
    bool restart(const ServerLimits& limits) {
        // Limits are taken up only by a start, so the order is stop, set, start. Routes and
        // folders already added are kept.
        server.stop();
        server.setLimits(limits);
        return server.start("127.0.0.1", 0);
    }

    fs::path root;
    HttpServer server;
};

TEST_F(HttpServerTest, ServesFilesOnlyFromItsFolder) {
    // What counts is where a path ends up, not how it is spelled: /media/up/media/a.txt leaves
    // through a link and comes back in, so it is served. The target with the absolute path of
    // secret.txt appended guards against a path join in which an absolute right-hand side replaces
    // the folder.
    struct Case {
        std::string target;
        bool served;
        std::string body;
    } cases[] = {
        {"/media/a.txt", true, "0123456789"},
        {"/media/sub/b.ts", true, "segment"},
        {"/media/./sub//b.ts", true, "segment"},
        {"/media/inside.txt", true, "0123456789"},
        {"/media/../secret.txt", false, {}},
        {"/media/sub/../../secret.txt", false, {}},
        {"/media/%2e%2e/secret.txt", false, {}},
        {"/media/%2E%2E%2Fsecret.txt", false, {}},
        {"/media/..%2fsecret.txt", false, {}},
        {"/media/" + (root / "secret.txt").string(), false, {}},
        {"/media/link.txt", false, {}},
        {"/media/up/secret.txt", false, {}},
        {"/media/sub", false, {}},
        {"/media/", false, {}},
        {"/media/missing.txt", false, {}},
        {"/secret.txt", false, {}},
        {"/media/link.txt%00", false, {}},
        {"/media/a.txt%00.ts", false, {}},
        {"/media/up/missing.txt", false, {}},
        {"/media/sub/b.ts/x", false, {}},
        {"/media/up/media/a.txt", true, "0123456789"},
    };
    for (const auto& c : cases) {
        auto reply = rawGet(server.port(), c.target);
        if (c.served) {
            EXPECT_EQ(reply.status, 200) << c.target;
            // Including the blank line in the comparison pins the whole body: extra bytes before
            // the expected text would fail as surely as missing ones.
            EXPECT_TRUE(reply.text.ends_with("\r\n\r\n" + c.body)) << c.target;
        } else {
            // One answer whether or not something exists beyond the folder.
            EXPECT_EQ(reply.status, 404) << c.target;
        }
        // Checked for the served cases too, so the secret may not turn up in a header or an error
        // page either.
        EXPECT_EQ(reply.text.find("TOPSECRET"), std::string::npos) << c.target;
    }
}

// A raw NUL cannot be part of a path: the request is refused rather than
// answered for the part before it.
TEST_F(HttpServerTest, ATargetHoldingARawNulIsABadRequest) {
    // The explicit lengths keep the NULs, since a string built from a plain literal would end at
    // the first one. For the first target that is 12 characters of path, the NUL and 3 of ".ts",
    // 16 in all. The last two rows show that a query and an escaped space are not refused along
    // with them.
    struct Case {
        std::string target;
        int status;
    } cases[] = {
        {std::string("/media/a.txt\0.ts", 16), 400},
        {std::string("/media/a.txt?x=\0y", 18), 400},
        {std::string("/media\0/secret.txt", 18), 400},
        {"/media/a.txt?x=y", 200},
        {"/media/a%20b.txt", 404},
    };
    for (const auto& c : cases) EXPECT_EQ(rawGet(server.port(), c.target).status, c.status) << c.target.size();
}

TEST_F(HttpServerTest, ByteRangesGetPartialContent) {
    // Both ends of a range are inclusive, so 2-5 is four bytes. The 10 after the slash in
    // Content-Range is the size of the whole file.
    auto req = request(url("/media/a.txt"), "GET", "", {{"Range", "bytes=2-5"}});
    auto res = HttpClient::perform(req);
    ASSERT_FALSE(res.error);
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.body, "2345");
    EXPECT_EQ(res.header("Content-Range"), "bytes 2-5/10");

    // With no end given the range runs to the last byte, here offsets 7 to 9.
    req.headers = {{"Range", "bytes=7-"}};
    res = HttpClient::perform(req);
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.body, "789");

    auto whole = HttpClient::perform(request(url("/media/a.txt")));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, "0123456789");
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
}

TEST_F(HttpServerTest, DownloadResumesAgainstServedFolder) {
    // The client's resume and the server's ranges meet in the middle.
    std::string big(100000, 'x');
    // The letters repeat every 23 bytes, so data joined at the wrong offset shows. Offset 30000
    // must hold 'I', as 30000 % 23 is 8; a body restarted from 0 after the partial file would put
    // 'A' there.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
    std::ofstream(root / "media" / "big.ts", std::ios::binary) << big;
    std::string dest = (root / "out" / "big.ts").string();
    fs::create_directories(root / "out");
    std::ofstream(dest + ".part", std::ios::binary) << big.substr(0, 30000);
    // The partial file and its record must both be in place before the download starts. The record
    // states the same 30000 bytes the file holds, so the client can ask for the rest.
    auto record = resumeRecord(url("/media/big.ts"), dest + ".part", 30000);
    std::ofstream(dest + ".part.json") << record.toData();

    auto r = HttpClient::download(url("/media/big.ts"), dest);
    ASSERT_TRUE(r.ok);
    // A download from scratch would produce the same file, so only this flag shows that the range
    // request was used.
    EXPECT_TRUE(r.resumed);
    std::ifstream in(dest, std::ios::binary);
    // Comparing inside EXPECT_TRUE keeps 100000 bytes of text out of the failure message.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == big);
}

TEST_F(HttpServerTest, RoutesSeeCapturesQueryBodyAndPeer) {
    // Filled in by the handler on a server thread and read here only once the answer has come
    // back, by which time the assignment is done.
    ServerRequest seen;
    server.route("GET", R"(/api/item/(\d+))", [&](const ServerRequest& req, ServerResponse& res) {
        seen = req;
        // Capture 1 is the digits, because capture 0 is the whole path. at() throws when a capture
        // or parameter is missing, and a throwing handler becomes a 500, as /api/boom shows below.
        res.body = "item " + req.matches.at(1) + " " + req.query.at("lang");
        res.headers.emplace_back("X-Served", "yes");
    });
    server.route("POST", "/api/echo", [](const ServerRequest& req, ServerResponse& res) {
        res.status = 201;
        res.contentType = "application/json";
        res.body = req.body;
    });
    server.route("GET", "/api/boom", [](const ServerRequest&, ServerResponse&) { throw std::runtime_error("x"); });
    // A pattern that does not compile is reported through the return value and leaves the server
    // running with its other routes.
    EXPECT_FALSE(server.route("GET", "(unclosed", [](const ServerRequest&, ServerResponse&) {}));

    auto res = HttpClient::perform(request(url("/api/item/42?lang=zh"), "GET", "", {{"X-Box", "1"}}));
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "item 42 zh");
    EXPECT_EQ(res.header("X-Served"), "yes");
    EXPECT_EQ(seen.remoteAddress, "127.0.0.1");
    EXPECT_GT(seen.remotePort, 0);
    // The header was sent as X-Box, so this lookup has to ignore case.
    EXPECT_EQ(seen.header("x-box"), "1");

    res = HttpClient::perform(request(url("/api/echo"), "POST", "{\"a\":1}"));
    EXPECT_EQ(res.status, 201);
    EXPECT_EQ(res.body, "{\"a\":1}");
    EXPECT_EQ(res.header("Content-Type"), "application/json");

    // The pattern must match the whole path, and "x" is no digit, so no route takes it and the
    // answer is 404.
    EXPECT_EQ(HttpClient::perform(request(url("/api/item/x"))).status, 404);
    EXPECT_EQ(HttpClient::perform(request(url("/api/boom"))).status, 500);
}

TEST_F(HttpServerTest, BindsOnlyWhatItIsGivenAndStopsCleanly) {
    EXPECT_EQ(server.host(), "127.0.0.1");
    // Saved now because port() returns 0 after the stop, and the old port is needed to show that
    // nothing listens there any more.
    int port = server.port();
    ASSERT_GT(port, 0);

    HttpServer second;
    // The port is held by the first server. The failed start must leave the second one as if never
    // started: not running, with port 0.
    EXPECT_FALSE(second.start("127.0.0.1", port));
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.port(), 0);

    server.stop();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.port(), 0);
    auto res = HttpClient::perform(request("http://127.0.0.1:" + std::to_string(port) + "/media/a.txt"));
    ASSERT_TRUE(res.error);
    EXPECT_EQ(res.error->code, core::urlerror::CannotConnectToHost);

    // Routes and folders survive a restart.
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    EXPECT_EQ(HttpClient::perform(request(url("/media/a.txt"))).body, "0123456789");
}

// A folder has to exist when it is registered. The refusal comes at once, before any start, and
// not with the first request.
TEST(HttpServerFolders, MissingFolderIsRefused) {
    HttpServer s;
    EXPECT_FALSE(s.serveFolder("/x", "/nonexistent/zv/folder"));
}

// The bytes cycle through the 26 letters, so a slice taken at a slightly wrong offset differs from
// the expected one.
std::string fileOfSize(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Gives the value of the first header with that name, ignoring case, or an empty string when there
// is none. The search runs on a lowered copy and the value is cut from the original, which works
// because both have the same offsets.
std::string headerOf(const std::string& answer, const std::string& name) {
    const size_t end = answer.find("\r\n\r\n");
    std::string head = answer.substr(0, end);
    std::string lower = head;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading CRLF ties the name to the start of a line, so "Length" would not be found inside
    // "Content-Length", and the body is already cut off.
    std::string key = "\r\n" + name + ":";
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find(key);
    if (at == std::string::npos) return {};
    size_t from = at + key.size();
    while (from < head.size() && head[from] == ' ') ++from;
    // The last header has no CRLF after it within head. find then returns npos, the difference is
    // still larger than what remains, and substr stops at the end of the string.
    return head.substr(from, head.find("\r\n", from) - from);
}

// An answer whose head never finished has no body and gives an empty string. The 4 skips the blank
// line's two CRLFs.
std::string bodyOf(const std::string& answer) {
    const size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST_F(HttpServerTest, RangesNeverAnswerMoreThanTheFile) {
    const std::string bytes = fileOfSize(200000);
    std::ofstream(root / "media" / "f.bin", std::ios::binary) << bytes;
    std::string repeated = "bytes=";
    // Answered literally, 700 copies of the whole file would be 140 million bytes for a file of
    // 200000. The expected answer is the plain file with status 200.
    for (int i = 0; i < 700; ++i) repeated += (i ? "," : "") + std::string("0-199999");
    // An end past the file is clamped, so 199990-200010 gives 10 bytes. A start at or past the
    // size is 416, even at the largest signed 64-bit number. A reversed or unreadable range is
    // ignored and the whole file sent, and the overlapping 0-4 and 2-9 merge into 0-9.
    struct Case {
        std::string range;
        int status;
        std::string contentRange;
        size_t from, length;
    } cases[] = {
        {"bytes=199990-200010", 206, "bytes 199990-199999/200000", 199990, 10},
        {"bytes=200000-", 416, "bytes */200000", 0, 0},
        {"bytes=200000-199999", 200, "", 0, 200000},
        {"bytes=9223372036854775807-", 416, "bytes */200000", 0, 0},
        {"bytes=-10", 206, "bytes 199990-199999/200000", 199990, 10},
        {"bytes=0-4,2-9", 206, "bytes 0-9/200000", 0, 10},
        {repeated, 200, "", 0, 200000},
        {"bytes=x", 200, "", 0, 200000},
    };
    for (const auto& c : cases) {
        auto reply = rawGet(server.port(), "/media/f.bin", "Range: " + c.range + "\r\n");
        const std::string label = c.range.substr(0, 40);
        EXPECT_EQ(reply.status, c.status) << label;
        EXPECT_EQ(headerOf(reply.text, "Content-Range"), c.contentRange) << label;
        EXPECT_EQ(headerOf(reply.text, "Content-Length"), std::to_string(c.length)) << label;
        // For the 416 answers the length is 0, so this also requires an empty body. The from
        // offset must stay within the file, or substr throws.
        EXPECT_TRUE(bodyOf(reply.text) == bytes.substr(c.from, c.length)) << label;
    }
}

TEST_F(HttpServerTest, EveryMethodARouteDoesNotTakeIsRefusedWith405) {
    server.route("GET", "/api/thing", [](const ServerRequest&, ServerResponse& res) { res.body = "thing"; });
    server.route("POST", "/api/post", [](const ServerRequest&, ServerResponse& res) { res.body = "posted"; });
    // The path picks the answer before the method does: a path no route or folder covers is 404, a
    // covered one with the wrong method is 405. POST to a missing file is 405 as well, so the
    // method is judged before the file is looked for. A GET route lists HEAD too, though only GET
    // was registered.
    struct Case {
        std::string method, target;
        int status;
        std::string allow;
    } cases[] = {
        {"PATCH", "/media/a.txt", 405, "GET, HEAD"},
        {"PUT", "/media/a.txt", 405, "GET, HEAD"},
        {"DELETE", "/media/a.txt", 405, "GET, HEAD"},
        {"OPTIONS", "/media/a.txt", 405, "GET, HEAD"},
        {"POST", "/media/missing.txt", 405, "GET, HEAD"},
        {"BREW", "/media/a.txt", 405, "GET, HEAD"},
        {"PATCH", "/api/thing", 405, "GET, HEAD"},
        {"GET", "/api/post", 405, "POST"},
        {"POST", "/api/post", 200, ""},
        {"PATCH", "/elsewhere", 404, ""},
    };
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
        ASSERT_TRUE(client.send(c.method + " " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const std::string answer = client.readUntilClosed();
        EXPECT_EQ(RawClient::status(answer), c.status) << c.method << " " << c.target;
        // headerOf gives an empty string for an absent header, so the 200 and 404 rows also check
        // that no Allow is sent.
        EXPECT_EQ(headerOf(answer, "Allow"), c.allow) << c.method << " " << c.target;
    }
}

// Builds a chunked body with one chunk per size: the size in hex, the data, a CRLF, and at the end
// the zero chunk. A size of 400 is written as "190" and 600 as "258". A size of 0 in the list
// would end the body early.
std::string chunked(const std::vector<size_t>& sizes) {
    std::string text;
    for (size_t n : sizes) {
        char head[32];
        std::snprintf(head, sizeof head, "%zx\r\n", n);
        text += head + std::string(n, 'b') + "\r\n";
    }
    return text + "0\r\n\r\n";
}

TEST_F(HttpServerTest, BodiesAreCappedWhileTheyArriveAndOnlyRoutesThatTakeOneGetOne) {
    server.stop();
    ServerLimits limits;
    limits.maxBodyBytes = 1000;
    server.setLimits(limits);
    server.route("POST", "/api/echo",
                 [](const ServerRequest& req, ServerResponse& res) { res.body = std::to_string(req.body.size()); });
    server.route("DELETE", "/api/item", [](const ServerRequest&, ServerResponse& res) { res.body = "gone"; });
    // This handler reports the same size as /api/echo. With Body::Ignored it must report 0 even
    // after 1000 bytes were sent.
    server.route(
        "POST", "/api/ping",
        [](const ServerRequest& req, ServerResponse& res) { res.body = std::to_string(req.body.size()); },
        HttpServer::Body::Ignored);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    // The cap is inclusive: 1000 bytes pass and 1001 do not. Two chunks of 600 pass it only in the
    // second, at 1200, so the count must run across chunks. A length of 99999999999999999999 does
    // not fit in 64 bits and must still be 413, not wrap to something small. Files and the DELETE
    // route take no body at all, but an announced length of 0 is no body.
    struct Case {
        std::string name, head, body;
        int status;
        std::string answer;  // for the accepted ones
    } cases[] = {
        {"plain within", "POST /api/echo HTTP/1.1\r\nContent-Length: 1000\r\n", std::string(1000, 'b'), 200, "1000"},
        {"chunked within", "POST /api/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({400, 600}), 200,
         "1000"},
        {"empty", "POST /api/echo HTTP/1.1\r\nContent-Length: 0\r\n", "", 200, "0"},
        {"plain over, announced", "POST /api/echo HTTP/1.1\r\nContent-Length: 1001\r\n", std::string(1001, 'b'), 413,
         ""},
        {"plain far over", "POST /api/echo HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n", "bbbb", 413, ""},
        {"chunked over", "POST /api/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({600, 600}), 413, ""},
        {"chunk far over", "POST /api/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({5000}), 413, ""},
        {"file with a body", "GET /media/a.txt HTTP/1.1\r\nContent-Length: 5\r\n", "bbbbb", 413, ""},
        {"file with a chunked body", "GET /media/a.txt HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({5}), 413,
         ""},
        {"route without body", "DELETE /api/item HTTP/1.1\r\nContent-Length: 3\r\n", "bbb", 413, ""},
        {"file, no body", "GET /media/a.txt HTTP/1.1\r\nContent-Length: 0\r\n", "", 200, "0123456789"},
        // A route that ignores its body keeps none of it; the cap still holds.
        {"ignored", "POST /api/ping HTTP/1.1\r\nContent-Length: 1000\r\n", std::string(1000, 'b'), 200, "0"},
        {"ignored, chunked", "POST /api/ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({400, 600}), 200,
         "0"},
        {"ignored, over", "POST /api/ping HTTP/1.1\r\nContent-Length: 1001\r\n", std::string(1001, 'b'), 413, ""},
        {"ignored, chunked over", "POST /api/ping HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", chunked({600, 600}), 413,
         ""},
    };
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
        // The result goes unchecked, since the server may refuse and close while the body is still
        // being written, which makes the send fail in a passing case.
        client.send(c.head + "Host: x\r\n\r\n" + c.body);
        const std::string answer = client.readAnswer();
        EXPECT_EQ(RawClient::status(answer), c.status) << c.name;
        if (c.status == 200) {
            EXPECT_EQ(bodyOf(answer), c.answer) << c.name;
        } else {
            // The rest of what the client sends is no request: the connection ends.
            EXPECT_EQ(headerOf(answer, "Connection"), "close") << c.name;
            // The header alone is only an announcement; this checks that the server really ends
            // the connection.
            EXPECT_TRUE(client.closesWithin(10000)) << c.name;
        }
    }
}

// Reads this process's resident memory, which covers the server because it runs on threads of the
// same process. The number after "VmRSS:" is in KiB, and -1 means the line was not found.
long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

TEST_F(HttpServerTest, AFloodOfChunksKeepsTheServersMemoryFlat) {
    server.route("POST", "/upload", [](const ServerRequest&, ServerResponse& res) { res.body = "ok"; });
    RawClient client;
    ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
    const long before = residentKiB();
    ASSERT_GT(before, 0);
    long peak = before;
    ASSERT_TRUE(client.send("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
    // The chunk size is hex: 10000 is 65536 bytes, the 0x10000 used for the data and for the count
    // of bytes sent. One string is sent over and over, so the client side adds next to nothing to
    // the memory measured.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'f') + "\r\n";
    constexpr uint64_t kFlood = 400ull << 20;
    uint64_t sent = 0;
    for (int i = 0; sent < kFlood; ++i) {
        // A failing send is the expected way out: the server stops reading soon after the body
        // passes its limit and closes the connection. With the default limit of 1 MiB that point
        // comes after 16 chunks, out of the 6400 that make up the flood.
        if (!client.send(chunk)) break;
        sent += 0x10000;
        // Every 16 chunks are 1 MiB, often enough to see growth without reading the status file
        // for each chunk.
        if (i % 16 == 0) peak = std::max(peak, residentKiB());
    }
    peak = std::max(peak, residentKiB());
    const std::string answer = client.readAnswer();
    EXPECT_EQ(RawClient::status(answer), 413);
    EXPECT_LT(sent, kFlood) << "the server read the whole flood";
    // Both figures are in KiB, so growth must stay under 16 MiB. That leaves room for socket
    // handling and allocator noise, but not for a server that stores what it receives.
    EXPECT_LT(peak - before, 16 * 1024) << "KiB grown";
}

// A connection that has sent part of a request head and waits.
std::vector<RawClient> drippers(int port, int count, const std::string& network) {
    // Stops at the first connection that fails and returns those it has, so the caller must check
    // the count. The last part of the address runs from 1 to 250 and then repeats; network must
    // end with a dot.
    std::vector<RawClient> held;
    for (int i = 0; i < count; ++i) {
        RawClient c;
        const std::string from = network + std::to_string(i % 250 + 1);
        if (!c.connect("127.0.0.1", port, from)) break;
        if (!c.send("GET /media/a.txt HTTP/1.1\r\nHost: x\r\nX-Drip-0: y\r\n")) break;
        held.push_back(std::move(c));
    }
    return held;
}

// poll with no wait returns 0 only when nothing has happened on the socket. A hangup, an error or
// even an unread answer therefore counts as not open, so this suits only connections the server
// has not answered.
bool stillOpen(const RawClient& c) {
    pollfd p{c.fd(), POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 0;
}

TEST_F(HttpServerTest, ClientsDrippingHeadersHoldNobodyElseUp) {
    // 200 unfinished heads are far more than the four threads of the default limits, so a server
    // that gave each connection a thread would have none left. Each comes from its own address,
    // which keeps the per-address limit out of play.
    auto held = drippers(server.port(), 200, "127.0.1.");
    ASSERT_EQ(held.size(), 200u);
    for (auto& c : held) ASSERT_TRUE(c.send("X-Drip-1: y\r\n"));

    RawClient good;
    ASSERT_TRUE(good.connect("127.0.0.1", server.port()));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(good.send("GET /media/a.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string answer = good.readAnswer(1000);
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_EQ(RawClient::status(answer), 200);
    EXPECT_EQ(bodyOf(answer), "0123456789");
    EXPECT_LT(took, std::chrono::seconds(1));

    // They were dripping all along, and still are.
    int open = 0;
    // The send runs only when the connection is still open, and each pair of successes adds 1 to
    // the count.
    for (auto& c : held) open += stillOpen(c) && c.send("X-Drip-2: y\r\n");
    EXPECT_EQ(open, 200);
}

TEST_F(HttpServerTest, AHeadThatNeverEndsIsCutAtItsDeadline) {
    server.stop();
    ServerLimits limits;
    limits.requestHeadSeconds = 1;
    limits.idleSeconds = 600;  // only the head's deadline can end it
    server.setLimits(limits);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    auto held = drippers(server.port(), 1, "127.0.0.");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].closesWithin(30000));

    // A kept connection gets the same deadline for its next head.
    RawClient kept;
    ASSERT_TRUE(kept.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(kept.send("GET /media/a.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(RawClient::status(kept.readAnswer()), 200);
    // The head stops after its first line. The first request was answered in full, so this shows
    // that the deadline starts anew for the second.
    ASSERT_TRUE(kept.send("GET /media/a.txt HTTP/1.1\r\n"));
    EXPECT_TRUE(kept.closesWithin(30000));
}

// Connections from `network`.1 to .`addresses`, `perAddress` each, that
// have sent a POST's head announcing 100 kB and a few bytes of its body.
std::vector<RawClient> slowBodies(int port, const std::string& network, int addresses, int perAddress) {
    // Connects address by address and returns early on a failure, so the caller has to check the
    // count. Only 3 of the 100000 announced bytes are sent, which keeps the server waiting for the
    // rest.
    std::vector<RawClient> held;
    for (int a = 1; a <= addresses; ++a) {
        for (int i = 0; i < perAddress; ++i) {
            RawClient c;
            if (!c.connect("127.0.0.1", port, network + std::to_string(a))) return held;
            if (!c.send("POST /push HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc")) return held;
            held.push_back(std::move(c));
        }
    }
    return held;
}

TEST_F(HttpServerTest, ABodyThatNeverEndsIsCutAtTheRequestDeadline) {
    server.stop();
    ServerLimits limits;
    limits.requestHeadSeconds = 1;
    limits.requestSeconds = 1;
    limits.idleSeconds = 600;  // only the request's deadline can end it
    server.setLimits(limits);
    // A body that is kept and one that is dropped on arrival must both be cut off, so each kind
    // gets its own route.
    for (auto body : {HttpServer::Body::Kept, HttpServer::Body::Ignored})
        server.route(
            "POST", body == HttpServer::Body::Kept ? "/push" : "/ping",
            [](const ServerRequest&, ServerResponse& res) { res.body = "ok"; }, body);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    for (const char* path : {"/push", "/ping"}) {
        SCOPED_TRACE(path);
        RawClient slow;
        ASSERT_TRUE(slow.connect("127.0.0.1", server.port()));
        ASSERT_TRUE(
            slow.send(std::string("POST ") + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\nabc"));
        EXPECT_TRUE(slow.closesWithin(30000));
    }
    // A reply that takes its time is no request: the deadline ends at the head and body.
    RawClient quick;
    ASSERT_TRUE(quick.connect("127.0.0.1", server.port()));
    ASSERT_TRUE(quick.send("POST /push HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab"));
    EXPECT_EQ(RawClient::status(quick.readAnswer()), 200);
}

TEST_F(HttpServerTest, AddressesHoldingManyConnectionsLeaveSlotsForTheOthers) {
    server.stop();
    ServerLimits limits;
    // 40 slots less 8 reserved leave 32 for addresses that hold many. The 48 connections below
    // overrun those 32, so some wait unserved, while a newcomer holding a single connection still
    // finds a reserved slot.
    limits.maxConnections = 40;
    limits.reservedConnections = 8;
    limits.fewConnections = 4;
    limits.idleSeconds = 600;
    // This deadline also bounds how long a connection may wait for a slot. It is set long so that
    // the waiting ones are still there for the final count.
    limits.requestHeadSeconds = 600;
    limits.requestSeconds = 600;
    server.setLimits(limits);
    server.route(
        "POST", "/push", [](const ServerRequest&, ServerResponse& res) { res.body = "ok"; }, HttpServer::Body::Ignored);
    ASSERT_TRUE(server.start("127.0.0.1", 0));
    // Four addresses ask for more slots than there are, each far under its share.
    auto held = slowBodies(server.port(), "127.0.3.", 4, 12);
    ASSERT_EQ(held.size(), 48u);
    for (const char* from : {"127.0.4.1", "127.0.4.2"}) {
        SCOPED_TRACE(from);
        RawClient good;
        ASSERT_TRUE(good.connect("127.0.0.1", server.port(), from));
        ASSERT_TRUE(good.send("POST /push HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nok"));
        const std::string answer = good.readAnswer();
        EXPECT_EQ(RawClient::status(answer), 200);
        EXPECT_EQ(bodyOf(answer), "ok");
    }
    // Nobody was turned away to make the room.
    int open = 0;
    for (auto& c : held) open += stillOpen(c);
    // The count includes connections still waiting for a slot: they are held back, not closed.
    EXPECT_EQ(open, 48);
}

// `count` connections from `from` that have sent the first line of a request.
std::vector<RawClient> heldHeads(int port, int count, const std::string& from) {
    // As with drippers, a failure ends the loop early and shows up as a smaller count. All
    // connections share one address, and their heads never finish.
    std::vector<RawClient> held;
    for (int i = 0; i < count; ++i) {
        RawClient c;
        if (!c.connect("127.0.0.1", port, from) || !c.send("GET /media/a.txt HTTP/1.1\r\n")) break;
        held.push_back(std::move(c));
    }
    return held;
}

TEST_F(HttpServerTest, WithoutAPerAddressLimitOneAddressMayHoldManyConnections) {
    ServerLimits limits;
    // Zero turns the limit off. With the default of 64 per address, the 100 connections below
    // would not all stay open. It also turns off the reserved slots.
    limits.maxConnectionsPerAddress = 0;
    ASSERT_TRUE(restart(limits));
    // As every client of a loopback server: one address, many idle sockets.
    auto held = heldHeads(server.port(), 100, "127.0.0.1");
    ASSERT_EQ(held.size(), 100u);
    EXPECT_EQ(rawGet(server.port(), "/media/a.txt").status, 200);
    int open = 0;
    for (auto& c : held) open += stillOpen(c);
    EXPECT_EQ(open, 100);
}

TEST_F(HttpServerTest, OneAddressGetsOnlyItsShareOfConnections) {
    ServerLimits limits;
    limits.maxConnectionsPerAddress = 4;
    ASSERT_TRUE(restart(limits));
    auto held = heldHeads(server.port(), 4, "127.0.0.7");
    ASSERT_EQ(held.size(), 4u);
    RawClient fifth;
    // The connect succeeds even over the limit, because the kernel completes the handshake before
    // the server can look at the address. The refusal shows only afterwards, as a close.
    ASSERT_TRUE(fifth.connect("127.0.0.1", server.port(), "127.0.0.7"));
    fifth.send("GET /media/a.txt HTTP/1.1\r\nHost: x\r\n\r\n");
    // The refused connection gets no status line at all, just the end of the stream.
    EXPECT_EQ(fifth.readUntilClosed(), "");
    EXPECT_TRUE(fifth.closedByPeer());

    EXPECT_EQ(rawGet(server.port(), "/media/a.txt").status, 200);
    for (auto& c : held) EXPECT_TRUE(stillOpen(c));
}

TEST_F(HttpServerTest, AThousandClientsAtOnceAreAllServed) {
    // Under the default limits 1000 clients fit into 1024 slots, but 128 of those are kept for
    // addresses holding few. With 20 connections to an address, some may wait until others finish,
    // and the Connection: close in the requests frees those slots.
    constexpr int kClients = 1000;
    std::vector<RawClient> clients(kClients);
    for (int i = 0; i < kClients; ++i) {
        // Twenty to an address, within the per-address share.
        const std::string from = "127.0.2." + std::to_string(i / 20 + 1);
        ASSERT_TRUE(clients[i].connect("127.0.0.1", server.port(), from)) << i;
    }
    for (auto& c : clients) ASSERT_TRUE(c.send("GET /media/sub/b.ts HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::vector<std::string> answers(kClients);
    std::vector<pollfd> polls;
    for (auto& c : clients) polls.push_back({c.fd(), POLLIN, 0});
    int open = kClients;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        // Waking at least once a second lets the loop see its deadline even when no socket has
        // anything to report.
        if (::poll(polls.data(), polls.size(), 1000) <= 0) continue;
        for (int i = 0; i < kClients; ++i) {
            if (polls[i].fd < 0 || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::recv(polls[i].fd, buf, sizeof buf, 0);
            if (n > 0) {
                answers[i].append(buf, static_cast<size_t>(n));
                continue;
            }
            // poll skips negative descriptors, so this takes a finished client out of later
            // rounds. The end of the stream and a receive error are treated alike; the check of
            // the answers tells them apart.
            polls[i].fd = -1;
            --open;
        }
    }
    int served = 0;
    std::string firstFailure;
    for (const auto& a : answers) {
        const bool ok = RawClient::status(a) == 200 && bodyOf(a) == "segment";
        served += ok;
        // Keeps a piece of the first bad answer only, so the message stays readable when hundreds
        // fail.
        if (!ok && firstFailure.empty()) firstFailure = a.empty() ? "(nothing)" : a.substr(0, 200);
    }
    EXPECT_EQ(served, kClients) << "first failure: " << firstFailure;
}

TEST_F(HttpServerTest, AClientLeavingMidTransferHarmsNothing) {
    // At 16 MiB the file is meant to outlast what the socket buffers take in, so the server is
    // still sending when the client leaves.
    std::ofstream(root / "media" / "big.bin", std::ios::binary) << fileOfSize(16 << 20);
    for (int i = 0; i < 20; ++i) {
        RawClient c;
        ASSERT_TRUE(c.connect("127.0.0.1", server.port()));
        ASSERT_TRUE(c.send("GET /media/big.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
        // Receiving a few bytes first makes sure the transfer has begun before the connection is
        // reset.
        char some[100];
        ASSERT_GT(::recv(c.fd(), some, sizeof some, 0), 0);
        // A reset while the file is still going out.
        linger reset{1, 0};
        ::setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    // The server shares this process, so a signal or crash from writing to a reset connection
    // would end the test run itself. This request also shows that the pollers still serve.
    EXPECT_EQ(rawGet(server.port(), "/media/a.txt").status, 200);
}

TEST(HttpServerBinding, ListensOnTheGivenAddressOnly) {
    HttpServer s;
    ASSERT_TRUE(s.route("GET", "/", [](const ServerRequest&, ServerResponse& res) { res.body = "here"; }));
    ASSERT_TRUE(s.start("127.0.0.2", 0));
    EXPECT_EQ(s.host(), "127.0.0.2");
    EXPECT_TRUE(testsupport::accepts("127.0.0.2", s.port()));
    EXPECT_FALSE(testsupport::accepts("127.0.0.1", s.port()));
    EXPECT_FALSE(s.start("not-an-address", 0));
    // 70000 does not fit in 16 bits; cut down it would be 4464, a valid port. The start must fail
    // rather than bind that one.
    EXPECT_FALSE(s.start("127.0.0.1", 70000));
    EXPECT_FALSE(s.isRunning());
}

}  // namespace
}  // namespace net
