#include "platform/net/XmppJid.h"

#include <stringprep.h>

#include <vector>

namespace net {
namespace {

enum class Profile { Node, Name, Resource };
constexpr auto kNoFlags = static_cast<Stringprep_profile_flags>(0);

// The prepared form, or nothing when the profile refuses the text.
std::optional<std::string> prepare(std::string_view in, Profile profile) {
    if (in.size() > XmppJid::kMaxPartBytes) return std::nullopt;
    // Preparation may grow the text (case folding, mapping); give it room and
    // check the bound again afterwards.
    std::vector<char> buf(in.size() * 4 + 16, '\0');
    std::copy(in.begin(), in.end(), buf.begin());
    int rc = STRINGPREP_OK;
    switch (profile) {
    case Profile::Node: rc = stringprep(buf.data(), buf.size(), kNoFlags, stringprep_xmpp_nodeprep); break;
    case Profile::Name: rc = stringprep(buf.data(), buf.size(), kNoFlags, stringprep_nameprep); break;
    case Profile::Resource: rc = stringprep(buf.data(), buf.size(), kNoFlags, stringprep_xmpp_resourceprep); break;
    }
    if (rc != STRINGPREP_OK) return std::nullopt;
    std::string out(buf.data());
    if (out.size() > XmppJid::kMaxPartBytes) return std::nullopt;
    return out;
}

}  // namespace

std::optional<XmppJid> XmppJid::make(std::string_view node, std::string_view domain, std::string_view resource) {
    // A NUL inside a part would cut it short in the C preparation.
    for (auto part : {node, domain, resource})
        if (part.find('\0') != std::string_view::npos) return std::nullopt;
    if (domain.empty() || domain.find_first_of("@/") != std::string_view::npos) return std::nullopt;
    if (node.find_first_of("@/") != std::string_view::npos) return std::nullopt;
    XmppJid jid;
    auto d = prepare(domain, Profile::Name);
    if (!d || d->empty()) return std::nullopt;
    jid.domain_ = *d;
    if (!node.empty()) {
        auto n = prepare(node, Profile::Node);
        if (!n || n->empty()) return std::nullopt;
        jid.node_ = *n;
    }
    if (!resource.empty()) {
        auto r = prepare(resource, Profile::Resource);
        if (!r || r->empty()) return std::nullopt;
        jid.resource_ = *r;
    }
    return jid;
}

std::optional<XmppJid> XmppJid::parse(std::string_view text) {
    std::string_view rest = text;
    std::string_view resource;
    bool hasSlash = false;
    if (auto slash = rest.find('/'); slash != std::string_view::npos) {
        resource = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
        hasSlash = true;
    }
    std::string_view node;
    bool hasAt = false;
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        node = rest.substr(0, at);
        rest = rest.substr(at + 1);
        hasAt = true;
    }
    // "@domain" and "domain/" name no node and no resource: not an address.
    if ((hasAt && node.empty()) || (hasSlash && resource.empty())) return std::nullopt;
    return make(node, rest, resource);
}

std::string XmppJid::bare() const { return node_.empty() ? domain_ : node_ + "@" + domain_; }

std::string XmppJid::full() const { return resource_.empty() ? bare() : bare() + "/" + resource_; }

}  // namespace net
