#include "portal/ZVSoapEnvelope.h"

#include "platform/core/Text.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace portal::soap {
namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocDeleter>;

void initOnce() {
    // The parser's globals must be set up before two threads parse at once.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// An unqualified element with a text child. Text nodes are escaped when
// written, so &, < and > in the text stay text.
xmlNode* addTextElement(xmlNode* parent, const std::string& name, const std::string& text) {
    xmlNode* el = xmlNewDocNode(parent->doc, nullptr, X(name.c_str()), nullptr);
    xmlAddChild(el, xmlNewDocText(parent->doc, X(text.c_str())));
    return xmlAddChild(parent, el);
}

std::string dumpDoc(xmlDoc* doc) {
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &mem, &size, "UTF-8");
    std::string out = mem ? std::string(reinterpret_cast<const char*>(mem), static_cast<size_t>(size)) : std::string();
    xmlFree(mem);
    return out;
}

// Envelope and Body; returns the Body node.
xmlNode* newEnvelope(xmlDoc* doc) {
    xmlNode* env = xmlNewDocNode(doc, nullptr, X("Envelope"), nullptr);
    xmlDocSetRootElement(doc, env);
    xmlNs* soapNs = xmlNewNs(env, X(kEnvelopeNamespace), X("soap"));
    xmlSetNs(env, soapNs);
    xmlNode* body = xmlAddChild(env, xmlNewDocNode(doc, nullptr, X("Body"), nullptr));
    xmlSetNs(body, soapNs);
    return body;
}

std::string withOperation(std::string_view element, std::string_view targetNamespace, std::string_view childName,
                          std::string_view text) {
    initOnce();
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* body = newEnvelope(doc.get());
    std::string el(element), ns(targetNamespace), child(childName), value(text);
    xmlNode* op = xmlAddChild(body, xmlNewDocNode(doc.get(), nullptr, X(el.c_str()), nullptr));
    if (!ns.empty()) xmlSetNs(op, xmlNewNs(op, X(ns.c_str()), X("ns")));
    // The argument is unqualified, as the binding's literal style expects.
    addTextElement(op, child, value);
    return dumpDoc(doc.get());
}

bool isElement(const xmlNode* n, const char* localName) {
    return n && n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, X(localName)) == 0;
}

bool inSoapNs(const xmlNode* n) { return n->ns && n->ns->href && xmlStrcmp(n->ns->href, X(kEnvelopeNamespace)) == 0; }

xmlNode* firstElement(xmlNode* n) {
    for (; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return n;
    return nullptr;
}

std::string contentOf(xmlNode* n) {
    xmlChar* c = xmlNodeGetContent(n);
    std::string out = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return out;
}

// Written where the argument's text goes: the writer passes control
// characters through unescaped, and no name or namespace of ours holds them.
constexpr std::string_view kTextMark = "\x01\x02\x03";

// Names a thread's reader keeps between envelopes before it starts afresh.
constexpr int kMaxKeptNames = 4096;

}  // namespace

CallTemplate callTemplate(std::string_view operation, std::string_view targetNamespace, std::string_view argumentName) {
    const std::string marked = withOperation(operation, targetNamespace, argumentName, kTextMark);
    // The text follows every name and attribute of the envelope, so its mark
    // is the last one.
    const size_t at = marked.rfind(kTextMark);
    if (at == std::string::npos) return {marked, {}};
    return {marked.substr(0, at), marked.substr(at + kTextMark.size())};
}

std::string CallTemplate::fill(std::string_view argumentText) const {
    // As the tree writer sees a C string: the text ends at its first NUL.
    argumentText = argumentText.substr(0, argumentText.find('\0'));
    std::string out;
    out.reserve(head.size() + argumentText.size() + argumentText.size() / 8 + tail.size());
    out += head;
    // The writer's escapes for character data: &, <, > and the carriage
    // return (which a reader would otherwise turn into a line feed).
    size_t plain = 0;
    for (size_t i = 0; i < argumentText.size(); ++i) {
        const char* escape = nullptr;
        switch (argumentText[i]) {
        case '&': escape = "&amp;"; break;
        case '<': escape = "&lt;"; break;
        case '>': escape = "&gt;"; break;
        case '\r': escape = "&#13;"; break;
        default: continue;
        }
        out.append(argumentText, plain, i - plain);
        out += escape;
        plain = i + 1;
    }
    out.append(argumentText, plain);
    out += tail;
    return out;
}

std::string buildCall(std::string_view operation, std::string_view targetNamespace, std::string_view argumentName,
                      std::string_view argumentText) {
    return callTemplate(operation, targetNamespace, argumentName).fill(argumentText);
}

std::string buildResponse(std::string_view operation, std::string_view targetNamespace, std::string_view resultName,
                          std::string_view resultText) {
    return withOperation(std::string(operation) + "Response", targetNamespace, resultName, resultText);
}

std::string buildFault(std::string_view faultCode, std::string_view faultString) {
    initOnce();
    DocPtr doc(xmlNewDoc(X("1.0")));
    xmlNode* body = newEnvelope(doc.get());
    xmlNode* fault = xmlAddChild(body, xmlNewDocNode(doc.get(), nullptr, X("Fault"), nullptr));
    xmlSetNs(fault, body->ns);
    std::string code(faultCode), text(faultString);
    addTextElement(fault, "faultcode", code);
    addTextElement(fault, "faultstring", text);
    return dumpDoc(doc.get());
}

namespace {

bool isXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// Eight bytes none of which needs a look of its own: printable ASCII other
// than '&' and ']'. (A byte of a word is below n exactly when the word minus
// n in every byte borrows into that byte's top bit, for n <= 0x80.)
bool plainWord(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kTops = 0x8080808080808080ULL;
    auto hasBelow = [](uint64_t x, uint64_t n) { return ((x - kOnes * n) & ~x & kTops) != 0; };
    return (w & kTops) == 0 && !hasBelow(w, 0x20) && !hasBelow(w ^ (kOnes * '&'), 1) && !hasBelow(w ^ (kOnes * ']'), 1);
}

// Where the first byte at or after `i` is that needs a look of its own (or
// the end): most of a reply is plain bytes, passed over many at a time.
size_t skipPlain(std::string_view in, size_t i) {
#ifdef __SSE2__
    const __m128i space = _mm_set1_epi8(0x20), amp = _mm_set1_epi8('&'), bracket = _mm_set1_epi8(']');
    for (; i + 16 <= in.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in.data() + i));
        // Signed compare: bytes from 0x80 on are negative, so below 0x20 too.
        const __m128i special =
            _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, bracket)));
        if (const int mask = _mm_movemask_epi8(special)) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (uint64_t word; i + sizeof word <= in.size(); i += sizeof word) {
        std::memcpy(&word, in.data() + i, sizeof word);
        if (!plainWord(word)) break;
    }
    return i;
}

// The characters of an element's text as the tree reader gives them: line
// ends made "\n", the predefined entities and character references replaced.
// Nothing for what is not plain UTF-8 character data of that simple kind (the
// tree reader then decides).
std::optional<std::string> decodeCharacterData(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    // Bytes that stand for themselves are copied in runs.
    size_t run = 0;
    auto flush = [&](size_t upTo) { out.append(in.data() + run, upTo - run); };
    for (size_t i = 0; i < in.size();) {
        i = skipPlain(in, i);
        if (i >= in.size()) break;
        const auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x20 && c < 0x80 && c != '&' && c != ']') {
            ++i;
            continue;
        }
        if (c == '&') {
            const size_t end = in.find(';', i + 1);
            if (end == std::string_view::npos || end - i > 12) return std::nullopt;
            const std::string_view name = in.substr(i + 1, end - i - 1);
            flush(i);
            if (name == "lt") out += '<';
            else if (name == "gt") out += '>';
            else if (name == "amp") out += '&';
            else if (name == "quot") out += '"';
            else if (name == "apos") out += '\'';
            else if (name.size() >= 2 && name[0] == '#') {
                const bool hex = name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                if (digits.empty()) return std::nullopt;
                uint32_t code = 0;
                for (char d : digits) {
                    int v = d >= '0' && d <= '9'          ? d - '0'
                            : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                            : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                          : -1;
                    if (v < 0 || code > 0x10FFFF) return std::nullopt;
                    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(v);
                }
                if (!isXmlChar(code)) return std::nullopt;
                core::text::appendUtf8(out, code);
            } else {
                return std::nullopt;
            }
            i = end + 1;
            run = i;
        } else if (c == ']') {
            if (in.substr(i, 3) == "]]>") return std::nullopt;
            ++i;
        } else if (c == '\r') {
            flush(i);
            out += '\n';
            i += i + 1 < in.size() && in[i + 1] == '\n' ? 2 : 1;
            run = i;
        } else if (c < 0x80) {
            if (c != '\t' && c != '\n') return std::nullopt;
            ++i;
        } else {
            // One UTF-8 sequence, shortest form, a character XML allows.
            const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (len == 0 || c > 0xF4 || i + len > in.size()) return std::nullopt;
            uint32_t code = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k) {
                const auto cc = static_cast<unsigned char>(in[i + k]);
                if ((cc & 0xC0) != 0x80) return std::nullopt;
                code = (code << 6) | (cc & 0x3F);
            }
            const uint32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (code < least || (code >= 0xD800 && code <= 0xDFFF) || !isXmlChar(code)) return std::nullopt;
            i += len;
        }
    }
    flush(in.size());
    return out;
}

// Only UTF-8 envelopes (the default, or declared so) are read by the short cut.
bool declaredUtf8(std::string_view xml) {
    if (xml.substr(0, 5) != "<?xml") return true;
    const std::string_view decl = xml.substr(0, xml.find("?>"));
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return true;
    const size_t quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos || quote + 6 > decl.size()) return false;
    std::string name(decl.substr(quote + 1, 5));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name == "utf-8" && quote + 6 < decl.size() && decl[quote + 6] == decl[quote];
}

// Stands for the result's text while the tree reader reads the rest.
constexpr std::string_view kTextAside = "zv.result.text.aside";

// The envelope around a result set aside is small and of the plain kind SOAP
// stacks write: ASCII names, namespace declarations, unprefixed attributes,
// white space or plain text between elements. This reads that kind alone,
// without the tree reader's cost of setting up a document. Whatever else a
// text holds (a comment, a reference, CDATA, a processing instruction or a
// document type, a prefixed attribute, a byte outside printable ASCII, a
// name or prefix it has no binding for, a fault) makes it give up, and the
// tree reader decides; what it takes is well-formed XML whose elements the
// tree reader reads alike.
class PlainEnvelope {
public:
    // nullopt: not of the plain kind (the tree reader decides).
    static std::optional<Message> read(std::string_view xml, std::string_view childName) {
        // Far within every limit of the tree reader (of names, values, texts).
        if (xml.size() > kMaxBytes) return std::nullopt;
        PlainEnvelope reader(xml);
        if (!reader.document()) return std::nullopt;
        return reader.message(childName);
    }

private:
    struct Element {
        std::string_view local;
        std::string_view ns;  // the namespace bound to its prefix (or the default one), "" for none
        int parent = -1;
        std::vector<int> children;
        std::string_view text;  // its character data when it is one piece
        int textPieces = 0;
    };
    struct Binding {
        std::string_view prefix;  // "" for the default namespace
        std::string_view ns;
        int depth;
    };
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxBytes = 16 * 1024;

    explicit PlainEnvelope(std::string_view xml) : in_(xml) {}

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

    bool at(std::string_view s) const { return in_.substr(i_, s.size()) == s; }
    bool spaces() {
        const size_t from = i_;
        while (i_ < in_.size() && isSpace(in_[i_])) ++i_;
        return i_ > from;
    }
    // A name without a colon; none that starts with "xml" in any case (those are reserved).
    bool ncName(std::string_view& out) {
        const size_t from = i_;
        if (i_ >= in_.size() || !isNameStart(in_[i_])) return false;
        while (i_ < in_.size() && isNameChar(in_[i_])) ++i_;
        out = in_.substr(from, i_ - from);
        return !(out.size() >= 3 && (out[0] | 0x20) == 'x' && (out[1] | 0x20) == 'm' && (out[2] | 0x20) == 'l');
    }
    bool qName(std::string_view& prefix, std::string_view& local, std::string_view& raw) {
        const size_t from = i_;
        prefix = {};
        if (!ncName(local)) return false;
        if (i_ < in_.size() && in_[i_] == ':') {
            ++i_;
            prefix = local;
            if (!ncName(local)) return false;
        }
        raw = in_.substr(from, i_ - from);
        return true;
    }
    bool equals() {
        spaces();
        if (i_ >= in_.size() || in_[i_] != '=') return false;
        ++i_;
        spaces();
        return true;
    }
    // A quoted value of printable ASCII without '<' and '&' (no reference, and
    // nothing the tree reader would normalise).
    bool quoted(std::string_view& out) {
        if (i_ >= in_.size() || (in_[i_] != '"' && in_[i_] != '\'')) return false;
        const char quote = in_[i_++];
        const size_t from = i_;
        for (; i_ < in_.size() && in_[i_] != quote; ++i_) {
            const char c = in_[i_];
            if (c < 0x20 || c > 0x7e || c == '<' || c == '&') return false;
        }
        if (i_ >= in_.size()) return false;
        out = in_.substr(from, i_++ - from);
        return true;
    }

    bool declaration() {
        if (!at("<?xml")) return true;
        i_ += 5;
        std::string_view name, value;
        if (!spaces() || !ncNameAny(name) || name != "version" || !equals() || !quoted(value) || value != "1.0")
            return false;
        bool encoding = false, standalone = false;
        for (;;) {
            const bool spaced = spaces();
            if (at("?>")) {
                i_ += 2;
                return true;
            }
            if (!spaced || !ncNameAny(name) || !equals() || !quoted(value)) return false;
            if (name == "encoding" && !encoding && !standalone) {
                encoding = true;
                std::string lower(value);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (lower != "utf-8") return false;
            } else if (name == "standalone" && !standalone) {
                standalone = true;
                if (value != "yes" && value != "no") return false;
            } else {
                return false;
            }
        }
    }
    // The declaration's own names ("version", ...), which ncName turns down as
    // "xml" names only when they start so.
    bool ncNameAny(std::string_view& out) {
        const size_t from = i_;
        if (i_ >= in_.size() || !isNameStart(in_[i_])) return false;
        while (i_ < in_.size() && isNameChar(in_[i_])) ++i_;
        out = in_.substr(from, i_ - from);
        return true;
    }

    bool resolve(std::string_view prefix, std::string_view& ns) const {
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b) {
            if (b->prefix == prefix) {
                ns = b->ns;
                return true;
            }
        }
        ns = {};
        return prefix.empty();  // no default namespace: none
    }

    bool document() {
        if (!declaration()) return false;
        spaces();
        if (!element(-1, 0)) return false;
        spaces();
        return i_ == in_.size();
    }

    // One element and all it holds.
    bool element(int parent, int depth) {
        if (depth >= kMaxDepth || !at("<")) return false;
        ++i_;
        std::string_view prefix, local, raw;
        if (!qName(prefix, local, raw)) return false;
        std::vector<std::string_view> seen;
        for (;;) {
            const bool spaced = spaces();
            if (i_ >= in_.size()) return false;
            if (in_[i_] == '>' || at("/>")) break;
            std::string_view attrPrefix, attrLocal, attrRaw, value;
            if (!spaced) return false;
            // "xmlns" itself reads as a reserved name: taken here by hand.
            if (at("xmlns")) {
                i_ += 5;
                attrRaw = "xmlns";
                if (i_ < in_.size() && in_[i_] == ':') {
                    ++i_;
                    if (!ncName(attrLocal)) return false;
                    attrPrefix = "xmlns";
                    attrRaw = in_.substr(i_ - attrLocal.size() - 6, attrLocal.size() + 6);
                }
                if (i_ < in_.size() && isNameChar(in_[i_])) return false;  // "xmlnsfoo"
            } else if (!qName(attrPrefix, attrLocal, attrRaw) || !attrPrefix.empty()) {
                return false;
            }
            if (!equals() || !quoted(value)) return false;
            if (std::find(seen.begin(), seen.end(), attrRaw) != seen.end()) return false;
            seen.push_back(attrRaw);
            if (attrRaw == "xmlns" || attrPrefix == "xmlns") {
                // An empty one undeclares, and these two may not be bound:
                // the tree reader has its own rules for them.
                if (value.empty() || value == "http://www.w3.org/XML/1998/namespace" ||
                    value == "http://www.w3.org/2000/xmlns/")
                    return false;
                bindings_.push_back({attrPrefix.empty() ? std::string_view() : attrLocal, value, depth});
            }
        }
        const int index = static_cast<int>(elements_.size());
        elements_.push_back({});
        elements_[index].local = local;
        elements_[index].parent = parent;
        if (!resolve(prefix, elements_[index].ns)) return false;
        if (parent >= 0) elements_[parent].children.push_back(index);
        const bool empty = at("/>");
        i_ += empty ? 2 : 1;
        if (!empty) {
            for (;;) {
                if (i_ >= in_.size()) return false;
                if (at("</")) {
                    i_ += 2;
                    std::string_view endPrefix, endLocal, endRaw;
                    if (!qName(endPrefix, endLocal, endRaw) || endRaw != raw) return false;
                    spaces();
                    if (!at(">")) return false;
                    ++i_;
                    break;
                }
                if (at("<")) {
                    if (!element(index, depth + 1)) return false;
                    continue;
                }
                // Character data: printable ASCII and white space, no
                // reference and no "]]>"; a CR is not what the tree reader
                // gives, so it is white space only outside of text pieces.
                const size_t from = i_;
                for (; i_ < in_.size() && in_[i_] != '<'; ++i_) {
                    const char c = in_[i_];
                    if (!(isSpace(c) || (c >= 0x20 && c <= 0x7e)) || c == '&' || c == ']') return false;
                }
                const std::string_view piece = in_.substr(from, i_ - from);
                elements_[index].text = piece;
                ++elements_[index].textPieces;
            }
        }
        while (!bindings_.empty() && bindings_.back().depth == depth) bindings_.pop_back();
        return true;
    }

    bool inSoapNs(const Element& e) const { return e.ns == kEnvelopeNamespace; }

    std::optional<Message> message(std::string_view childName) const {
        const Element& env = elements_[0];
        if (env.local != "Envelope" || !inSoapNs(env)) return std::nullopt;
        const Element* body = nullptr;
        for (int c : env.children)
            if (elements_[c].local == "Body" && inSoapNs(elements_[c])) body = &elements_[c];
        if (!body || body->children.empty()) return std::nullopt;
        const Element& op = elements_[body->children.front()];
        if (op.local == "Fault" && inSoapNs(op)) return std::nullopt;
        Message m;
        m.operation = std::string(op.local);
        m.operationNamespace = std::string(op.ns);
        for (int c : op.children) {
            const Element& child = elements_[c];
            if (child.local != childName) continue;
            // Its content is its text only when it holds one piece and no element.
            if (!child.children.empty() || child.textPieces > 1 || child.text.find('\r') != std::string_view::npos)
                return std::nullopt;
            m.value = std::string(child.text);
            break;
        }
        return m;
    }

    std::string_view in_;
    size_t i_ = 0;
    std::vector<Element> elements_;
    std::vector<Binding> bindings_;
};

// The tree reader spends most of a long result's time on its text, one
// character at a time. So the text of the first <childName> is read here
// when it is plain character data, and the tree reader reads the envelope
// with a stand-in in its place: when the stand-in comes back as the value,
// the text was that element's whole content and reads as decoded here.
std::optional<Message> parseWithTextAside(std::string_view xml, std::string_view childName) {
    if (childName.empty() || !declaredUtf8(xml)) return std::nullopt;
    const std::string open = "<" + std::string(childName);
    size_t tag = xml.find(open);
    if (tag == std::string_view::npos) return std::nullopt;
    const size_t after = tag + open.size();
    if (after >= xml.size() ||
        !(xml[after] == '>' || xml[after] == ' ' || xml[after] == '\t' || xml[after] == '\n' || xml[after] == '\r'))
        return std::nullopt;
    const size_t close = xml.find('>', after);
    if (close == std::string_view::npos || xml[close - 1] == '/') return std::nullopt;
    const size_t start = close + 1, end = xml.find('<', start);
    if (end == std::string_view::npos || xml.substr(end, 2 + childName.size()) != "</" + std::string(childName))
        return std::nullopt;
    if (end - start < 2 * kTextAside.size()) return std::nullopt;  // no gain
    auto text = decodeCharacterData(xml.substr(start, end - start));
    if (!text) return std::nullopt;
    std::string rest;
    rest.reserve(xml.size() - (end - start) + kTextAside.size());
    rest.append(xml.substr(0, start)).append(kTextAside).append(xml.substr(end));
    auto message = PlainEnvelope::read(rest, childName);
    if (!message) message = parseTree(rest, childName);
    if (!message || message->fault || message->value != kTextAside) return std::nullopt;
    message->value = std::move(*text);
    return message;
}

}  // namespace

std::optional<Message> parse(std::string_view xml, std::string_view childName) {
    if (auto message = parseWithTextAside(xml, childName)) return message;
    return parseTree(xml, childName);
}

std::optional<Message> parseTree(std::string_view xml, std::string_view childName) {
    initOnce();
    if (xml.empty() || xml.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    // A parser per thread, reset for each envelope: setting one up costs more
    // than reading a small reply.
    struct CtxtDeleter {
        void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
    };
    thread_local std::unique_ptr<xmlParserCtxt, CtxtDeleter> parser;
    // Its name dictionary keeps every name it has read: a peer sending ever
    // new names must not make it grow without end.
    if (parser && parser->dict && xmlDictSize(parser->dict) > kMaxKeptNames) parser.reset();
    if (!parser) parser.reset(xmlNewParserCtxt());
    if (!parser) return std::nullopt;
    DocPtr doc(
        xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), "envelope.xml", nullptr, options));
    if (!doc) return std::nullopt;
    // SOAP forbids a document type declaration; refusing it keeps entity
    // tricks out altogether.
    if (doc->intSubset || doc->extSubset) return std::nullopt;
    xmlNode* env = xmlDocGetRootElement(doc.get());
    if (!isElement(env, "Envelope") || !inSoapNs(env)) return std::nullopt;
    xmlNode* body = nullptr;
    for (xmlNode* n = env->children; n; n = n->next)
        if (isElement(n, "Body") && inSoapNs(n)) body = n;
    if (!body) return std::nullopt;
    xmlNode* op = firstElement(body->children);
    if (!op) return std::nullopt;

    Message m;
    m.operation = reinterpret_cast<const char*>(op->name);
    if (op->ns && op->ns->href) m.operationNamespace = reinterpret_cast<const char*>(op->ns->href);
    if (m.operation == "Fault" && inSoapNs(op)) {
        m.fault = true;
        for (xmlNode* n = op->children; n; n = n->next)
            if (isElement(n, "faultstring")) m.faultString = contentOf(n);
        return m;
    }
    std::string child(childName);
    for (xmlNode* n = op->children; n; n = n->next) {
        if (isElement(n, child.c_str())) {
            m.value = contentOf(n);
            break;
        }
    }
    return m;
}

}  // namespace portal::soap
