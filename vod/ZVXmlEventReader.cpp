/*
 * Runs an in-memory XML document through libxml2's push parser and passes elements and text on to
 * a delegate. One ReadState lives on the stack of parse, and the C callbacks reach it through the
 * parser context's _private pointer. Events go through deliver, while faults go through fail,
 * which keeps the first description, stops the parser and so silences later events. parse hands
 * that description to the delegate once, after the parser context has been freed.
 */
#include "vod/ZVXmlEventReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

struct ReadState {
    ZVXmlEventReader::Delegate* delegate = nullptr;
    xmlParserCtxtPtr context = nullptr;
    bool failed = false;
    std::string error;
};

// Usable only while parse has _private set. ctx is the parser context itself because parse gives
// libxml2 no user data of its own.
ReadState& stateOf(void* ctx) {
    auto* context = static_cast<xmlParserCtxtPtr>(ctx);
    return *static_cast<ReadState*>(context->_private);
}

// Only the first fault is kept: a refused entity or the stop itself can lead to further errors,
// which must not overwrite the cause.
void fail(ReadState& state, std::string description) {
    if (state.failed) return;
    state.failed = true;
    state.error = std::move(description);
    xmlStopParser(state.context);
}

std::string qualified(const xmlChar* localname, const xmlChar* prefix) {
    std::string name;
    if (prefix) {
        name = reinterpret_cast<const char*>(prefix);
        name += ':';
    }
    name += reinterpret_cast<const char*>(localname);
    return name;
}

// Without entity substitution the parser hands an escaped "&" of an
// attribute value on as "&#38;"; no other "&" can be in the value, since
// entity declarations are refused and raw ampersands are not well-formed.
std::string decodeAmpersands(std::string_view value) {
    // One pass, so decoded text is not decoded again: a source value of &amp;lt; arrives as
    // &#38;lt; and ends as the four characters &lt;.
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value.compare(i, 5, "&#38;") == 0) {
            out += '&';
            i += 4;
        } else {
            out += value[i];
        }
    }
    return out;
}

template <class F>
void deliver(ReadState& state, F&& call) {
    if (state.failed) return;
    // libxml2 is C code, so no exception may unwind through its frames; a throw becomes a recorded
    // failure here.
    try {
        call();
    } catch (const std::exception& e) {
        fail(state, std::string("delegate failed: ") + e.what());
    } catch (...) {
        fail(state, "delegate failed");
    }
}

void onStartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*, int, const xmlChar**,
                    int nbAttributes, int, const xmlChar** attributes) {
    ReadState& state = stateOf(ctx);
    deliver(state, [&] {
        ZVXmlEventReader::Attributes attrs;
        // Values are not null-terminated, so the length comes from the end pointer, a[4] - a[3].
        // Namespace declarations arrive in a separate argument that is ignored, so an xmlns
        // attribute does not show up in attrs.
        for (int i = 0; i < nbAttributes; ++i) {
            const xmlChar** a = attributes + i * 5;  // localname, prefix, URI, value, end
            attrs[qualified(a[0], a[1])] = decodeAmpersands(
                std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<size_t>(a[4] - a[3])));
        }
        state.delegate->didStartElement(qualified(localname, prefix), attrs);
    });
}

void onEndElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar*) {
    ReadState& state = stateOf(ctx);
    deliver(state, [&] { state.delegate->didEndElement(qualified(localname, prefix)); });
}

void onCharacters(void* ctx, const xmlChar* ch, int len) {
    ReadState& state = stateOf(ctx);
    deliver(state, [&] {
        state.delegate->foundCharacters(std::string_view(reinterpret_cast<const char*>(ch), static_cast<size_t>(len)));
    });
}

// Replies never need a DTD; refusing it closes entity expansion, external
// entities and external subsets in one step.
void onInternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    fail(stateOf(ctx), "document type declarations are not accepted");
}

void onEntityDecl(void* ctx, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
    fail(stateOf(ctx), "entity declarations are not accepted");
}

xmlEntityPtr onGetEntity(void* ctx, const xmlChar* name) {
    // Only the predefined entities (amp, lt, …) exist.
    xmlEntityPtr predefined = xmlGetPredefinedEntity(name);
    if (!predefined) fail(stateOf(ctx), "undeclared entity");
    return predefined;
}

void onStructuredError(void* ctx, xmlErrorPtr error) {
    if (!ctx || !error) return;
    auto* context = static_cast<xmlParserCtxtPtr>(ctx);
    // Unlike stateOf, this tolerates a missing state, since an error may be raised while no
    // ReadState is attached.
    if (!context->_private) return;
    ReadState& state = *static_cast<ReadState*>(context->_private);
    // Well-formedness faults are fatal; namespace and validity remarks are
    // not faults of a reply read without namespace processing.
    if (error->level < XML_ERR_FATAL) return;
    std::string message = error->message ? error->message : "XML error";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    fail(state, "line " + std::to_string(error->line) + ": " + message);
}

}  // namespace

bool ZVXmlEventReader::parse(std::string_view document, Delegate& delegate) {
    if (document.empty()) {
        delegate.parseErrorOccurred("empty document");
        return false;
    }

    xmlSAXHandler handler;
    // Callbacks left null are skipped by libxml2, so no document tree is built.
    std::memset(&handler, 0, sizeof handler);
    // Without this mark libxml2 would not use the startElementNs, endElementNs and serror
    // callbacks.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = onStartElement;
    handler.endElementNs = onEndElement;
    handler.characters = onCharacters;
    handler.cdataBlock = onCharacters;
    handler.internalSubset = onInternalSubset;
    handler.entityDecl = onEntityDecl;
    handler.getEntity = onGetEntity;
    handler.serror = onStructuredError;

    ReadState state;
    state.delegate = &delegate;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr);
    if (!context) {
        delegate.parseErrorOccurred("cannot create XML parser");
        return false;
    }
    state.context = context;
    context->_private = &state;
    // Entity substitution and the huge-document option stay off: the first is why decodeAmpersands
    // is needed, the second keeps libxml2's nesting limit in force.
    xmlCtxtUseOptions(context, XML_PARSE_NONET);

    // Fed in pieces so an int-sized chunk limit never applies.
    constexpr size_t kChunk = 1 << 20;
    size_t offset = 0;
    while (!state.failed) {
        // A document of 1048577 bytes goes in as 1048576 bytes and then 1; one of exactly 1048576
        // bytes is already last on the first call, so no empty chunk follows.
        const size_t size = std::min(kChunk, document.size() - offset);
        const bool last = offset + size >= document.size();
        const int rc = xmlParseChunk(context, document.data() + offset, static_cast<int>(size), last ? 1 : 0);
        offset += size;
        if (rc != 0 && !state.failed) fail(state, "XML error " + std::to_string(rc));
        if (last) break;
    }
    // Must be read before the context is freed; clearing _private keeps a late error callback from
    // touching state.
    const bool wellFormed = context->wellFormed != 0;
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
    if (!state.failed && !wellFormed) state.failed = true, state.error = "document is not well-formed";
    if (state.failed) delegate.parseErrorOccurred(state.error);
    return !state.failed;
}
