// The styled text runs a web view draws for an HTML string, and the drawing.
#include "platform/ui/HtmlText.h"

#include <gtest/gtest.h>

#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"

namespace {

using namespace ui;
using TextRun = ui::htmltext::Run;

const Color kYellow = Color::rgb255(0xfd, 0xc4, 0x3d);
const Color kWhite = Color::rgb255(0xff, 0xff, 0xff);

TEST(HtmlTextTest, RunsOfFontElements) {
    struct Case {
        std::string html;
        std::vector<TextRun> runs;
    };
    const std::vector<Case> cases = {
        // The search result banner: four font elements separated by blanks and line breaks.
        {"<html><body><font size=\"4\" color=\"#fdc43d\">直播</font> <br><font size=\"2\" color=\"#ffffff\">共搜索到</font> "
         "<br><font size=\"4\" color=\"#fdc43d\">3</font> <br><font size=\"2\" color=\"#ffffff\">个结果</font></body></html>",
         {{"直播 ", kYellow, 18}, {"共搜索到 ", kWhite, 13}, {"3 ", kYellow, 18}, {"个结果", kWhite, 13}}},
        {"plain  text\n\there", {{"plain text here", Color::black(), 16}}},
        {"&amp; &lt;b&gt; &quot;q&quot; &apos;&#65;&#x4e2d;", {{"& <b> \"q\" 'A中", Color::black(), 16}}},
        // Unknown or broken entities stand as written; bad code points become U+FFFD.
        {"&nbsp; &#; &#xZZ; & x &#0; &#99999999999;", {{"&nbsp; &#; &#xZZ; & x \xEF\xBF\xBD \xEF\xBF\xBD", Color::black(), 16}}},
        // Other tags are skipped with their attributes; head, title, script and style content is not text.
        {"<head><title>T</title></head><b class=\"x\">bold</b><script>var a='<font>';</script><i>it</i>",
         {{"boldit", Color::black(), 16}}},
        // Nesting inherits, a closing tag restores, sizes are clamped, relative sizes work.
        {"<font color=ff0000>a<font size=9>b</font><font size=+1>c</font><font size=-5 color=#zz>d</font></font>e",
         {{"a", Color::rgb255(255, 0, 0), 16}, {"b", Color::rgb255(255, 0, 0), 48}, {"c", Color::rgb255(255, 0, 0), 18},
          {"d", Color::rgb255(255, 0, 0), 10}, {"e", Color::black(), 16}}},
        {"<font size='2' color='#00ff00'>x</font></font></font>y", {{"x", Color::rgb255(0, 255, 0), 13}, {"y", Color::black(), 16}}},
        {"", {}},
        {"   <br>  ", {}},
        {"a<!-- <font size=7>hidden</font> -->b<unfinished", {{"ab", Color::black(), 16}}},
    };
    for (const auto& c : cases) {
        const auto runs = htmltext::parse(c.html);
        ASSERT_EQ(runs.size(), c.runs.size()) << c.html;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << c.html;
            EXPECT_EQ(runs[i].pointSize, c.runs[i].pointSize) << c.html << " run " << i;
            EXPECT_TRUE(runs[i] == c.runs[i]) << c.html << " run " << i << " colour";
        }
    }
}

TEST(HtmlTextTest, HostileInputStaysBounded) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "<font size=+1 color=#0000ff>";
    deep += "x";
    const auto runs = htmltext::parse(deep);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pointSize, 48);
    EXPECT_TRUE(htmltext::parse(std::string(100000, '<')).empty());
    EXPECT_EQ(htmltext::parse(std::string(100000, '&')).front().text.size(), 100000u);
}

int pixelsNear(const Image& img, const Color& c) {
    int n = 0;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x) {
            const Pixel p = img.pixel(x, y);
            if (std::abs(p.r - c.r * 255) < 40 && std::abs(p.g - c.g * 255) < 40 && std::abs(p.b - c.b * 255) < 40 &&
                p.a > 200)
                ++n;
        }
    return n;
}

TEST(HtmlTextTest, WebViewDrawsItsHtmlOrNamesItsAddress) {
    auto web = create<WebView>(Rect(0, 0, 300, 40));
    web->setBackgroundColor(Color::black());
    EXPECT_EQ(pixelsNear(*Renderer::render(*web), kYellow), 0);
    web->loadHTMLString("<font size=4 color=#fdc43d>直播</font> <font size=2 color=#ffffff>共搜索到</font>");
    auto drawn = Renderer::render(*web);
    EXPECT_GT(pixelsNear(*drawn, kYellow), 10);
    EXPECT_GT(pixelsNear(*drawn, kWhite), 10);

    web->loadRequest("http://127.0.0.1:1/page");
    drawn = Renderer::render(*web);
    EXPECT_EQ(pixelsNear(*drawn, kYellow), 0) << "a loaded address no longer shows the HTML";
    EXPECT_GT(pixelsNear(*drawn, Color::gray()), 5);
}

}  // namespace
