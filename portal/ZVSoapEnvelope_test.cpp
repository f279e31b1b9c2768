#include "portal/ZVSoapEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
