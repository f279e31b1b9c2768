/*
 * Runs the server on a temporary folder and talks to it through raw sockets, so what is checked is
 * the bytes a client receives. The fixture starts a fresh server per test on a free port, and the
 * tests read that port back before connecting. They cover the bound address, the paths and methods
 * answered, links and special files, idle connections and byte ranges.
 */
#include "download/LocalHlsServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/core/FileLocations.h"
#include "platform/net/testing/HttpServerTestSupport.h"

namespace download {
namespace {

using net::testsupport::RawClient;

class LocalHlsServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = core::files::makeTempDir("zv-local-hls");
        core::files::makeDirs(root + "/docs/ep1");
        core::files::writeFileAtomic(root + "/docs/ep1/movie.m3u8", "#EXTM3U\n");
        core::files::writeFileAtomic(root + "/docs/ep1/id0.ts", "0123456789");
        // Lies beside the document root but has a served extension, so only its location can get
        // it refused.
        core::files::writeFileAtomic(root + "/secret.ts", "secret");
        ASSERT_TRUE(server.start(root + "/docs", 0));
    }
    void TearDown() override {
        // The server stops before its folder is deleted, so no request meets a half-removed tree.
        server.stop();
        core::files::removeFile(root);
    }
    // The head is a method and path only; "Connection: close" makes the server end the answer,
    // which is what readUntilClosed waits for.
    std::string ask(const std::string& head) {
        RawClient c;
        if (!c.connect("127.0.0.1", server.port())) return {};
        c.send(head + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        return c.readUntilClosed();
    }
    std::string root;
    LocalHlsServer server;
};

TEST_F(LocalHlsServerTest, ListensOnLoopbackOnly) {
    EXPECT_TRUE(net::testsupport::accepts("127.0.0.1", server.port()));
    EXPECT_FALSE(net::testsupport::accepts("127.0.0.2", server.port()));
}

TEST_F(LocalHlsServerTest, AnswersReadsOfItsFilesAndNothingElse) {
    struct Case {
        std::string head;
        int status;
    } cases[] = {
        {"GET /ep1/id0.ts", 200},       {"HEAD /ep1/movie.m3u8", 200}, {"GET /ep1/../../secret.ts", 404},
        {"GET /%2e%2e/secret.ts", 404}, {"GET /ep1/missing.ts", 404},  {"POST /ep1/id0.ts", 405},
        {"PATCH /ep1/id0.ts", 405},     {"DELETE /ep1/id0.ts", 405},
    };
    for (const auto& c : cases) {
        const std::string answer = ask(c.head);
        EXPECT_EQ(RawClient::status(answer), c.status) << c.head;
        // The word is both the file's content and part of the request path, so a refusal that
        // echoed the path would fail as well.
        EXPECT_EQ(answer.find("secret"), std::string::npos) << c.head;
    }
}

// Links are followed only where they stay inside the root, and only regular
// files are sent: a FIFO under a served name is refused at once (no poller
// waits for a writer), and so is a folder.
TEST_F(LocalHlsServerTest, LinksStayInsideTheRootAndOnlyRegularFilesAreSent) {
    const std::string docs = root + "/docs";
    ASSERT_EQ(::symlink((docs + "/ep1").c_str(), (docs + "/inlink").c_str()), 0);
    ASSERT_EQ(::symlink((docs + "/ep1/id0.ts").c_str(), (docs + "/ep1/in.ts").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/secret.ts").c_str(), (docs + "/ep1/out.ts").c_str()), 0);
    // "/outdir/secret.ts" resolves to the file beside docs, outside the root.
    ASSERT_EQ(::symlink(root.c_str(), (docs + "/outdir").c_str()), 0);
    ASSERT_EQ(::mkfifo((docs + "/ep1/fifo.ts").c_str(), 0600), 0);
    ASSERT_TRUE(core::files::makeDirs(docs + "/ep1/dir.ts"));
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {"/ep1/id0.ts", 200},       {"/inlink/id0.ts", 200}, {"/ep1/in.ts", 200},  {"/ep1/out.ts", 404},
        {"/outdir/secret.ts", 404}, {"/ep1/fifo.ts", 404},   {"/ep1/dir.ts", 404}, {"/ep1/missing.ts", 404},
    };
    for (const auto& c : cases) {
        const std::string answer = ask("GET " + c.path);
        EXPECT_EQ(RawClient::status(answer), c.status) << c.path;
        if (c.status == 200) {
            EXPECT_TRUE(answer.ends_with("\r\n\r\n0123456789")) << c.path;
        }
        EXPECT_EQ(answer.find("secret"), std::string::npos) << c.path;
    }
}

TEST_F(LocalHlsServerTest, IdleSocketsOfOtherLocalProcessesDoNotShutThePlayerOut) {
    std::vector<RawClient> idle(100);
    for (auto& c : idle) {
        ASSERT_TRUE(c.connect("127.0.0.1", server.port()));
        // Without the blank line the head stays unfinished, so each of the 100 sockets keeps its
        // connection open while the player asks.
        ASSERT_TRUE(c.send("GET /ep1/id0.ts HTTP/1.1\r\n"));
    }
    for (int i = 0; i < 36; ++i) EXPECT_EQ(RawClient::status(ask("GET /ep1/id0.ts")), 200) << i;
}

// The file has ten bytes, at positions 0 to 9: 2-5 gives "2345", 8-100 is cut at 9 and gives "89",
// and 10- starts past the end, hence 416 with an empty body.
TEST_F(LocalHlsServerTest, SegmentsAreReadByRanges) {
    struct Case {
        std::string range;
        int status;
        std::string tail;  // the end of the answer
    } cases[] = {
        {"bytes=2-5", 206, "\r\n\r\n2345"},
        {"bytes=8-100", 206, "\r\n\r\n89"},
        {"bytes=10-", 416, "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        RawClient client;
        ASSERT_TRUE(client.connect("127.0.0.1", server.port()));
        client.send("GET /ep1/id0.ts HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + c.range + "\r\n\r\n");
        const std::string answer = client.readUntilClosed();
        EXPECT_EQ(RawClient::status(answer), c.status) << c.range;
        EXPECT_TRUE(answer.ends_with(c.tail)) << c.range;
    }
}

}  // namespace
}  // namespace download
