/*
 * Holds an XML element as a plain value tree and converts it to and from libstrophe stanzas.
 * parse() turns text into a stanza and copies it with fromStanza, which limits how many elements
 * and text bytes are taken; toXml() goes the other way through toStanza. Both use one shared
 * library context under a mutex and release their stanza before returning, so the result owns its
 * data.
 */
#include "platform/net/XmppElement.h"

#include <mutex>

#include "platform/net/XmppStrophe.h"

namespace net {

std::optional<std::string> XmppElement::attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes_)
        if (k == key) return v;
    return std::nullopt;
}

// Replaces an existing value in place, so set() does not add a key twice and the attribute keeps
// its position.
XmppElement& XmppElement::set(std::string_view key, std::string value) {
    for (auto& [k, v] : attributes_)
        if (k == key) {
            v = std::move(value);
            return *this;
        }
    attributes_.emplace_back(std::string(key), std::move(value));
    return *this;
}

XmppElement& XmppElement::add(XmppElement child) {
    children_.push_back(std::move(child));
    return *this;
}

// Looks at direct children only and returns the first match; an empty ns matches any namespace.
// The pointer leads into children_, so it must not be kept across changes to this element.
const XmppElement* XmppElement::child(std::string_view name, std::string_view ns) const {
    for (const auto& c : children_)
        if (c.name_ == name && (ns.empty() || c.ns() == ns)) return &c;
    return nullptr;
}

// Counts this element too: one with two children, one of which has a child of its own, gives 1 + 1
// + 2 = 4.
size_t XmppElement::elementCount() const {
    size_t n = 1;
    for (const auto& c : children_) n += c.elementCount();
    return n;
}

// Counts text and attribute values through the whole tree, but not names or keys, the same measure
// that copyInto holds against kMaxTextBytes.
size_t XmppElement::textBytes() const {
    size_t n = text_.size();
    for (const auto& [k, v] : attributes_) n += v.size();
    for (const auto& c : children_) n += c.textBytes();
    return n;
}

namespace detail {

void initializeStrophe() {
    static std::once_flag once;
    std::call_once(once, [] { xmpp_initialize(); });
}

namespace {

// One budget is passed through the whole recursion, so the limits hold for the stanza in total and
// not per element. Once exceeded is set, the levels above return as well and the partial copy is
// discarded.
struct Budget {
    size_t elements = 0;
    size_t text = 0;
    bool exceeded = false;
};

void copyInto(xmpp_stanza_t* s, XmppElement& out, Budget& budget) {
    if (++budget.elements > XmppElement::kMaxElements) {
        budget.exceeded = true;
        return;
    }
    if (const char* name = xmpp_stanza_get_name(s)) out.setName(name);
    int count = xmpp_stanza_get_attribute_count(s);
    if (count > 0) {
        std::vector<const char*> attrs(static_cast<size_t>(count) * 2, nullptr);
        int got = xmpp_stanza_get_attributes(s, attrs.data(), count * 2);
        for (int i = 0; i + 1 < got; i += 2) {
            if (!attrs[i] || !attrs[i + 1]) continue;
            budget.text += std::char_traits<char>::length(attrs[i + 1]);
            if (budget.text > XmppElement::kMaxTextBytes) {
                budget.exceeded = true;
                return;
            }
            out.set(attrs[i], attrs[i + 1]);
        }
    }
    // Text pieces are joined, so their place among the child elements is lost: an "a", a child,
    // then a "c" give the text "ac" and one child, and toStanza writes the text first.
    std::string text;
    for (xmpp_stanza_t* c = xmpp_stanza_get_children(s); c; c = xmpp_stanza_get_next(c)) {
        if (budget.exceeded) return;
        if (xmpp_stanza_is_text(c)) {
            const char* t = xmpp_stanza_get_text_ptr(c);
            if (!t) continue;
            size_t len = std::char_traits<char>::length(t);
            budget.text += len;
            if (budget.text > XmppElement::kMaxTextBytes) {
                budget.exceeded = true;
                return;
            }
            text.append(t, len);
        } else if (xmpp_stanza_is_tag(c)) {
            XmppElement child;
            copyInto(c, child, budget);
            if (budget.exceeded) return;
            out.add(std::move(child));
        }
    }
    out.setText(std::move(text));
}

}  // namespace

XmppElement fromStanza(xmpp_stanza_t* stanza) {
    XmppElement out;
    Budget budget;
    copyInto(stanza, out, budget);
    if (budget.exceeded) {
        // Keep only what names the stanza, so it can still be answered.
        XmppElement head(xmpp_stanza_get_name(stanza) ? xmpp_stanza_get_name(stanza) : "");
        for (const char* key : {"type", "from", "to", "id"})
            if (const char* v = xmpp_stanza_get_attribute(stanza, key)) head.set(key, v);
        head.markOversized();
        return head;
    }
    return out;
}

// Builds a stanza that the caller must release. The zero passed when adding a child hands over its
// reference instead of cloning it, so releasing the root frees the whole tree.
xmpp_stanza_t* toStanza(xmpp_ctx_t* ctx, const XmppElement& element) {
    xmpp_stanza_t* s = xmpp_stanza_new(ctx);
    if (!s) return nullptr;
    xmpp_stanza_set_name(s, element.name().c_str());
    for (const auto& [k, v] : element.attributes()) xmpp_stanza_set_attribute(s, k.c_str(), v.c_str());
    if (!element.text().empty()) {
        xmpp_stanza_t* t = xmpp_stanza_new(ctx);
        xmpp_stanza_set_text_with_size(t, element.text().data(), element.text().size());
        xmpp_stanza_add_child_ex(s, t, 0);
    }
    for (const auto& c : element.children()) {
        xmpp_stanza_t* cs = toStanza(ctx, c);
        if (cs) xmpp_stanza_add_child_ex(s, cs, 0);
    }
    return s;
}

}  // namespace detail

namespace {

// A context of its own for parsing and writing outside any stream.
struct SharedContext {
    std::mutex mutex;
    xmpp_ctx_t* ctx = nullptr;
    SharedContext() {
        detail::initializeStrophe();
        ctx = xmpp_ctx_new(nullptr, nullptr);
    }
    ~SharedContext() {
        if (ctx) xmpp_ctx_free(ctx);
    }
};

SharedContext& sharedContext() {
    static SharedContext shared;
    return shared;
}

}  // namespace

// An oversized stanza is not a parse failure: the result then holds only the head and its
// oversized mark.
std::optional<XmppElement> XmppElement::parse(std::string_view xml) {
    // The library reads a C string; a NUL inside would silently cut it.
    if (xml.find('\0') != std::string_view::npos) return std::nullopt;
    auto& shared = sharedContext();
    std::lock_guard lock(shared.mutex);
    if (!shared.ctx) return std::nullopt;
    std::string text(xml);
    xmpp_stanza_t* s = xmpp_stanza_new_from_string(shared.ctx, text.c_str());
    if (!s) return std::nullopt;
    XmppElement out = detail::fromStanza(s);
    xmpp_stanza_release(s);
    return out;
}

std::string XmppElement::toXml() const {
    auto& shared = sharedContext();
    std::lock_guard lock(shared.mutex);
    if (!shared.ctx) return {};
    xmpp_stanza_t* s = detail::toStanza(shared.ctx, *this);
    if (!s) return {};
    char* buf = nullptr;
    size_t len = 0;
    std::string out;
    if (xmpp_stanza_to_text(s, &buf, &len) == XMPP_EOK && buf) {
        out.assign(buf, len);
        // The buffer was allocated by the library and must go back through the same context.
        xmpp_free(shared.ctx, buf);
    }
    xmpp_stanza_release(s);
    return out;
}

}  // namespace net
