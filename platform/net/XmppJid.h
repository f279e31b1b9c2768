#pragma once
// An XMPP address, node@domain/resource, every part run through its string
// preparation profile, so two addresses compare equal exactly when the server
// would treat them as one.
#include <optional>
#include <string>
#include <string_view>

namespace net {

class XmppJid {
public:
    // The longest part the protocol allows, in bytes after preparation.
    static constexpr size_t kMaxPartBytes = 1023;

    // Nothing for text that is no valid address: an empty or unpreparable
    // part, a domain holding "@" or "/", a part past kMaxPartBytes.
    static std::optional<XmppJid> parse(std::string_view text);
    // The same for the three parts (node and resource may be empty).
    static std::optional<XmppJid> make(std::string_view node, std::string_view domain, std::string_view resource);

    const std::string& node() const { return node_; }
    const std::string& domain() const { return domain_; }
    const std::string& resource() const { return resource_; }
    bool hasResource() const { return !resource_.empty(); }

    // "node@domain" (or "domain"), and the full text with "/resource".
    std::string bare() const;
    std::string full() const;

    bool operator==(const XmppJid& other) const = default;

private:
    std::string node_;
    std::string domain_;
    std::string resource_;
};

}  // namespace net
