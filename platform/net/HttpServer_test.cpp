#include "platform/net/HttpServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/HttpClient.h"
#include "platform/net/NetTestSupport.h"

namespace net {
namespace {

namespace fs = std::filesystem;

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
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return reply;
    }
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    ::send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) reply.text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (reply.text.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(reply.text.c_str() + 9);
    return reply;
}

class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("zvnet-srv-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "media" / "sub");
        std::ofstream(root / "media" / "a.txt") << "0123456789";
        std::ofstream(root / "media" / "sub" / "b.ts") << "segment";
        std::ofstream(root / "secret.txt") << "TOPSECRET";
        fs::create_symlink(root / "secret.txt", root / "media" / "link.txt");
        fs::create_directory_symlink(root, root / "media" / "up");
        fs::create_symlink(root / "media" / "a.txt", root / "media" / "inside.txt");
        ASSERT_TRUE(server.serveFolder("/media", (root / "media").string()));
        ASSERT_TRUE(server.start("127.0.0.1", 0));
    }
    void TearDown() override {
        server.stop();
        fs::remove_all(root);
    }
    std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server.port()) + path; }

    fs::path root;
    HttpServer server;
};

TEST_F(HttpServerTest, ServesFilesOnlyFromItsFolder) {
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
    };
    for (const auto& c : cases) {
        auto reply = rawGet(server.port(), c.target);
        if (c.served) {
            EXPECT_EQ(reply.status, 200) << c.target;
            EXPECT_TRUE(reply.text.ends_with("\r\n\r\n" + c.body)) << c.target;
        } else {
            EXPECT_TRUE(reply.status == 403 || reply.status == 404 || reply.status == 400)
                << c.target << " -> " << reply.status;
        }
        EXPECT_EQ(reply.text.find("TOPSECRET"), std::string::npos) << c.target;
    }
}

TEST_F(HttpServerTest, ByteRangesGetPartialContent) {
    auto req = request(url("/media/a.txt"), "GET", "", {{"Range", "bytes=2-5"}});
    auto res = HttpClient::perform(req);
    ASSERT_FALSE(res.error);
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.body, "2345");
    EXPECT_EQ(res.header("Content-Range"), "bytes 2-5/10");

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
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
    std::ofstream(root / "media" / "big.ts", std::ios::binary) << big;
    std::string dest = (root / "out" / "big.ts").string();
    fs::create_directories(root / "out");
    std::ofstream(dest + ".part", std::ios::binary) << big.substr(0, 30000);
    auto record = resumeRecord(url("/media/big.ts"), dest + ".part", 30000);
    std::ofstream(dest + ".part.json") << record.toData();

    auto r = HttpClient::download(url("/media/big.ts"), dest);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.resumed);
    std::ifstream in(dest, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == big);
}

TEST_F(HttpServerTest, RoutesSeeCapturesQueryBodyAndPeer) {
    ServerRequest seen;
    server.route("GET", R"(/api/item/(\d+))", [&](const ServerRequest& req, ServerResponse& res) {
        seen = req;
        res.body = "item " + req.matches.at(1) + " " + req.query.at("lang");
        res.headers.emplace_back("X-Served", "yes");
    });
    server.route("POST", "/api/echo", [](const ServerRequest& req, ServerResponse& res) {
        res.status = 201;
        res.contentType = "application/json";
        res.body = req.body;
    });
    server.route("GET", "/api/boom", [](const ServerRequest&, ServerResponse&) { throw std::runtime_error("x"); });
    EXPECT_FALSE(server.route("GET", "(unclosed", [](const ServerRequest&, ServerResponse&) {}));

    auto res = HttpClient::perform(request(url("/api/item/42?lang=zh"), "GET", "", {{"X-Box", "1"}}));
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "item 42 zh");
    EXPECT_EQ(res.header("X-Served"), "yes");
    EXPECT_EQ(seen.remoteAddress, "127.0.0.1");
    EXPECT_GT(seen.remotePort, 0);
    EXPECT_EQ(seen.header("x-box"), "1");

    res = HttpClient::perform(request(url("/api/echo"), "POST", "{\"a\":1}"));
    EXPECT_EQ(res.status, 201);
    EXPECT_EQ(res.body, "{\"a\":1}");
    EXPECT_EQ(res.header("Content-Type"), "application/json");

    EXPECT_EQ(HttpClient::perform(request(url("/api/item/x"))).status, 404);
    EXPECT_EQ(HttpClient::perform(request(url("/api/boom"))).status, 500);
}

TEST_F(HttpServerTest, BindsOnlyWhatItIsGivenAndStopsCleanly) {
    EXPECT_EQ(server.host(), "127.0.0.1");
    int port = server.port();
    ASSERT_GT(port, 0);

    HttpServer second;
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

TEST(HttpServerFolders, MissingFolderIsRefused) {
    HttpServer s;
    EXPECT_FALSE(s.serveFolder("/x", "/nonexistent/zv/folder"));
}

}  // namespace
}  // namespace net
