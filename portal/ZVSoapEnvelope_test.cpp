#include "portal/ZVSoapEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using portal::soap::parse;

TEST(SoapEnvelope, TextSurvivesTheRoundTrip) {
    const std::string text = "{\"a\":\"<b>&amp; ]]> 中文 \\\" '\"}";
    std::string xml = portal::soap::buildCall("doRequest", "urn:x", "arg0", text);
    auto m = parse(xml, "arg0");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->operation, "doRequest");
    EXPECT_EQ(m->operationNamespace, "urn:x");
    EXPECT_FALSE(m->fault);
    EXPECT_EQ(m->value, text);

    auto r = parse(portal::soap::buildResponse("doRequest", "urn:x", "return", text), "return");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->operation, "doRequestResponse");
    EXPECT_EQ(r->value, text);
}

TEST(SoapEnvelope, ReadsWhatOtherStacksWrite) {
    // Another prefix, CDATA, and the result qualified by a default namespace.
    const char* xml =
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Header/><S:Body>"
        "<doRequestResponse xmlns=\"urn:y\"><return><![CDATA[{\"status\":\"0\"}]]></return>"
        "</doRequestResponse></S:Body></S:Envelope>";
    auto m = parse(xml, "return");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value, "{\"status\":\"0\"}");
}

TEST(SoapEnvelope, FaultIsRecognised) {
    auto m = parse(portal::soap::buildFault("soap:Server", "went wrong"), "return");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->fault);
    EXPECT_EQ(m->faultString, "went wrong");
    EXPECT_FALSE(m->value);
}

TEST(SoapEnvelope, RefusesWhatIsNoEnvelope) {
    const char* cases[] = {
        "",
        "not xml",
        "<Envelope><Body><doRequestResponse><return>x</return></doRequestResponse></Body></Envelope>",
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body/></S:Envelope>",
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><a>",
        // An external entity must neither be read nor expanded.
        "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><r><return>&x;</return></r>"
        "</S:Body></S:Envelope>",
    };
    for (const char* xml : cases) {
        SCOPED_TRACE(xml);
        EXPECT_FALSE(parse(xml, "return"));
    }
}

TEST(SoapEnvelope, MissingResultChildGivesNoValue) {
    auto m = parse(portal::soap::buildResponse("doRequest", "urn:x", "other", "1"), "return");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->value);
}

// A call is written from its template as the tree writer writes the same
// envelope (a response is one: its operation ends in "Response").
TEST(SoapEnvelope, CallsFromTheTemplateAreWhatTheTreeWriterWrites) {
    const std::string texts[] = {
        "",
        "{\"a\":1}",
        "&amp; <b> a>b ]]> \"quoted\" 'single'",
        "line\r\nnext\ttab",
        "control \x01\x1f",
        "中文 \xef\xbf\xbd",
        std::string("before\0after", 12),
        "\x01\x02\x03 looks like the mark",
    };
    // The last one needs escaping in its attribute; it is no URI a reader takes.
    const char* namespaces[] = {"urn:zvclient:portal", "", "urn:a&b\"c<d>"};
    for (const char* ns : namespaces) {
        const bool readable = std::string_view(ns).find_first_of("&\"<") == std::string_view::npos;
        const auto call = portal::soap::callTemplate("doRequestResponse", ns, "return");
        for (const std::string& text : texts) {
            SCOPED_TRACE(ns + std::string(" / ") + text);
            const std::string want = portal::soap::buildResponse("doRequest", ns, "return", text);
            EXPECT_EQ(call.fill(text), want);
            EXPECT_EQ(portal::soap::buildCall("doRequestResponse", ns, "return", text), want);
            // Control characters other than tab and line ends are no XML, written or not.
            const std::string kept = text.substr(0, text.find('\0'));
            const bool xmlText = std::none_of(kept.begin(), kept.end(), [](char ch) {
                return ch > 0 && ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r';
            });
            if (!readable || !xmlText) continue;
            auto m = parse(call.fill(text), "return");
            ASSERT_TRUE(m);
            EXPECT_EQ(m->value, kept);
        }
    }
}

// The short cut for a long result's text must read every envelope as the
// tree reader alone does: the same value, the same refusal.
TEST(SoapEnvelope, EveryEnvelopeReadsAsTheTreeReaderReadsIt) {
    const std::string head =
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns:rR xmlns:ns=\"urn:x\">";
    const std::string tail = "</ns:rR></S:Body></S:Envelope>";
    const std::string longText =
        "{&quot;name&quot;:&quot;\xe4\xb8\xad\xe6\x96\x87 channel&quot;,&quot;n&quot;:12345678}";
    const std::string bodies[] = {
        "<return>" + longText + "</return>",
        "<return xsi:type=\"xsd:string\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + longText +
            "</return>",
        "<return>" + longText + "&#13;&#x41;&#65;&lt;&gt;&amp;&apos; line\r\nend\rlast\ttab</return>",
        "<return>" + longText + "<![CDATA[<raw>]]></return>",
        "<return>" + longText + "<!-- note --></return>",
        "<return>" + longText + "<b/></return>",
        "<return>" + longText + " ]]> </return>",
        "<return>" + longText + " &undefined; </return>",
        "<return>" + longText + " &#0; </return>",
        "<return>" + longText + " &#xFFFE; </return>",
        "<return>" + longText + " \x01 </return>",
        "<return>" + longText + " \xc3 </return>",
        "<return>" + longText + " \xed\xa0\x80 </return>",
        "<return>" + longText + " \xe0\x80\xaf </return>",
        "<!-- <return>" + longText + "</return> --><return>x</return>",
        "<other><return>" + longText + "</return></other><return>second</return>",
        "<p:return xmlns:p=\"urn:p\">first</p:return><return>" + longText + "</return>",
        "<returned>" + longText + "</returned><return>y</return>",
        "<return/><return>" + longText + "</return>",
        "<return>" + longText + "</return >",
        "<return>" + longText + "</returnx>",
        "<return>short</return>",
    };
    std::vector<std::string> envelopes;
    for (const auto& body : bodies) envelopes.push_back(head + body + tail);
    // Declared encodings: only UTF-8 is read by the short cut.
    envelopes.push_back("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head + "<return>" + longText +
                        " \xe9</return>" + tail);
    envelopes.push_back("<?xml version='1.0' encoding='utf-8'?>" + head + "<return>" + longText + "</return>" + tail);
    envelopes.push_back("\xef\xbb\xbf" + head + "<return>" + longText + "</return>" + tail);
    envelopes.push_back(head + "<return>" + longText + "</return>");  // cut short
    for (const auto& xml : envelopes) {
        SCOPED_TRACE(xml);
        auto expected = portal::soap::parseTree(xml, "return");
        auto got = parse(xml, "return");
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (!expected) continue;
        EXPECT_EQ(got->value, expected->value);
        EXPECT_EQ(got->operation, expected->operation);
        EXPECT_EQ(got->operationNamespace, expected->operationNamespace);
        EXPECT_EQ(got->fault, expected->fault);
    }
}

// The short cut passes over plain bytes many at a time (a block, and a word
// near the end): a byte that needs a look of its own must be seen wherever it
// falls within a block or a word, close to the end as well as far from it.
TEST(SoapEnvelope, EveryByteOfAWordIsLookedAt) {
    const std::string head =
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns:rR xmlns:ns=\"urn:x\"><return>";
    const std::string tail = "</return></ns:rR></S:Body></S:Envelope>";
    const std::string_view specials[] = {"&amp;",        "&#65;", "&bad;", "\x01",        "\x1f", "\x7f",
                                         "\t",           "\n",    "\r\n",  "\r",          "]]>",  "]",
                                         "\xe4\xb8\xad", "\xc3",  "\xff",  "\xef\xbf\xbe"};
    for (std::string_view special : specials) {
        for (size_t offset = 0; offset < 17; ++offset) {
            const std::string text = std::string(48 + offset, 'a') + std::string(special) + std::string(offset, 'b') +
                                     std::string(special) + std::string(offset, 'c');
            const std::string xml = head + text + tail;
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << testing::PrintToString(special));
            auto expected = portal::soap::parseTree(xml, "return");
            auto got = parse(xml, "return");
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (expected) {
                EXPECT_EQ(got->value, expected->value);
            }
        }
    }
}

}  // namespace
