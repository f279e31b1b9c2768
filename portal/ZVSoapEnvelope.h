#pragma once
// SOAP 1.1 envelopes of the portal's single operation: one string argument in,
// one string result out. Both the client and the test portals use these, so
// the two sides agree on the wire by construction only where they must.
#include <optional>
#include <string>
#include <string_view>

namespace portal::soap {

inline constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";

// <Envelope><Body><ns:operation xmlns:ns="namespace"><argument>text</argument>…
std::string buildCall(std::string_view operation, std::string_view targetNamespace, std::string_view argumentName,
                      std::string_view argumentText);

// A call's envelope split where its argument's text goes, for a caller that
// sends many calls of one operation: the constant parts are written once and
// each call only escapes its text between them. fill() gives what buildCall()
// gives for the same operation, namespace, argument and text.
struct CallTemplate {
    std::string head;  // up to the argument's start tag, included
    std::string tail;  // from the argument's end tag on
    std::string fill(std::string_view argumentText) const;
};
CallTemplate callTemplate(std::string_view operation, std::string_view targetNamespace, std::string_view argumentName);
// The reply of an operation: element "<operation>Response" holding resultName.
std::string buildResponse(std::string_view operation, std::string_view targetNamespace, std::string_view resultName,
                          std::string_view resultText);
std::string buildFault(std::string_view faultCode, std::string_view faultString);

struct Message {
    // Local name of the first element inside Body ("Fault" for a fault).
    std::string operation;
    std::string operationNamespace;
    bool fault = false;
    std::string faultString;
    // Text of the named child of the operation element, when present.
    std::optional<std::string> value;
};

// Reads an envelope and the text of `childName` inside the Body's first
// element. Anything that is not a SOAP 1.1 envelope gives nullopt. No DTD is
// loaded and no entity is expanded, so a hostile peer cannot reach files or
// the network through the parser.
std::optional<Message> parse(std::string_view xml, std::string_view childName);
// The same read with no short cut: the whole envelope through the XML tree
// reader. parse() gives what this gives for every text.
std::optional<Message> parseTree(std::string_view xml, std::string_view childName);

}  // namespace portal::soap
