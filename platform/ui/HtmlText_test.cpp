/*
 * Checks the run parser against a table of markup and expected runs, then the mapping from a font
 * size string to points, and last has a web view draw an HTML string and a requested page. The
 * drawing test asserts only that the PNG files could be written and does not compare what they
 * show.
 */
#include "platform/ui/HtmlText.h"

#include <gtest/gtest.h>

#include "platform/ui/WebView.h"
#include "platform/ui/testing/TestSupport.h"

namespace {

using ui::HtmlRun;

TEST(HtmlText, RunsOfFontElements) {
    const auto gold = ui::Color::fromHex("fdc43d");
    const auto white = ui::Color::fromHex("ffffff");
    struct Case {
        const char* name;
        std::string html;
        std::vector<HtmlRun> runs;
    };
    // A blank between two font elements belongs to the run after it, so the 7 is expected as " 7"
    // in its own gold 18-point style.
    const std::vector<Case> cases = {
        {"count line",
         "<html>\n <body>\n <font size=\"2\" color=\"#ffffff\">您共有</font>\n <font size=\"4\" "
         "color=\"#fdc43d\">7</font>\n "
         "<font size=\"2\" color=\"#ffffff\">个</font>\n </body>\n </html>\n ",
         {{"您共有", white, 13}, {" 7", gold, 18}, {" 个", white, 13}}},
        {"entities",
         "a &amp; b &lt;c&gt; &quot;d&quot; &#20013;&#x41; &bogus;",
         {{"a & b <c> \"d\" 中&#x41; &bogus;", {}, 13}}},
        {"other tags skipped, blanks collapsed", "<p>one</p>\n\n  <b>two</b><br/>three", {{"one twothree", {}, 13}}},
        {"unquoted attributes, bad colour kept default", "<FONT SIZE=4 COLOR=zzz>x</FONT>", {{"x", {}, 18}}},
        {"relative size", "<font size=\"+1\">x</font>", {{"x", {}, 18}}},
        {"unclosed tag ends the text", "ab<font size=4", {{"ab", {}, 13}}},
        {"stray closing tags", "</font></font>x", {{"x", {}, 13}}},
        {"empty", "", {}},
        {"huge code point", "&#99999999;", {{"\xEF\xBF\xBD", {}, 13}}},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ does not end the loop, so the trace tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::readHtmlText(c.html), c.runs);
    }
    // Sizes outside 1-7 are expected to land on the smallest or largest point size instead of
    // failing.
    EXPECT_EQ(ui::htmlFontPointSize("9"), 48);
    EXPECT_EQ(ui::htmlFontPointSize("-9"), 10);
    EXPECT_EQ(ui::htmlFontPointSize(""), 13);
}

class WebViewDrawTest : public ui::testing::UiTest {};

TEST_F(WebViewDrawTest, TheHtmlStringIsDrawn) {
    auto web = ui::create<ui::WebView>(ui::Rect(0, 0, 320, 44));
    window->addSubview(web);
    web->loadHTMLString("<font size=\"4\" color=\"#fdc43d\">7</font>");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(::testing::TempDir() + "/web_html.png", 1));
    web->loadRequest("http://127.0.0.1:9/agreement");
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(::testing::TempDir() + "/web_url.png", 1));
}

}  // namespace
