// The event reader on well-formed, broken and hostile documents.
#include "vod/ZVXmlEventReader.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/core/FileLocations.h"

namespace {

// Writes every event as one line.
class Recorder : public ZVXmlEventReader::Delegate {
public:
    void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& attributes) override {
        std::string line = "<" + name;
        // Attributes is a std::map, so they are printed in key order, not in document order.
        for (const auto& [key, value] : attributes) line += " " + key + "=" + value;
        events.push_back(line);
    }
    void didEndElement(const std::string& name) override { events.push_back("/" + name); }
    void foundCharacters(std::string_view text) override {
        // Joins the pieces of one text run, which the parser may split at an entity or a chunk
        // border. Only text events begin with #, so a start or end event in between makes the next
        // text a new event.
        if (!events.empty() && events.back().rfind("#", 0) == 0) events.back() += text;
        else events.push_back("#" + std::string(text));
    }
    void parseErrorOccurred(const std::string& description) override { errors.push_back(description); }
    std::string all() const {
        std::string out;
        for (const auto& e : events) out += e + "|";
        return out;
    }

    std::vector<std::string> events;
    std::vector<std::string> errors;
};

TEST(XmlEventReaderTest, WellFormedEvents) {
    Recorder r;
    EXPECT_TRUE(ZVXmlEventReader::parse(
        R"(<?xml version="1.0" encoding="UTF-8"?><a x="1 &amp; &lt;2&gt;" y="&#x4E2D;"><n:b n:z="q">t&amp;u<![CDATA[<c>]]></n:b><c/></a>)",
        r));
    // The text around the entity and the CDATA section ends up in one event, and the self-closing
    // c yields both a start and an end.
    EXPECT_EQ(r.all(), "<a x=1 & <2> y=中|<n:b n:z=q|#t&u<c>|/n:b|<c|/c|/a|");
    EXPECT_TRUE(r.errors.empty());
}

// The parse stops at the first fault; what came before stands.
TEST(XmlEventReaderTest, BrokenDocuments) {
    struct Case {
        const char* name;
        std::string document;
        const char* eventsBefore;
    };
    const std::vector<Case> cases = {
        {"mismatched end", "<a><b></a>", "<a|<b|"},    {"truncated", "<a><b x=\"1", "<a|"},
        {"not XML", "Internal Server Error", ""},      {"empty", "", ""},
        {"two roots", "<a/><b/>", "<a|/a|"},           {"invalid UTF-8", "<a>\xff\xfe</a>", "<a|"},
        {"undeclared entity", "<a>&nope;</a>", "<a|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        EXPECT_FALSE(ZVXmlEventReader::parse(c.document, r));
        // Only a prefix is compared, so events after the listed ones are tolerated; an empty
        // eventsBefore checks nothing here and leaves the return value and the error count to
        // decide.
        EXPECT_EQ(r.all().substr(0, std::string(c.eventsBefore).size()), c.eventsBefore);
        EXPECT_EQ(r.errors.size(), 1u);
    }
}

TEST(XmlEventReaderTest, NoEntityIsDeclaredOrFetched) {
    const std::string folder = core::files::makeTempDir("vod-xxe");
    const std::string secret = folder + "/secret.txt";
    // The file really exists with this text, so a parser that fetched the entity would bring
    // TOPSECRET into the events.
    ASSERT_TRUE(core::files::writeFileAtomic(secret, "TOPSECRET"));
    const std::vector<std::string> documents = {
        "<!DOCTYPE a [<!ENTITY x SYSTEM \"file://" + secret + "\">]><a v=\"&x;\">&x;</a>",
        "<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a>&x;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><a/>",
        "<!DOCTYPE a [<!ENTITY l0 \"ha\"><!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">"
        "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\"><!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">]>"
        "<a>&l3;&l3;&l3;&l3;</a>",
    };
    for (const auto& document : documents) {
        SCOPED_TRACE(document);
        Recorder r;
        EXPECT_FALSE(ZVXmlEventReader::parse(document, r));
        EXPECT_EQ(r.all().find("TOPSECRET"), std::string::npos);
        // The last document would expand to 4 * 8 * 8 * 8 = 2048 copies of ha, so haha among the
        // events would betray an expansion.
        EXPECT_EQ(r.all().find("haha"), std::string::npos);
        EXPECT_EQ(r.errors.size(), 1u);
    }
}

TEST(XmlEventReaderTest, DepthLimit) {
    std::string deep;
    // None of the elements is closed, so parsing must fail and, however many levels are open, give
    // a single error.
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    Recorder r;
    EXPECT_FALSE(ZVXmlEventReader::parse(deep, r));
    EXPECT_EQ(r.errors.size(), 1u);

    // Larger than one feeding chunk, and well-formed.
    std::string wide = "<r>";
    // Each element takes 10 characters, so the document has 3 + 2000000 + 4 = 2000007 bytes. The
    // first chunk of 1048576 ends three characters into an element, so a tag split between two
    // chunks has to be read whole.
    for (int i = 0; i < 200000; ++i) wide += "<e k=\"v\"/>";
    wide += "</r>";
    Recorder w;
    EXPECT_TRUE(ZVXmlEventReader::parse(wide, w));
    EXPECT_EQ(w.events.size(), 2u * 200000 + 2);
}

TEST(XmlEventReaderTest, DelegateFailureStopsTheParse) {
    struct Throwing : Recorder {
        void didStartElement(const std::string& name, const ZVXmlEventReader::Attributes& a) override {
            // Thrown before the base class records b, so the log stops at a; c does not arrive
            // because the parse ends at the failure.
            if (name == "b") throw std::runtime_error("no b");
            Recorder::didStartElement(name, a);
        }
    } r;
    EXPECT_FALSE(ZVXmlEventReader::parse("<a><b/><c/></a>", r));
    EXPECT_EQ(r.all(), "<a|");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_NE(r.errors[0].find("no b"), std::string::npos);
}

}  // namespace
