#include "portal/ZVSoapEnvelope.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <mutex>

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

std::string withOperation(std::string_view element, std::string_view targetNamespace,
                          std::string_view childName, std::string_view text) {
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

bool inSoapNs(const xmlNode* n) {
    return n->ns && n->ns->href && xmlStrcmp(n->ns->href, X(kEnvelopeNamespace)) == 0;
}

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

CallTemplate callTemplate(std::string_view operation, std::string_view targetNamespace,
                          std::string_view argumentName) {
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

std::string buildCall(std::string_view operation, std::string_view targetNamespace,
                      std::string_view argumentName, std::string_view argumentText) {
    return callTemplate(operation, targetNamespace, argumentName).fill(argumentText);
}

std::string buildResponse(std::string_view operation, std::string_view targetNamespace,
                          std::string_view resultName, std::string_view resultText) {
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

std::optional<Message> parse(std::string_view xml, std::string_view childName) {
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
    DocPtr doc(xmlCtxtReadMemory(parser.get(), xml.data(), static_cast<int>(xml.size()), "envelope.xml", nullptr,
                                 options));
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
