// Portal replies arrive as JSON text: parsing and reading them back must never
// throw, crash or recurse without bound.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Json.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/JsonView.h"

namespace {

// A reply kept as read answers at every place as its tree does.
bool sameAsTree(const core::json::View& view, const core::Json& tree) {
    if (core::json::toJson(view).dump() != tree.dump() || view.empty() != tree.empty() ||
        core::json::stringValue(view) != core::json::stringValue(tree) ||
        core::json::integerValue(view) != core::json::integerValue(tree))
        return false;
    if (tree.is_object()) {
        const auto members = view.members();
        if (static_cast<size_t>(members.end() - members.begin()) != tree.size()) return false;
        const auto* member = members.begin();
        for (auto it = tree.begin(); it != tree.end(); ++it, ++member) {
            if (member->key() != it.key() || !sameAsTree(member->value(), it.value())) return false;
            if (core::json::toJson(core::json::find(view, it.key())).dump() != it.value().dump() ||
                core::json::toJson(members.find(it.key())).dump() != it.value().dump())
                return false;
        }
    } else if (tree.is_array()) {
        size_t i = 0;
        for (core::json::View item : view)
            if (i >= tree.size() || !sameAsTree(item, tree[i++])) return false;
        if (i != tree.size()) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = core::json::parse(text);
    auto document = core::json::Document::read(text);
    if (json.has_value() != document.has_value()) __builtin_trap();
    if (!json) return 0;
    if (!document->tree() && !sameAsTree(document->root(), *json)) __builtin_trap();
    // What the fast reader takes, nlohmann's reader reads to the same values.
    core::Json reference = core::Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (reference.is_discarded() || reference.dump() != json->dump()) __builtin_trap();
    (void)core::json::dump(*json);
    (void)core::json::isPresentText(*json);
    (void)core::json::stringValue(*json);
    (void)core::json::integerValue(*json);
    if (const core::Json* d = core::json::find(*json, "data")) (void)core::json::stringValue(*d);
    return 0;
}
