/*
 * Runs XML text through the element parser and checks the trees it gives back. One test follows a
 * normal stanza in and out again; the other feeds text that is no XML, which must be refused, and
 * stanzas past the size limits, which must come back as marked elements without their children.
 */
#include "platform/net/XmppElement.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmppElementTest, ParsesAndWritesStanzas) {
    auto e = net::XmppElement::parse(
        "<iq type='get' from='a@b/c' id='1'><query xmlns='urn:x'><v>t&amp;1</v><v>2</v></query></iq>");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name(), "iq");
    EXPECT_EQ(e->attr("from"), "a@b/c");
    const net::XmppElement* q = e->child("query", "urn:x");
    ASSERT_TRUE(q);
    ASSERT_EQ(q->children().size(), 2u);
    EXPECT_EQ(q->children()[0].text(), "t&1");
    // Compares the trees and not the text, because quotes and escapes may be written differently
    // from the input.
    auto again = net::XmppElement::parse(e->toXml());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *e);
    EXPECT_FALSE(e->oversized());
}

TEST(XmppElementTest, RefusesWhatCannotBeAStanza) {
    // 300 KiB stands against a text limit of 256 KiB. The 1100 empty children below, plus the iq
    // itself, make 1101 elements against a limit of 1000.
    const std::string wide(300 * 1024, 'A');
    std::string deep = "<iq>";
    for (int i = 0; i < 1100; ++i) deep += "<x/>";
    deep += "</iq>";
    struct Row {
        const char* name;
        std::string xml;
        bool parses, oversized;
    } rows[] = {
        {"not XML", "<iq", false, false},
        {"a NUL inside", std::string("<iq a='1\0'/>", 12), false, false},
        {"too much text", "<iq type='get' id='7'><v>" + wide + "</v></iq>", true, true},
        {"too many elements", deep, true, true},
        {"a large attribute", "<iq a='" + wide + "'/>", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto e = net::XmppElement::parse(r.xml);
        ASSERT_EQ(e.has_value(), r.parses);
        if (e) {
            EXPECT_EQ(e->oversized(), r.oversized);
            EXPECT_TRUE(e->children().empty());
        }
    }
    auto kept = net::XmppElement::parse("<iq type='get' id='7'><v>" + wide + "</v></iq>");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->attr("id"), "7");  // enough to answer it
}

}  // namespace
