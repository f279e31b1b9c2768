#pragma once
// A scripted XMPP server on loopback for tests (test-only): plain streams,
// any PLAIN login accepted, the resource bound as asked, and then whatever
// the test makes it send, produced piece by piece as the client reads it
// (so hundreds of megabytes cost the test nothing). Keepalive pings are
// answered (each answer followed by a message, which tells a test that the
// answer has arrived) or left unanswered as told. One thread; connections one after
// the other (the client's wire probes a plain server once before the
// library's own connection).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace net::testsupport {

class XmppHostileServer {
public:
    // Writes one piece; false once the client is gone.
    using Send = std::function<bool(std::string_view)>;
    // Sends what the test wants once the client is online.
    using Script = std::function<void(const Send&)>;

    explicit XmppHostileServer(Script script, bool answerPings = true)
        : script_(std::move(script)), answerPings_(answerPings) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~XmppHostileServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Bytes of the script the client took before it hung up.
    size_t scriptBytesSent() const { return sent_; }
    bool scriptCutOff() const { return cutOff_; }
    int pingsAnswered() const { return pings_; }
    // The script for the next connections; `fromStart` sends it in place of
    // the server's first words (the stream header), before any login.
    void setScript(Script script, bool fromStart = false) {
        std::lock_guard lock(mutex_);
        script_ = std::move(script);
        fromStart_ = fromStart;
        sent_ = 0;
        cutOff_ = false;
    }
    // Closes each connection once its script is sent, instead of staying for
    // keepalives.
    void setCloseAfterScript(bool close) { closeAfterScript_ = close; }

private:
    // Reads until `needle` has arrived; false when the client left first.
    bool readUntil(int fd, std::string& in, std::string_view needle, size_t from = 0) {
        while (in.find(needle, from) == std::string::npos) {
            if (!readSome(fd, in)) return false;
        }
        return true;
    }
    bool readSome(int fd, std::string& in) {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            int r = ::poll(&p, 1, 100);
            if (r < 0) return false;
            if (r == 0) continue;
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            in.append(buf, static_cast<size_t>(n));
            return true;
        }
        return false;
    }
    static bool sendAll(int fd, std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }
    static std::string header(const std::string& id) {
        return "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
               "xmlns:stream='http://etherx.jabber.org/streams' from='example.test' id='" +
               id + "' version='1.0'>";
    }
    // The value of the attribute `name` of the last element that starts
    // with `tag` in `in`.
    static std::string attributeOf(const std::string& in, const std::string& tag, const std::string& name) {
        size_t at = in.rfind(tag);
        if (at == std::string::npos) return "";
        size_t end = in.find('>', at);
        for (const char* q : {"='", "=\""}) {
            size_t p = in.find(name + q, at);
            if (p == std::string::npos || p > end) continue;
            p += name.size() + 2;
            size_t close = in.find(q[1], p);
            return in.substr(p, close - p);
        }
        return "";
    }

    Send sender(int fd) {
        return [this, fd](std::string_view piece) {
            if (cutOff_) return false;
            if (!sendAll(fd, piece)) {
                cutOff_ = true;
                return false;
            }
            sent_ += piece.size();
            return true;
        };
    }

    void session(int fd) {
        Script script;
        bool fromStart;
        {
            std::lock_guard lock(mutex_);
            script = script_;
            fromStart = fromStart_;
        }
        std::string in;
        if (!readUntil(fd, in, "<stream:stream") || !readUntil(fd, in, ">", in.find("<stream:stream"))) return;
        if (fromStart) {
            if (script) script(sender(fd));
            if (closeAfterScript_) return;
            while (readSome(fd, in)) {
            }
            return;
        }
        sendAll(fd, header("s1") +
                        "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>"
                        "<mechanism>PLAIN</mechanism></mechanisms></stream:features>");
        // The wire's probe leaves here.
        if (!readUntil(fd, in, "</auth>")) return;
        in.clear();
        sendAll(fd, "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>");
        if (!readUntil(fd, in, "<stream:stream") || !readUntil(fd, in, ">", in.find("<stream:stream"))) return;
        sendAll(fd,
                header("s2") + "<stream:features><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'/></stream:features>");
        if (!readUntil(fd, in, "</iq>")) return;
        const std::string id = attributeOf(in, "<iq", "id");
        in.clear();
        sendAll(fd,
                "<iq type='result' id='" + id +
                    "'><bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'><jid>alice@example.test/3_h</jid></bind></iq>");
        // The client's own presence ends its login.
        if (!readUntil(fd, in, "presence")) return;
        if (script) script(sender(fd));
        if (closeAfterScript_) return;
        // Then keepalives, until the client leaves.
        size_t seen = 0;
        while (readSome(fd, in)) {
            for (;;) {
                size_t at = in.find("keepalive-", seen);
                if (at == std::string::npos) break;
                size_t end = in.find_first_of("'\"", at);
                if (end == std::string::npos) break;
                seen = end;
                if (answerPings_) {
                    // Counted first: the client may see the answer before
                    // this thread runs again.
                    ++pings_;
                    sendAll(fd, "<iq type='result' from='example.test' id='" + in.substr(at, end - at) +
                                    "'/><message><body>answered</body></message>");
                }
            }
        }
    }

    void run() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            session(fd);
            ::close(fd);
        }
    }

    std::mutex mutex_;
    Script script_;
    bool fromStart_ = false;
    std::atomic<bool> closeAfterScript_{false};
    bool answerPings_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> sent_{0};
    std::atomic<bool> cutOff_{false};
    std::atomic<int> pings_{0};
    std::thread thread_;
};

}  // namespace net::testsupport
