#pragma once
// An event-driven reader for XML from outside (the gateway's replies): start
// and end of elements with their attributes, character data, and the first
// error. Safe on hostile input: a document type declaration is refused
// outright (so no entity of any kind can be declared, expanded or fetched)
// and nothing is loaded from the network. How much of a reply is read at all
// is bounded where it arrives (zvgw::send). Parsing stops at the first error;
// events delivered before it stand.
#include <map>
#include <string>
#include <string_view>

class ZVXmlEventReader {
public:
    using Attributes = std::map<std::string, std::string>;

    class Delegate {
    public:
        virtual ~Delegate() = default;
        // Names are qualified as written ("prefix:name" or "name").
        virtual void didStartElement(const std::string& name, const Attributes& attributes) {
            (void)name;
            (void)attributes;
        }
        virtual void didEndElement(const std::string& name) { (void)name; }
        virtual void foundCharacters(std::string_view text) { (void)text; }
        virtual void parseErrorOccurred(const std::string& description) { (void)description; }
    };

    // True when the whole document was read without error. An exception
    // thrown by the delegate stops the parse and counts as an error.
    static bool parse(std::string_view document, Delegate& delegate);
};
