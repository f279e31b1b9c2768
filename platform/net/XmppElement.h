#pragma once
// One XML element of the XMPP stream as a plain value: name, attributes in
// order, child elements and the element's own text. Built and read on the
// main thread; the stream converts it to and from the XMPP library's stanzas
// on its own thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

class XmppElement {
public:
    // What a received stanza may hold before it counts as oversized; the
    // conversion stops copying there and marks the element.
    static constexpr size_t kMaxElements = 1000;
    static constexpr size_t kMaxTextBytes = 256 * 1024;

    XmppElement() = default;
    explicit XmppElement(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The value, or nothing when the attribute is absent.
    std::optional<std::string> attribute(std::string_view key) const;
    // The value, "" when absent.
    std::string attr(std::string_view key) const { return attribute(key).value_or(""); }
    // Adds or replaces, keeping the first position.
    XmppElement& set(std::string_view key, std::string value);
    const std::vector<std::pair<std::string, std::string>>& attributes() const { return attributes_; }
    std::string ns() const { return attr("xmlns"); }

    const std::string& text() const { return text_; }
    XmppElement& setText(std::string text) {
        text_ = std::move(text);
        return *this;
    }

    const std::vector<XmppElement>& children() const { return children_; }
    XmppElement& add(XmppElement child);
    // The first child with the name (and the namespace when given).
    const XmppElement* child(std::string_view name, std::string_view ns = {}) const;

    // Elements in the tree (this one included) and bytes of text and
    // attribute values, as counted when it was received.
    size_t elementCount() const;
    size_t textBytes() const;
    // True when a received stanza went past kMaxElements or kMaxTextBytes;
    // its content is then incomplete and must not be acted on.
    bool oversized() const { return oversized_; }
    void markOversized() { oversized_ = true; }

    // Parses one element from XML text with the XMPP library's parser.
    static std::optional<XmppElement> parse(std::string_view xml);
    // The XML text, written by the XMPP library (for logs and tests).
    std::string toXml() const;

    bool operator==(const XmppElement& other) const = default;

private:
    std::string name_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<XmppElement> children_;
    std::string text_;
    bool oversized_ = false;
};

}  // namespace net
