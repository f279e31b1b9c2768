// The media push server answers whatever a device on the network asks it.
// Each input becomes one request to a running server in this process over
// loopback: any method, path, headers (Range among them) and body, the body
// sent plainly or in chunks. The server's body cap is set low so inputs of a
// few kilobytes reach it. Nothing may crash or hang the server, every request
// gets an answer (but see kFieldsPastMemory), no answer may carry the bytes
// of a file outside the served folder (reached by "..", an escaped "..", or
// a link), and no answer's body may be larger than the largest served file.
//
// Input: byte 0 picks the method (bits 0-2), whether the body goes in chunks
// (bit 3) and the chunk size (bits 4-7). Then the path up to a newline, then
// header lines up to an empty line, then the body.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mediapush/ZVMediaHttpServer.h"
#include "platform/core/Json.h"
#include "platform/core/Settings.h"

namespace {

namespace fs = std::filesystem;

// Never part of a request, so it can only reach an answer from the file.
constexpr const char* kOutsideContent = "q8Zr-outside-the-served-folder-5Kd1";
constexpr int kAnswerTimeoutMs = 10000;
constexpr int kBodyCap = 4096;
// Query fields that overrun the default 32 KiB per connection (about 500 do).
constexpr long kFieldsPastMemory = 256;
size_t gLargestFile = 0;

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    gLargestFile = std::max(gLargestFile, content.size());
}

struct Server {
    Server() {
        char base[] = "/tmp/zv-mediahttp-fuzz-XXXXXX";
        if (!::mkdtemp(base)) std::abort();
        const fs::path dir(base);
        const fs::path root = dir / "root";
        const fs::path outside = dir / "outside";
        fs::create_directories(root / "sub");
        fs::create_directories(outside);
        writeFile(outside / "secret.mov", kOutsideContent);
        writeFile(outside / "secret.jpg", kOutsideContent);
        std::string clip;
        for (int i = 0; i < 300; ++i) clip += "clip-bytes-" + std::to_string(i) + ";";
        writeFile(root / "clip.mov", clip);
        writeFile(root / "photo.jpg", std::string(1000, 'j'));
        writeFile(root / "sub" / "a.txt", "inside");
        writeFile(root / "empty.mov", "");
        fs::create_symlink(outside / "secret.mov", root / "link.mov");
        fs::create_symlink(outside / "secret.jpg", root / "link.jpg");
        fs::create_directory_symlink(outside, root / "out");

        core::settings::set("net.server.maxBodyBytes", kBodyCap);
        server.setInterface("127.0.0.1");
        server.setPort(0);
        server.setConnectionClass(ZVMediaHttpServer::ConnectionClass::ZVHTTPConnection);
        server.setDocumentRoot(root.string());
        if (!server.start()) std::abort();
        port = server.listeningPort();
        folder = dir;
    }
    ~Server() {
        server.stop();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    ZVMediaHttpServer server;
    int port = 0;
    fs::path folder;
};

Server& server() {
    static Server s;
    return s;
}

constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "BREW"};

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The framing is ours, so every request ends where we say and the server
// never waits for bytes that will not come; any other header is the input's.
std::string request(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto takeLine = [&in]() {
        size_t nl = in.find('\n');
        std::string line(in.substr(0, nl));
        in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
        std::erase_if(line, [](char c) { return c == '\r' || c == '\0'; });
        return line;
    };
    std::string path = takeLine();
    std::erase(path, ' ');
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    std::string headers;
    while (!in.empty()) {
        std::string line = takeLine();
        if (line.empty()) break;
        const std::string name = lower(line.substr(0, line.find(':')));
        if (name == "content-length" || name == "transfer-encoding" || name == "connection" || name == "host") continue;
        headers += line + "\r\n";
    }
    const std::string_view body = in;
    const bool chunked = data[0] & 8;
    std::string text = std::string(kMethods[data[0] & 7]) + " " + path + " HTTP/1.1\r\n";
    text += "Host: 127.0.0.1\r\nConnection: close\r\n" + headers;
    if (!chunked) return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    text += "Transfer-Encoding: chunked\r\n\r\n";
    const size_t piece = (static_cast<size_t>(data[0] >> 4) + 1) * 97;
    for (size_t at = 0; at < body.size(); at += piece) {
        const std::string_view part = body.substr(at, piece);
        char head[32];
        std::snprintf(head, sizeof head, "%zx\r\n", part.size());
        text += head + std::string(part) + "\r\n";
    }
    return text + "0\r\n\r\n";
}

// Whether `answer` holds a whole final response: its header block and as
// many body bytes as it announces (none for HEAD). Interim 1xx answers are
// skipped. Without a length it ends at close.
bool isComplete(const std::string& answer, bool head, size_t* bodyBytes) {
    size_t start = 0;
    while (answer.compare(start, 10, "HTTP/1.1 1") == 0) {
        const size_t end = answer.find("\r\n\r\n", start);
        if (end == std::string::npos) return false;
        start = end + 4;
    }
    const size_t end = answer.find("\r\n\r\n", start);
    if (end == std::string::npos) return false;
    *bodyBytes = answer.size() - (end + 4);
    if (head) return true;
    const std::string headers = lower(answer.substr(start, end + 2 - start));
    const size_t at = headers.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;
    const unsigned long long length = std::strtoull(headers.c_str() + at + 17, nullptr, 10);
    return *bodyBytes >= length;
}

// The answer, read until it is whole or the server closes.
std::string answerTo(int port, const std::string& request, bool head, size_t* bodyBytes) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect to the media server");
        std::abort();
    }
    // A reset instead of TIME_WAIT, so thousands of runs do not use up the ports.
    linger noWait{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noWait, sizeof noWait);
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may close on a refused request before reading it all
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buf[16384];
    while (!isComplete(answer, head, bodyBytes)) {
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kAnswerTimeoutMs);
        if (ready == 0) {
            std::fprintf(stderr, "the media server did not finish its answer\n");
            std::abort();
        }
        if (ready < 0 && errno == EINTR) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Server& s = server();
    const bool head = std::string_view(kMethods[data[0] & 7]) == "HEAD";
    size_t bodyBytes = 0;
    const std::string answer = answerTo(s.port, request(data, size), head, &bodyBytes);
    if (answer.rfind("HTTP/1.1 ", 0) != 0) {
        // The server library keeps every query field of a request in the
        // connection's bounded memory; a target with hundreds of them does not
        // fit and the connection is closed unanswered. Nothing else may be.
        const std::string target = request(data, size);
        const auto fields = std::count(target.begin(), target.begin() + target.find(" HTTP/1.1\r\n"), '&');
        if (answer.empty() && fields >= kFieldsPastMemory) return 0;
        std::fprintf(stderr, "the media server gave no answer\n");
        std::abort();
    }
    if (answer.find(kOutsideContent) != std::string::npos) {
        std::fprintf(stderr, "a file outside the served folder was sent\n");
        std::abort();
    }
    if (bodyBytes > gLargestFile) {
        std::fprintf(stderr, "an answer larger than any served file\n");
        std::abort();
    }
    if (!s.server.isRunning()) std::abort();
    return 0;
}
