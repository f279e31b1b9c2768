// The media push server answers whatever a device on the network asks it.
// The request line and headers are read by the server library; what our code
// adds is the routing, the confinement of a path to the served folder and the
// sending of files by byte ranges. So each input is a method, a request path
// and a Range value, sent as one request to a running server on loopback.
// Nothing may crash or hang the server, every request gets an answer, and no
// answer may carry the bytes of a file outside the served folder (reached by
// "..", an escaped "..", or a link).
//
// Input: byte 0 picks the method; the rest is the path, then optionally a
// newline and the Range value.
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

namespace {

namespace fs = std::filesystem;

// Never part of a request, so it can only reach an answer from the file.
constexpr const char* kOutsideContent = "q8Zr-outside-the-served-folder-5Kd1";
constexpr int kAnswerTimeoutMs = 10000;

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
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
        fs::create_symlink(outside / "secret.mov", root / "link.mov");
        fs::create_symlink(outside / "secret.jpg", root / "link.jpg");
        fs::create_directory_symlink(outside, root / "out");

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

constexpr const char* kMethods[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "PATCH", "GET"};

// Line breaks would start further requests or headers of the fuzzer's making;
// the one request sent asks the server to close, so its end is the answer's end.
// A raw NUL only makes the server library wait out its read time-out; an
// escaped one ("%00") still reaches our path checks.
std::string request(const uint8_t* data, size_t size) {
    std::string path;
    std::string range;
    bool hasRange = false;
    for (size_t i = 1; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' && !hasRange) {
            hasRange = true;
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\0') continue;
        (hasRange ? range : path) += c;
    }
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    std::string text = std::string(kMethods[data[0] & 7]) + " " + path + " HTTP/1.1\r\n";
    text += "Host: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n";
    if (hasRange) text += "Range: " + range + "\r\n";
    return text + "\r\n";
}

// Whether `answer` holds a whole response: its header block and as many body
// bytes as it announces (none for HEAD). Without a length it ends at close.
bool isComplete(const std::string& answer, bool head) {
    const size_t end = answer.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    if (head) return true;
    std::string headers = answer.substr(0, end + 2);
    for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = headers.find("\r\ncontent-length:");
    if (at == std::string::npos) return false;
    const unsigned long long length = std::strtoull(headers.c_str() + at + 17, nullptr, 10);
    return answer.size() - (end + 4) >= length;
}

// The answer, read until it is whole or the server closes. A request line the
// server library cannot read leaves it unaware of "Connection: close", so it
// answers and then keeps the connection open for its keep-alive time.
std::string answerTo(int port, const std::string& request, bool head) {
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
        if (n <= 0) break;  // the server may close on a bad request before reading it all
        sent += static_cast<size_t>(n);
    }
    std::string answer;
    char buf[16384];
    while (!isComplete(answer, head)) {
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
    const std::string answer = answerTo(s.port, request(data, size), std::string_view(kMethods[data[0] & 7]) == "HEAD");
    if (answer.rfind("HTTP/1.1 ", 0) != 0) {
        std::fprintf(stderr, "the media server gave no answer\n");
        std::abort();
    }
    if (answer.find(kOutsideContent) != std::string::npos) {
        std::fprintf(stderr, "a file outside the served folder was sent\n");
        std::abort();
    }
    if (!s.server.isRunning()) std::abort();
    return 0;
}
