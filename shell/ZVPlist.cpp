/*
 * Converts property list XML to JSON values and back. parse() has libxml2 build a tree, and
 * valueOf() walks it recursively, copying the text out, so the result outlives the tree. One
 * element that cannot be read fails the whole document with nullopt. serialize() goes the other
 * way through write(), which picks the tag from the JSON type, so dates and data, held as JSON
 * strings, are written back as string elements.
 */
#include "shell/ZVPlist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/core/FileLocations.h"
#include "platform/core/Json.h"
#include "platform/core/Text.h"

namespace {

// Documents come from files the client ships or writes; depth is still
// bounded so a hostile file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

bool named(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::string textOf(const xmlNode* node) {
    // xmlNodeGetContent() returns a new copy that the caller must release with xmlFree().
    std::unique_ptr<xmlChar, void (*)(void*)> content(xmlNodeGetContent(node), xmlFree);
    return content ? std::string(reinterpret_cast<const char*>(content.get())) : std::string();
}

// Starts with the given node itself, so callers pass child->next to move on; white space and
// comments between elements are skipped.
const xmlNode* nextElement(const xmlNode* node) {
    while (node && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
}

std::optional<core::Json> valueOf(const xmlNode* node, int depth) {
    // The top value has depth 0, so a value at depth 64 is still read and one at 65 fails the
    // document.
    if (depth > kMaxDepth) return std::nullopt;
    if (named(node, "dict")) {
        core::Json object = core::Json::object();
        // Children come as key, value, key, value: each pass uses two elements, and setting child
        // to the value lets the loop step to the next key. A key without a value fails, and for a
        // repeated key the last value stays.
        for (const xmlNode* child = nextElement(node->children); child; child = nextElement(child->next)) {
            if (!named(child, "key")) return std::nullopt;
            const xmlNode* value = nextElement(child->next);
            if (!value) return std::nullopt;
            auto parsed = valueOf(value, depth + 1);
            if (!parsed) return std::nullopt;
            object[textOf(child)] = std::move(*parsed);
            child = value;
        }
        return object;
    }
    if (named(node, "array")) {
        core::Json array = core::Json::array();
        for (const xmlNode* child = nextElement(node->children); child; child = nextElement(child->next)) {
            auto parsed = valueOf(child, depth + 1);
            if (!parsed) return std::nullopt;
            array.push_back(std::move(*parsed));
        }
        return array;
    }
    if (named(node, "string") || named(node, "date")) return core::Json(textOf(node));
    if (named(node, "data")) {
        // The Base64 text is kept without decoding; only the white space that wraps and indents it
        // is removed.
        std::string raw = textOf(node), compact;
        for (char c : raw)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
        return core::Json(compact);
    }
    if (named(node, "integer")) return core::Json(core::text::integerValue(core::text::trim(textOf(node))));
    if (named(node, "real")) {
        // Past the range of a double a real reads as infinite, which no list
        // can be written back with.
        const double value = core::text::doubleValue(core::text::trim(textOf(node)));
        if (!std::isfinite(value)) return std::nullopt;
        return core::Json(value);
    }
    if (named(node, "true")) return core::Json(true);
    if (named(node, "false")) return core::Json(false);
    return std::nullopt;
}

// Quotes stay as they are because the result is put only between tags, not in attributes. "a<b"
// becomes "a&lt;b".
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void write(const core::Json& value, int depth, std::string& out) {
    std::string indent(static_cast<size_t>(depth), '\t');
    if (value.is_object()) {
        out += indent + "<dict>\n";
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += indent + "\t<key>" + escaped(it.key()) + "</key>\n";
            write(it.value(), depth + 1, out);
        }
        out += indent + "</dict>\n";
    } else if (value.is_array()) {
        out += indent + "<array>\n";
        for (const auto& v : value) write(v, depth + 1, out);
        out += indent + "</array>\n";
    } else if (value.is_boolean()) {
        out += indent + (value.get<bool>() ? "<true/>\n" : "<false/>\n");
    } else if (value.is_number_integer()) {
        // Tested before is_number(), which also holds for integers and would have them written as
        // reals.
        out += indent + "<integer>" + value.dump() + "</integer>\n";
    } else if (value.is_number()) {
        out += indent + "<real>" + core::text::formatNumberC(value.get<double>(), -1) + "</real>\n";
    } else if (value.is_string()) {
        out += indent + "<string>" + escaped(value.get<std::string>()) + "</string>\n";
    } else {
        // Null lands here, as property lists have no null; it reads back as an empty string.
        out += indent + "<string></string>\n";
    }
}

}  // namespace

std::optional<core::Json> ZVPlist::parse(std::string_view xml) {
    // xmlReadMemory() takes the length as an int, so a larger size could not be passed on whole.
    if (xml.empty() || xml.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) return std::nullopt;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!named(root, "plist")) return std::nullopt;
    // Only the first element under the root is read; a root without one gives nullopt.
    const xmlNode* top = nextElement(root->children);
    if (!top) return std::nullopt;
    return valueOf(top, 0);
}

std::optional<core::Json> ZVPlist::readFile(const std::string& path) {
    auto data = core::files::readFile(path);
    // An unreadable file and an unparsable one both give nullopt, so a caller cannot tell them
    // apart.
    if (!data) return std::nullopt;
    return parse(*data);
}

std::string ZVPlist::serialize(const core::Json& value) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    write(value, 0, out);
    out += "</plist>\n";
    return out;
}

bool ZVPlist::writeFile(const std::string& path, const core::Json& value) {
    return core::files::writeFileAtomic(path, serialize(value));
}
