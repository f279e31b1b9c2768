/*
 * Measures an XML stream with expat as it arrives and refuses it at the first broken limit. feed()
 * hands each chunk to the parser, whose callbacks track depth, element count and stanza start as
 * byte offsets counted over the whole connection. restart() puts a fresh parser at the current
 * offset. The first failure is kept, and from then on feed() returns false without parsing.
 */
#include "platform/net/XmppInputBounds.h"

#include <expat.h>

#include <cstring>

namespace net {

namespace {

// Expat joins namespace and local name with the separator given to XML_ParserCreateNS, a space
// here.
constexpr const char* kSaslSuccess = "urn:ietf:params:xml:ns:xmpp-sasl success";
constexpr size_t kMaxObservedChildren = 32;

}  // namespace

struct XmppInputBounds::Parser {
    XML_Parser p = nullptr;
    explicit Parser(XmppInputBounds* owner) {
        // Namespace processing, as the XMPP library parses: a prefix without
        // a declaration is an error for both.
        p = XML_ParserCreateNS(nullptr, ' ');
        if (!p) return;
        XML_SetUserData(p, owner);
        XML_SetElementHandler(p, &XmppInputBounds::onStart, &XmppInputBounds::onEnd);
        XML_SetCharacterDataHandler(p, &XmppInputBounds::onText);
        XML_SetStartDoctypeDeclHandler(p, &XmppInputBounds::onDoctype);
    }
    ~Parser() {
        if (p) XML_ParserFree(p);
    }
};

XmppInputBounds::XmppInputBounds(XmppInputLimits limits) : limits_(limits), parser_(std::make_unique<Parser>(this)) {
    // Without a parser the object is refused from the start, so feed() never touches the null
    // handle.
    if (!parser_->p) fail(Verdict::Malformed, "no XML parser");
}

XmppInputBounds::~XmppInputBounds() = default;

// verdict_ and reason_ stay, so a new stream does not revive a refused connection. fed_ must
// already hold the offset at which the new document begins.
void XmppInputBounds::restart() {
    parser_ = std::make_unique<Parser>(this);
    depth_ = 0;
    closed_ = false;
    documentStart_ = fed_;
    stanzaStart_ = fed_;
    restartFound_ = false;
    if (!parser_->p) fail(Verdict::Malformed, "no XML parser");
}

// Expat counts from the start of its own document; adding documentStart_ gives the offset on the
// connection.
size_t XmppInputBounds::here() const {
    return documentStart_ + static_cast<size_t>(XML_GetCurrentByteIndex(parser_->p));
}

// The first failure wins. XML_FALSE makes the stop final, so the parser cannot be resumed.
void XmppInputBounds::fail(Verdict verdict, std::string reason) {
    if (verdict_ != Verdict::Ok) return;
    verdict_ = verdict;
    reason_ = std::move(reason);
    if (parser_ && parser_->p) XML_StopParser(parser_->p, XML_FALSE);
}

void XmppInputBounds::checkLength(size_t at) {
    // The first test keeps the unsigned subtraction from wrapping. Exactly maxStanzaBytes passes,
    // one byte more fails.
    if (at > stanzaStart_ && at - stanzaStart_ > limits_.maxStanzaBytes)
        fail(Verdict::TooLarge, "a stanza of more than " + std::to_string(limits_.maxStanzaBytes) + " bytes");
}

void XmppInputBounds::onStart(void* self, const char* name, const char**) {
    auto& b = *static_cast<XmppInputBounds*>(self);
    ++b.depth_;
    if (b.depth_ == 1) {
        // The gap before the first stanza counts from the end of the
        // stream's opening tag.
        b.checkLength(b.here() + static_cast<size_t>(XML_GetCurrentByteCount(b.parser_->p)));
        b.stanzaStart_ = b.here() + static_cast<size_t>(XML_GetCurrentByteCount(b.parser_->p));
        return;
    }
    if (b.depth_ == 2) {
        b.elements_ = 0;
        b.stanzaStart_ = b.here();
        if (b.observer_) b.current_ = Stanza{name, {}};
    } else if (b.depth_ == 3 && b.observer_ && b.current_.children.size() < kMaxObservedChildren) {
        b.current_.children.emplace_back(name);
    }
    // depth_ counts the stream element too, hence the minus one below: with a limit of 64, an
    // element at depth_ 65 passes and one at 66 fails.
    if (++b.elements_ > b.limits_.maxElements)
        b.fail(Verdict::TooLarge, "a stanza of more than " + std::to_string(b.limits_.maxElements) + " elements");
    else if (b.depth_ - 1 > b.limits_.maxDepth)
        b.fail(Verdict::TooDeep, "a stanza nested deeper than " + std::to_string(b.limits_.maxDepth) + " levels");
    else b.checkLength(b.here());
}

void XmppInputBounds::onEnd(void* self, const char* name) {
    auto& b = *static_cast<XmppInputBounds*>(self);
    if (b.depth_ == 2) {
        // The end tag (or the whole of an empty element) is the current
        // event: the stanza ends at its closing '>'.
        int offset = 0, size = 0;
        const char* buffer = XML_GetInputContext(b.parser_->p, &offset, &size);
        size_t end = b.here() + static_cast<size_t>(XML_GetCurrentByteCount(b.parser_->p));
        if (buffer && offset >= 0 && offset < size) {
            char quote = 0;
            for (int i = offset; i < size; ++i) {
                char c = buffer[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '\'' || c == '"') {
                    quote = c;
                } else if (c == '>') {
                    end = b.here() + static_cast<size_t>(i - offset) + 1;
                    break;
                }
            }
        }
        b.checkLength(end);
        // A stanza refused at its very end must not reach the observer.
        if (b.verdict_ != Verdict::Ok) return;
        b.stanzaStart_ = end;
        // Runs inside XML_Parse, so the observer must not call restart(), which would free the
        // parser in use.
        if (b.observer_) b.observer_(b.current_);
        if (std::strcmp(name, kSaslSuccess) == 0) {
            // The server starts a new stream right after it.
            b.restartFound_ = true;
            b.restartAt_ = end;
            XML_StopParser(b.parser_->p, XML_FALSE);
        }
    } else if (b.depth_ == 1) {
        b.closed_ = true;
    }
    --b.depth_;
}

void XmppInputBounds::onText(void* self, const char*, int length) {
    auto& b = *static_cast<XmppInputBounds*>(self);
    b.checkLength(b.here() + static_cast<size_t>(length));
}

void XmppInputBounds::onDoctype(void* self, const char*, const char*, const char*, int) {
    // XMPP forbids document types; their entities are a way to make a small
    // input large.
    static_cast<XmppInputBounds*>(self)->fail(Verdict::Malformed, "a document type declaration");
}

bool XmppInputBounds::feed(const char* data, size_t size) {
    while (verdict_ == Verdict::Ok) {
        const size_t chunkStart = fed_;
        const int rc = XML_Parse(parser_->p, data, static_cast<int>(size), XML_FALSE);
        if (verdict_ != Verdict::Ok) break;
        if (restartFound_) {
            // With a chunk starting at 500 and a restart at 620, 120 bytes are used up and the
            // rest goes to the new parser. The stop made XML_Parse return an error, which is why
            // this case comes before the check of rc.
            const size_t used = restartAt_ - chunkStart;
            fed_ = restartAt_;
            restart();
            data += used;
            size -= used;
            if (size == 0) return true;
            continue;
        }
        fed_ = chunkStart + size;
        if (rc == XML_STATUS_ERROR) {
            const char* why = XML_ErrorString(XML_GetErrorCode(parser_->p));
            fail(Verdict::Malformed, std::string("XML that is not well-formed: ") + (why ? why : "?"));
        } else {
            // Bytes of an unfinished token count as well.
            checkLength(fed_);
        }
        break;
    }
    return verdict_ == Verdict::Ok;
}

}  // namespace net
