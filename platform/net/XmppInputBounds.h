#pragma once
// Checks what an XMPP server sends before the XMPP library parses it: the
// library builds every stanza as a tree and walks it recursively, so one
// deeply nested or endless stanza costs it the stack or unbounded memory.
// This reader sees the same bytes first, with a streaming XML parser that
// keeps only the open element path, and refuses the stream once a stanza
// nests deeper or runs longer than the bounds, or the bytes are not
// well-formed XML. The stream's opening element is not a stanza: the bounds
// count from each child of it. The bytes between two stanzas count as one
// stanza, so text outside stanzas is bounded too.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace net {

struct XmppInputLimits {
    // Levels of elements in one stanza, the stanza itself counted.
    int maxDepth = 64;
    // Bytes of one stanza as it arrives, its markup included.
    size_t maxStanzaBytes = 1024 * 1024;
    // Elements of one stanza: the library appends each child by walking its
    // siblings, so a flat stanza costs it the square of their number.
    size_t maxElements = 4096;
};

class XmppInputBounds {
public:
    enum class Verdict { Ok, TooDeep, TooLarge, Malformed };

    // A stanza that ended, as the stream negotiation reads it: its expanded
    // name ("namespace name") and those of its direct children (at most a
    // few dozen).
    struct Stanza {
        std::string name;
        std::vector<std::string> children;
    };

    explicit XmppInputBounds(XmppInputLimits limits = {});
    ~XmppInputBounds();
    XmppInputBounds(const XmppInputBounds&) = delete;
    XmppInputBounds& operator=(const XmppInputBounds&) = delete;

    // Reads the next bytes; false once the stream broke a bound or the XML
    // rules (and for ever after). Bytes refused are not to be passed on.
    bool feed(const char* data, size_t size);
    Verdict verdict() const { return verdict_; }
    // What was wrong, for a log line ("" while Ok).
    const std::string& reason() const { return reason_; }

    // A new stream starts on the same connection (after TLS was set up). A
    // stream restart after a successful authentication is found by the
    // reader itself.
    void restart();
    // Sees every stanza that ends, while set (the negotiation before TLS).
    void setObserver(std::function<void(const Stanza&)> observer) { observer_ = std::move(observer); }
    // Whether the stream's opening element has been closed.
    bool streamClosed() const { return closed_; }

private:
    struct Parser;
    static void onStart(void* self, const char* name, const char** attrs);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onDoctype(void* self, const char* name, const char* sysid, const char* pubid, int hasInternalSubset);
    void fail(Verdict verdict, std::string reason);
    void checkLength(size_t at);
    size_t here() const;

    XmppInputLimits limits_;
    std::unique_ptr<Parser> parser_;
    Verdict verdict_ = Verdict::Ok;
    std::string reason_;
    int depth_ = 0;
    size_t elements_ = 0;  // of the current stanza
    bool closed_ = false;
    size_t fed_ = 0;            // bytes read in all
    size_t documentStart_ = 0;  // where the current stream began
    size_t stanzaStart_ = 0;    // where the current stanza (or the gap before it) began
    size_t restartAt_ = 0;      // where a new stream begins, once found
    bool restartFound_ = false;
    std::function<void(const Stanza&)> observer_;
    Stanza current_;
};

}  // namespace net
