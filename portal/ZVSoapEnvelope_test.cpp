/*
 * Builds SOAP envelopes with the portal's writers, reads them back, and checks both directions.
 * The writing tests use the tree writer's output as the measure for the template, and the reading
 * tests use parseTree as the measure for parse, so most of the long lists state no expected value:
 * agreement is what is tested, refusals included. expectReadAsTheTreeReaderReadsIt makes that
 * comparison for whole lists of envelopes. A new input form can therefore be added to a list
 * without working out its result by hand.
 */
#include "portal/ZVSoapEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using portal::soap::parse;

TEST(SoapEnvelope, TextSurvivesTheRoundTrip) {
    // Mixes markup, something that already looks like an entity, the CDATA terminator, non-ASCII
    // text and both kinds of quote. The "&amp;" tells single escaping from none or double: written
    // unescaped it would come back as "&", and escaped twice it would come back longer.
    const std::string text = "{\"a\":\"<b>&amp; ]]> 中文 \\\" '\"}";
    std::string xml = portal::soap::buildCall("doRequest", "urn:x", "arg0", text);
    auto m = parse(xml, "arg0");
    // ASSERT rather than EXPECT, because the lines below dereference the result and must not run
    // on a refusal.
    ASSERT_TRUE(m);
    EXPECT_EQ(m->operation, "doRequest");
    EXPECT_EQ(m->operationNamespace, "urn:x");
    EXPECT_FALSE(m->fault);
    EXPECT_EQ(m->value, text);

    // buildResponse is given the request's name and adds the suffix itself, so "doRequest" must be
    // read back as "doRequestResponse".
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
    // The child sits in the namespace urn:y by inheritance, yet it is asked for by its bare name,
    // so the lookup has to go by local name.
    auto m = parse(xml, "return");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value, "{\"status\":\"0\"}");
}

TEST(SoapEnvelope, FaultIsRecognised) {
    // A fault is a message that was read, not a refusal: parse returns a result with the fault
    // flag and its text, and the result child that was asked for is simply absent.
    auto m = parse(portal::soap::buildFault("soap:Server", "went wrong"), "return");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->fault);
    EXPECT_EQ(m->faultString, "went wrong");
    EXPECT_FALSE(m->value);
}

TEST(SoapEnvelope, RefusesWhatIsNoEnvelope) {
    // Each case fails for a different reason: no input, no markup, the right element names without
    // the SOAP namespace, a body with no operation in it, a document cut off inside an element,
    // and a document type declaration. The third shows that the names alone are not enough.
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
    // The envelope is sound but its child is called "other". The message must still be returned,
    // with an empty value, so that a caller can tell a missing result from something that is no
    // envelope.
    auto m = parse(portal::soap::buildResponse("doRequest", "urn:x", "other", "1"), "return");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->value);
}

// A call is written from its template as the tree writer writes the same
// envelope (a response is one: its operation ends in "Response").
TEST(SoapEnvelope, CallsFromTheTemplateAreWhatTheTreeWriterWrites) {
    // The string with the NUL is given its length, 6 + 1 + 5 = 12, because construction from a
    // plain literal would stop at the NUL. The CR LF text tests the escaping of line ends: an XML
    // parser turns a raw CR LF into LF, so it only comes back equal if the CR is written as a
    // reference.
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
        // False just for the third namespace. Its output is still compared byte for byte below,
        // but it is not read back.
        const bool readable = std::string_view(ns).find_first_of("&\"<") == std::string_view::npos;
        // One template serves all texts for a namespace, so a fill that left something behind for
        // the next one would show up as a difference.
        const auto call = portal::soap::callTemplate("doRequestResponse", ns, "return");
        for (const std::string& text : texts) {
            SCOPED_TRACE(ns + std::string(" / ") + text);
            // Given "doRequest", this writes the operation "doRequestResponse", the very name the
            // template was made with, so the two outputs can be compared directly.
            const std::string want = portal::soap::buildResponse("doRequest", ns, "return", text);
            EXPECT_EQ(call.fill(text), want);
            EXPECT_EQ(portal::soap::buildCall("doRequestResponse", ns, "return", text), want);
            // Control characters other than tab and line ends are no XML, written or not.
            const std::string kept = text.substr(0, text.find('\0'));
            // The test for ch > 0 matters where char is signed: the bytes of UTF-8 text are
            // negative there and would otherwise count as control characters, leaving the Chinese
            // text unread.
            const bool xmlText = std::none_of(kept.begin(), kept.end(), [](char ch) {
                return ch > 0 && ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r';
            });
            // Placed after the two writing checks, so texts that cannot be read back are still
            // compared as written.
            if (!readable || !xmlText) continue;
            auto m = parse(call.fill(text), "return");
            ASSERT_TRUE(m);
            // Compared with the text up to its first NUL: "before\0after" must be read back as
            // "before".
            EXPECT_EQ(m->value, kept);
        }
    }
}

void expectReadAsTheTreeReaderReadsIt(const std::string& xml) {
    // The trace is cut to 300 characters because one of the envelopes holds an element name of
    // 60000.
    SCOPED_TRACE(xml.substr(0, 300));
    auto expected = portal::soap::parseTree(xml, "return");
    auto got = parse(xml, "return");
    // Agreement on refusal comes first. It is an ASSERT so that the fields are not compared when
    // just one reader gave a message.
    ASSERT_EQ(got.has_value(), expected.has_value());
    // Both readers refused, which is agreement, and there are no fields to compare.
    if (!expected) return;
    EXPECT_EQ(got->value, expected->value);
    EXPECT_EQ(got->operation, expected->operation);
    EXPECT_EQ(got->operationNamespace, expected->operationNamespace);
    EXPECT_EQ(got->fault, expected->fault);
    EXPECT_EQ(got->faultString, expected->faultString);
}

// The short cut for a long result's text must read every envelope as the
// tree reader alone does: the same value, the same refusal.
TEST(SoapEnvelope, EveryEnvelopeReadsAsTheTreeReaderReadsIt) {
    const std::string head =
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns:rR xmlns:ns=\"urn:x\">";
    const std::string tail = "</ns:rR></S:Body></S:Envelope>";
    // Holds entity references and multi-byte characters, so that even the plain cases need
    // decoding and not just copying.
    const std::string longText =
        "{&quot;name&quot;:&quot;\xe4\xb8\xad\xe6\x96\x87 channel&quot;,&quot;n&quot;:12345678}";
    // The bodies fall into groups: attributes on the result, references and line ends, other nodes
    // within the text, forbidden references and characters, and broken UTF-8 (a lone lead byte, a
    // surrogate, an overlong form). Then come decoys, where a matching tag stands in a comment, in
    // a nested element, under another prefix, at the start of a longer name or as an earlier empty
    // element. The last ones vary the end tag and give a short text.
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
    // Beside the bodies above, this collects changes to the document around them. In the first,
    // the byte 0xE9 is a letter in the declared encoding but a broken sequence in UTF-8, so
    // ignoring the declaration would change the outcome.
    std::vector<std::string> envelopes;
    for (const auto& body : bodies) envelopes.push_back(head + body + tail);
    // Declared encodings: only UTF-8 is read by the short cut.
    envelopes.push_back("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + head + "<return>" + longText +
                        " \xe9</return>" + tail);
    // Single quotes and a lower-case name declare the same encoding, and the byte order mark in
    // the next envelope is no part of the content.
    envelopes.push_back("<?xml version='1.0' encoding='utf-8'?>" + head + "<return>" + longText + "</return>" + tail);
    envelopes.push_back("\xef\xbb\xbf" + head + "<return>" + longText + "</return>" + tail);
    envelopes.push_back(head + "<return>" + longText + "</return>");  // cut short
    for (const auto& xml : envelopes) expectReadAsTheTreeReaderReadsIt(xml);
}

// The envelope around a long result is read without the tree reader when it
// is of the plain kind; it must read as the tree reader reads it whatever it
// holds: declarations, namespaces bound anywhere or nowhere, attributes of
// every form, text, comments and the like between elements, broken tags.
TEST(SoapEnvelope, EveryEnvelopeAroundALongResultReadsAsTheTreeReaderReadsIt) {
    const std::string ns = "http://schemas.xmlsoap.org/soap/envelope/";
    // The layers are built from the inside out, so that each case below can replace one of them
    // and keep the others as they are.
    const std::string result = "<return>{&quot;status&quot;:&quot;0&quot;,&quot;data&quot;:{}}</return>";
    const std::string op = "<ns2:rR xmlns:ns2=\"urn:x\">" + result + "</ns2:rR>";
    const std::string body = "<S:Body>" + op + "</S:Body>";
    const std::string open = "<S:Envelope xmlns:S=\"" + ns + "\">";
    const std::string close = "</S:Envelope>";
    const std::string plain = open + body + close;
    // Grouped from the outside in: forms of the XML declaration, what may stand before and after
    // the root, how the envelope's namespace is bound, and how the operation is named. Next come
    // decoys such as the same result in a header, second bodies and a fault beside a result. The
    // rest puts text, references and other nodes between elements, breaks end tags, and tries
    // unusual element names.
    std::vector<std::string> envelopes = {
        plain,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + plain,
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n" + plain + "\n",
        "<?xml  version = \"1.0\"  ?>" + plain,
        "<?xml version=\"1.1\"?>" + plain,
        "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?>" + plain,
        "<?xml version=\"1.0\" standalone=\"maybe\"?>" + plain,
        "<?xml version=\"1.0\"encoding=\"UTF-8\"?>" + plain,
        " <?xml version=\"1.0\"?>" + plain,
        "<?xml-stylesheet href=\"a\"?>" + plain,
        "<?xml version=\"1.0\"?><?pi x?>" + plain,
        "<!DOCTYPE S:Envelope>" + plain,
        "<!-- c -->" + plain,
        "\r\n\t " + plain,
        plain + "x",
        plain + plain,
        plain + "<!-- c -->",
        "<Envelope xmlns=\"" + ns + "\"><Body><rR xmlns=\"urn:d\">" + result + "</rR></Body></Envelope>",
        "<Envelope xmlns=\"" + ns + "\"><Body><rR>" + result + "</rR></Body></Envelope>",
        "<S:Envelope><S:Body>" + op + "</S:Body></S:Envelope>",
        "<S:Envelope xmlns:S=\"urn:other\">" + body + close,
        open + "<S:Body xmlns:T=\"urn:t\"><T:rR>" + result + "</T:rR></S:Body>" + close,
        open + "<S:Body><T:rR>" + result + "</T:rR></S:Body>" + close,
        open + "<S:Body><rR>" + result + "</rR></S:Body>" + close,
        open + "<S:Header>" + result + "</S:Header>" + body + close,
        open + "<S:Header><a-b.c_1 n=\"1\"/></S:Header>" + body + close,
        open + body + "<S:Body><other/></S:Body>" + close,
        open + "<S:Body><other/></S:Body>" + body + close,
        open + "<S:Body/>" + close,
        open + "<S:Body>" + op + "<second/></S:Body>" + close,
        open + "<S:Body><S:Fault><faultstring>no</faultstring></S:Fault>" + result + "</S:Body>" + close,
        open +
            "<S:Body><rR xmlns=\"urn:d\"><p:return xmlns:p=\"urn:p\">{&quot;a&quot;:1} and more text</p:return>"
            "</rR></S:Body>" +
            close,
        open + "text <S:Body>\r\n" + op + " more ]</S:Body>\t" + close,
        open + "x ]]> y" + body + close,
        open + "&amp;" + body + close,
        open + "\xc3\xa9" + body + close,
        open + "\x01" + body + close,
        open + "<![CDATA[x]]>" + body + close,
        open + "<?pi x?>" + body + close,
        open + body + "</S:Envelop>",
        open + body + "</S:Envelope >",
        open + body,
        open + "<S:Body>" + op + "</S:Body >" + close,
        open + "<S:Body>" + op + "</S:Body  x>" + close,
        open + "<1a/>" + body + close,
        open + "<xmlish/>" + body + close,
        open + "<\xc3\xa9/>" + body + close,
        open + "<a:b:c/>" + body + close,
        open + "<" + std::string(60000, 'n') + "/>" + body + close,
    };
    // Attributes on the operation element, the result beneath it.
    for (const char* attributes : {" id=\"1\"",
                                   " id='1' other=\"2\"",
                                   " id=\"1\" id=\"2\"",
                                   " a=\"1\"b=\"2\"",
                                   " a=\"x\ty\"",
                                   " a=\"x\ny\"",
                                   " a=\"&amp;\"",
                                   " a=\"<\"",
                                   " a=\"a>b\"",
                                   " a=\"\xc3\xa9\"",
                                   " S:encodingStyle=\"urn:e\"",
                                   " xml:lang=\"en\"",
                                   " xmlns:p=\"\"",
                                   " xmlns=\"\"",
                                   " xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"",
                                   " xmlns:p=\"http://www.w3.org/2000/xmlns/\"",
                                   " xmlns:p=\"not a uri\"",
                                   " xmlns:ns2=\"urn:y\"",
                                   " xmlnsx=\"1\"",
                                   " xmlns:xmlp=\"urn:x\"",
                                   " a",
                                   " a=1",
                                   " a=\"1",
                                   " =\"1\""}) {
        // The attributes follow an existing declaration of ns2, so the case that binds ns2 again
        // makes a duplicate attribute. The case with an unclosed quote draws the tag's own ">"
        // into the value.
        envelopes.push_back(open + "<S:Body><ns2:rR xmlns:ns2=\"urn:x\"" + std::string(attributes) + ">" + result +
                            "</ns2:rR></S:Body>" + close);
    }
    // Forty nested elements, all closed again, put the header far deeper than any other case here,
    // so a reader that keeps track of open elements is tried at depth.
    std::string deep = open + "<S:Header>";
    for (int i = 0; i < 40; ++i) deep += "<d>";
    for (int i = 0; i < 40; ++i) deep += "</d>";
    envelopes.push_back(deep + "</S:Header>" + body + close);
    for (const auto& xml : envelopes) expectReadAsTheTreeReaderReadsIt(xml);
}

// The short cut passes over plain bytes many at a time (a block, and a word
// near the end): a byte that needs a look of its own must be seen wherever it
// falls within a block or a word, close to the end as well as far from it.
TEST(SoapEnvelope, EveryByteOfAWordIsLookedAt) {
    const std::string head =
        "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><ns:rR xmlns:ns=\"urn:x\"><return>";
    const std::string tail = "</return></ns:rR></S:Body></S:Envelope>";
    // Good and bad references, control characters, each form of line end, the CDATA terminator and
    // a lone bracket, then whole and broken multi-byte sequences. Some are legal as they stand,
    // some have to be changed and some make the document invalid, and the position must not alter
    // which.
    const std::string_view specials[] = {"&amp;",        "&#65;", "&bad;", "\x01",        "\x1f", "\x7f",
                                         "\t",           "\n",    "\r\n",  "\r",          "]]>",  "]",
                                         "\xe4\xb8\xad", "\xc3",  "\xff",  "\xef\xbf\xbe"};
    for (std::string_view special : specials) {
        // Seventeen offsets reach every position within a unit of up to 16 bytes, and one beyond
        // it.
        for (size_t offset = 0; offset < 17; ++offset) {
            // The special text appears twice, once well inside and once near the end. With offset
            // 3 and "&amp;" there are 51 letters, the first special at index 51, three letters,
            // the second at index 59, and three letters before the end tag. With offset 0 the two
            // touch each other and the last one touches the end tag.
            const std::string text = std::string(48 + offset, 'a') + std::string(special) + std::string(offset, 'b') +
                                     std::string(special) + std::string(offset, 'c');
            const std::string xml = head + text + tail;
            // The special is printed in escaped form, since several are control characters or
            // invalid UTF-8 that would garble the trace.
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", " << testing::PrintToString(special));
            auto expected = portal::soap::parseTree(xml, "return");
            auto got = parse(xml, "return");
            ASSERT_EQ(got.has_value(), expected.has_value());
            // When both refuse there is no value to compare; the envelope around the text never
            // changes, so its other fields are not compared.
            if (expected) {
                EXPECT_EQ(got->value, expected->value);
            }
        }
    }
}

}  // namespace
