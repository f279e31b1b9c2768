// The web view against a loopback origin of its own: pages, a style sheet and
// pictures fetched, drawn, followed and refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/net/HttpServer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/WebView.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using namespace ui::testing;
using ::testing::ElementsAre;

namespace {

// Picture at the top left, then two links 30 points high, then the text.
constexpr const char* kFirstPage = R"(<!DOCTYPE html>
<html><head><title>演示首页</title><link rel="stylesheet" href="/style.css"></head>
<body><img src="pic.png" width="60" height="40">
<a id="next" href="/next">下一页</a><a href="http://127.0.0.1:1/other">别处</a>
<p>这是一段中文文字，用来检查网页里的汉字是否画了出来。</p></body></html>)";

// Fixes the positions the tests rely on: the picture fills y 0 to 40, the first link 40 to 70, the
// second 70 to 100, and the paragraph starts at 100.
constexpr const char* kStyle =
    "body { margin: 0; background-color: #ffeedd; } img { display: block; }\n"
    "a { display: block; height: 30px; } p { color: #000000; font-size: 20px; margin: 0; }";

// Needs no sheet or picture, so it is complete after a single fetch.
constexpr const char* kSecondPage =
    "<html><head><title>第二页</title></head><body><p><a href=\"/\">回首页</a></p></body></html>";

// Writes the delegate's calls down in order, so that a test can compare a whole load with one
// list. The finish entry reads the title during the call, which shows that the page is already in
// place by then.
struct WebLog : WebViewDelegate {
    CallLog log;
    std::string refuse;  // a URL part the delegate refuses
    bool shouldStartLoad(WebView&, const std::string& url, NavigationType t) override {
        log("should " + url + (t == NavigationType::LinkClicked ? " link" : ""));
        // With `refuse` empty everything is allowed; otherwise any address that contains it is
        // refused.
        return refuse.empty() || url.find(refuse) == std::string::npos;
    }
    void webViewDidStartLoad(WebView&) override { log("start"); }
    void webViewDidFinishLoad(WebView& w) override {
        log("finish " + w.stringByEvaluatingJavaScript("document.title"));
    }
    void didFailLoadWithError(WebView&, const core::Error& e) override { log("fail " + std::to_string(e.code)); }
};

// Gives each test a server on the loopback address and a 320 by 480 view that fetches from it over
// HTTP. The paths list and the release flag are shared with the server's handlers, so both are
// used under the mutex.
class WebViewTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // These helpers return handlers that hold their strings by value, because the handlers run
        // long after SetUp has returned.
        auto page = [](std::string body, std::string type = "text/html; charset=utf-8") {
            return [body, type](const net::ServerRequest&, net::ServerResponse& r) {
                r.body = body;
                r.contentType = type;
            };
        };
        auto redirect = [](std::string to) {
            return [to](const net::ServerRequest&, net::ServerResponse& r) {
                r.status = 302;
                r.headers.emplace_back("Location", to);
            };
        };
        // Notes the path before answering. The lock ends before the inner handler runs, so
        // building a reply does not hold up other requests.
        auto counted = [this](net::HttpServer::Handler h) {
            return [this, h](const net::ServerRequest& q, net::ServerResponse& r) {
                {
                    std::lock_guard lock(mutex);
                    paths.push_back(q.path);
                }
                h(q, r);
            };
        };
        server.route("GET", "/", counted(page(kFirstPage)));
        server.route("GET", "/style.css", counted(page(kStyle, "text/css")));
        server.route("GET", "/pic.png", counted(page(Image::solid(60, 40, {220, 0, 0, 255})->pngData(), "image/png")));
        server.route("GET", "/next", counted(page(kSecondPage)));
        server.route("GET", "/r1", counted(redirect("/r2")));
        server.route("GET", "/r2", counted(redirect("/r3")));
        server.route("GET", "/r3", counted(page("<title>终点</title>")));
        server.route("GET", "/loop", counted(redirect("/loop2")));
        server.route("GET", "/loop2", counted(redirect("/loop")));
        // Holds its reply until TearDown sets the flag, so within a test this page never arrives.
        // It is not wrapped in counted and so does not show up in served().
        server.route("GET", "/slow", [this](const net::ServerRequest&, net::ServerResponse& r) {
            std::unique_lock lock(mutex);
            // The predicate covers both a wake-up without cause and a flag that was set before the
            // wait began.
            released.wait(lock, [this] { return release; });
            r.body = "<title>迟到</title>";
        });
        server.route("GET", "/pics", counted(page("<img src=a.png><img src=b.png><img src=c.png><img src=d.png>")));
        for (const char* name : {"/a.png", "/b.png", "/c.png", "/d.png"})
            server.route("GET", name, counted(page(Image::solid(4, 4, {0, 0, 255, 255})->pngData(), "image/png")));
        // Twice as wide as the 320-point view, so scaling to fit halves it.
        server.route("GET", "/wide",
                     counted(page("<body style='margin:0'><div style='width:640px;height:100px'>宽</div></body>")));
        // Older Chinese sites still send GBK, said in the header or in a meta tag.
        const std::string gbk = core::text::toGB18030("<title>旧网站</title><p>国标编码</p>").value_or("");
        // The same bytes are served twice: here the charset stands in the Content-Type header,
        // below only in the page's meta tag.
        server.route("GET", "/gbk-header", counted(page(gbk, "text/html; charset=GBK")));
        server.route(
            "GET", "/gbk-meta",
            counted(page("<meta http-equiv='Content-Type' content='text/html; charset=gb2312'>" + gbk, "text/html")));
        // Port 0 lets the system pick a free port, so the origin can only be put together once the
        // server has started.
        ASSERT_TRUE(server.start("127.0.0.1", 0));
        origin = "http://127.0.0.1:" + std::to_string(server.port());
        web = create<WebView>(Rect(0, 0, 320, 480));
        // Set on the view itself, because a process that installs no default source would get
        // empty pages.
        web->pageSource = web::httpPageSource();
        web->delegate = spy;
        window->addSubview(web);
    }
    // The order matters. The slow handler is let go first, since a fetch waiting on it would keep
    // the global queue busy; the view is dropped next, so late replies find nobody; the queue is
    // drained, and only then does the server stop.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        web.reset();
        EXPECT_TRUE(core::dispatch::waitForGlobalWork(10));
        server.stop();
        UiTest::TearDown();
    }
    // Runs the loop until the load has ended.
    bool settle() {
        // The load may end while tasks are still queued, so the loop is then run until idle. The
        // result says whether the load ended, not whether it succeeded.
        bool ended = core::RunLoop::main().runUntil([this] { return !web->isLoading(); });
        core::RunLoop::main().runUntilIdle();
        return ended;
    }
    // Returns a copy made under the lock, which a handler cannot change while a test compares it.
    std::vector<std::string> served() {
        std::lock_guard lock(mutex);
        return paths;
    }

    net::HttpServer server;
    std::string origin;
    std::shared_ptr<WebView> web;
    std::shared_ptr<WebLog> spy = std::make_shared<WebLog>();
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::vector<std::string> paths;
};

// Pixels inside `points` (drawn at `scale`) that the test counts.
int countPixels(const Image& img, Rect points, double scale, const std::function<bool(Pixel)>& counts) {
    // The far edges are left out: at scale 2 a strip from y 100 to 126 covers pixel rows 200 to
    // 251, so strips that touch do not share a row.
    int n = 0;
    for (int y = static_cast<int>(points.y() * scale); y < static_cast<int>(points.maxY() * scale); ++y)
        for (int x = static_cast<int>(points.x() * scale); x < static_cast<int>(points.maxX() * scale); ++x)
            n += counts(img.pixel(x, y)) ? 1 : 0;
    return n;
}
int darkPixels(const Image& img, Rect points, double scale) {
    // Finds the black text. The page's background (255, 238, 221) is far above the limit in each
    // channel, and the red picture fails on its red.
    return countPixels(img, points, scale, [](Pixel p) { return p.r < 100 && p.g < 100 && p.b < 100; });
}
int bluePixels(const Image& img, Rect points, double scale) {
    // Blue must exceed red by more than 60, which rules out the background, where blue is below
    // red, as well as black and grey text.
    return countPixels(img, points, scale, [](Pixel p) { return p.b > p.r + 60; });
}

}  // namespace

// Follows one page from request to pixels: the delegate's calls, the requests the server saw, the
// scroll range, and then colours at known points.
TEST_F(WebViewTest, DrawsThePageWithItsStyleSheetPictureAndText) {
    web->loadRequest(origin + "/");
    ASSERT_TRUE(settle());
    EXPECT_THAT(spy->log.calls, ElementsAre("should " + origin + "/", "start", "finish 演示首页"));
    // Each address appears once although the page is built three times, so a rebuild uses what the
    // load has already fetched.
    EXPECT_THAT(served(), ElementsAre("/", "/style.css", "/pic.png"));
    ASSERT_NE(web->document(), nullptr);
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "演示首页");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("alert(1)"), "") << "no other script runs";
    // The page's height is what the scroll view scrolls through.
    EXPECT_EQ(web->scrollView()->contentSize().height, web->document()->size().height);
    // The picture and the two links take 100 points, and the paragraph adds at least one line of
    // 20.
    EXPECT_GE(web->scrollView()->contentSize().height, 100 + 20);

    const double scale = 2;
    auto img = Renderer::render(*web, scale);
    // With ZV_PNG_DIR set, the view is also written there as a PNG to look at; the checks do not
    // depend on it.
    if (const char* dir = std::getenv("ZV_PNG_DIR"))
        Renderer::writePng(*web, std::string(dir) + "/webview-page.png", scale);
    // Points are doubled into pixels by the scale of 2; (30, 20) is the middle of the 60 by 40
    // picture.
    EXPECT_EQ(img->pixel(30 * 2, 20 * 2), (Pixel{220, 0, 0, 255})) << "the picture at the top left";
    EXPECT_EQ(img->pixel(300 * 2, 20 * 2), (Pixel{0xff, 0xee, 0xdd, 255})) << "the style sheet's background beside it";
    EXPECT_GT(darkPixels(*img, Rect(0, 100, 320, 26), scale), 200) << "the paragraph's characters";
    // This strip lies below the paragraph, so dark pixels here would mean text drawn in the wrong
    // place.
    EXPECT_EQ(darkPixels(*img, Rect(0, 300, 320, 100), scale), 0) << "nothing below the text";
    EXPECT_TRUE(web->document()->canvasColor().has_value());
    // y 400 is past the end of the page, where the colour comes from the scroll view's background
    // that show() takes from canvasColor().
    EXPECT_EQ(img->pixel(160 * 2, 400 * 2), (Pixel{0xff, 0xee, 0xdd, 255})) << "the page's background fills the view";
    EXPECT_GT(bluePixels(*img, Rect(0, 40, 80, 30), scale), 100) << "the first link in the links' colour";
    EXPECT_GT(bluePixels(*img, Rect(0, 70, 80, 30), scale), 100) << "the second link";
}

// Checks links first by lookup and then by real taps, goes back and forward, and ends with a
// refused link.
TEST_F(WebViewTest, LinkTapsAskTheDelegateAndMoveThroughTheHistory) {
    web->loadRequest(origin + "/");
    ASSERT_TRUE(settle());
    // y 55 falls in the first link (40 to 70) and y 85 in the second (70 to 100). The relative
    // /next comes back resolved against the page's address.
    EXPECT_EQ(web->linkAt(Point(20, 55)), origin + "/next");
    EXPECT_EQ(web->linkAt(Point(20, 85)), "http://127.0.0.1:1/other");
    EXPECT_EQ(web->linkAt(Point(20, 20)), std::nullopt) << "the picture is no link";

    spy->log.clear();
    // Goes through the gesture recogniser, unlike a direct call of clickLink, so it also covers
    // the conversion to page coordinates.
    driver.tapAt(Point(20, 55));
    driver.advance(0.5);
    ASSERT_TRUE(settle());
    EXPECT_THAT(spy->log.calls, ElementsAre("should " + origin + "/next link", "start", "finish 第二页"));
    EXPECT_EQ(web->currentURL(), origin + "/next");
    EXPECT_TRUE(web->canGoBack());
    EXPECT_FALSE(web->canGoForward());

    web->goBack();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->currentURL(), origin + "/");
    // The title is read from the document, so this shows that the page was loaded again and not
    // just the history index moved.
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "演示首页");
    EXPECT_TRUE(web->canGoForward());
    web->goForward();
    ASSERT_TRUE(settle());
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "第二页");

    // A refused link loads nothing and keeps the page.
    spy->refuse = "/other";
    // "/other" does not occur in the first page's own address, so the refusal set above lets this
    // step through.
    web->goBack();
    ASSERT_TRUE(settle());
    // Taken before the tap, so that equal counts afterwards prove that nothing was requested.
    size_t before = served().size();
    spy->log.clear();
    driver.tapAt(Point(20, 85));
    driver.advance(0.5);
    core::RunLoop::main().runUntilIdle();
    // A refusal by the delegate stops in start: neither a start nor a failure is reported.
    EXPECT_THAT(spy->log.calls, ElementsAre("should http://127.0.0.1:1/other link"));
    EXPECT_EQ(served().size(), before);
    EXPECT_EQ(web->currentURL(), origin + "/");
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "演示首页");
    EXPECT_TRUE(web->canGoForward()) << "the forward history stays";
}

TEST_F(WebViewTest, FailuresReachTheDelegate) {
    struct Case {
        std::string path;
        long code;
    };
    // /missing has no route and ends on its status. It is also absent from served(), because only
    // routed handlers record their path.
    for (const Case& c :
         {Case{"/missing", core::urlerror::BadServerResponse}, Case{"/loop", net::urlcode::HTTPTooManyRedirects}}) {
        SCOPED_TRACE(c.path);
        spy->log.clear();
        web->loadRequest(origin + c.path);
        ASSERT_TRUE(settle());
        ASSERT_FALSE(spy->log.calls.empty());
        EXPECT_EQ(spy->log.calls.back(), "fail " + std::to_string(c.code));
    }
    // The loop was asked about once per hop and stopped where it came round.
    EXPECT_THAT(served(), ElementsAre("/loop", "/loop2"));

    // A page that does not come ends on the view's own clock.
    spy->log.clear();
    // The handler never answers during the test, so only the view's timer can end this load. With
    // a timeout of 30 seconds the two checks fall at 29 and 31.
    web->loadRequest(origin + "/slow");
    driver.advance(web->limits.timeoutSeconds - 1);
    EXPECT_TRUE(web->isLoading());
    driver.advance(2);
    EXPECT_FALSE(web->isLoading());
    EXPECT_THAT(spy->log.calls, ElementsAre("should " + origin + "/slow", "start", "fail -1001"));
}

// The delegate is asked about /r1, /r2 and /r3 in turn but told of one start, because the hops
// belong to a single load.
TEST_F(WebViewTest, RedirectsAreAskedForEachHop) {
    web->loadRequest(origin + "/r1");
    ASSERT_TRUE(settle());
    EXPECT_THAT(spy->log.calls, ElementsAre("should " + origin + "/r1", "start", "should " + origin + "/r2",
                                            "should " + origin + "/r3", "finish 终点"));
    EXPECT_EQ(web->currentURL(), origin + "/r3") << "the page is known by where it ended";

    spy->log.clear();
    // /r2 is allowed and fetched; its answer points to /r3, which is refused. The load then fails
    // with -999, the code for a cancelled load.
    spy->refuse = "/r3";
    web->loadRequest(origin + "/r1");
    ASSERT_TRUE(settle());
    EXPECT_THAT(spy->log.calls, ElementsAre("should " + origin + "/r1", "start", "should " + origin + "/r2",
                                            "should " + origin + "/r3", "fail -999"));
    EXPECT_EQ(served().back(), "/r2") << "the refused hop is never fetched";
}

TEST_F(WebViewTest, HtmlStringsResolveAgainstTheirBase) {
    web->loadHTMLString(
        "<title>本地</title><body style='margin:0'><img src='pic.png' width=60 height=40>"
        "<a href='next' style='display:block;height:30px'>下一页</a></body>",
        origin + "/");
    // Read before the loop has run: the string is built and shown inside loadHTMLString, and only
    // its picture is still to come.
    EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "本地");
    ASSERT_TRUE(settle());
    // The page itself came from the string, so the picture is the only thing the server is asked
    // for, at the base's address.
    EXPECT_THAT(served(), ElementsAre("/pic.png"));
    EXPECT_EQ(web->currentURL(), "about:blank");
    EXPECT_EQ(web->linkAt(Point(10, 50)), origin + "/next");
    EXPECT_EQ(Renderer::render(*web)->pixel(30, 20), (Pixel{220, 0, 0, 255}));
}

TEST_F(WebViewTest, PagesInGbkAreReadAsTheySay) {
    for (const char* path : {"/gbk-header", "/gbk-meta"}) {
        SCOPED_TRACE(path);
        web->loadRequest(origin + path);
        ASSERT_TRUE(settle());
        EXPECT_EQ(web->stringByEvaluatingJavaScript("document.title"), "旧网站");
        // Only the body's text is returned, so the title does not appear in it.
        EXPECT_EQ(web->document()->text(), "国标编码");
    }
}

TEST_F(WebViewTest, HostilePagesAreCutOrRefused) {
    // Nesting far past the cap, a flood of elements, a page past the byte cap,
    // table spans that would make a grid of billions of cells.
    std::string deep, flood;
    // At 5 and 7 bytes a piece these strings come to 100,000 and 210,000 bytes, well under the 2
    // MB page cap, so it is not their size that gets them refused.
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    for (int i = 0; i < 30000; ++i) flood += "<i></i>";
    // About a hundred characters of HTML with three elements more than a plain table needs would
    // still ask for a grid far past the 100,000-cell cap.
    const std::string spans = "<table><tr><td colspan=100000000>x</td></tr><tr><td rowspan=100000>y</td></tr></table>";
    for (const std::string& html : {deep, flood, std::string(3 << 20, 'x'), spans}) {
        spy->log.clear();
        web->loadHTMLString(html);
        ASSERT_TRUE(settle());
        // The start is logged because begin tells the delegate before it checks the HTML; the
        // failure then comes from a posted task.
        EXPECT_THAT(spy->log.calls, ElementsAre("should about:blank", "start", ::testing::StartsWith("fail ")));
    }
    web->limits.maxPageBytes = 200;
    spy->log.clear();
    // The strings above were refused in begin. This page is longer than 200 bytes and comes over
    // HTTP, so its failure arrives through pageArrived.
    web->loadRequest(origin + "/");
    ASSERT_TRUE(settle());
    EXPECT_EQ(spy->log.calls.back(), "fail -1103");

    // Pictures past the count cap are left out; the page still shows.
    web->limits = web::Limits();
    web->limits.maxPictures = 2;
    spy->log.clear();
    web->loadRequest(origin + "/pics");
    ASSERT_TRUE(settle());
    // The page has no title, so nothing follows the word.
    EXPECT_EQ(spy->log.calls.back(), "finish ");
    // The order is left open because the pictures are fetched side by side on the global queue.
    EXPECT_THAT(served(), ::testing::IsSupersetOf({"/a.png", "/b.png"}));
    EXPECT_THAT(served(), ::testing::Not(::testing::Contains("/c.png")));

    // Past the page's pixel budget the later pictures are left out.
    web->limits = web::Limits();
    // The first picture brings the total to 16, which fits; a second would make it 32, past 20.
    web->limits.maxPicturePixels = 20;  // one 4×4 picture
    web->loadRequest(origin + "/pics");
    ASSERT_TRUE(settle());
    EXPECT_EQ(spy->log.calls.back(), "finish ");
    int kept = 0;
    // The pictures left out keep their entries with a null image, so the entries that hold one are
    // counted, not the map's size. Which picture is kept depends on which is decoded first.
    for (const auto& [url, img] : web->document()->resources().pictures) kept += img ? 1 : 0;
    EXPECT_EQ(kept, 1);
}

TEST_F(WebViewTest, ScalesPageToFitNarrowsAWidePage) {
    for (bool fit : {false, true}) {
        SCOPED_TRACE(fit);
        // Set before the load, since the flag is read when the page is laid out.
        web->scalesPageToFit = fit;
        web->loadRequest(origin + "/wide");
        ASSERT_TRUE(settle());
        Size size = web->scrollView()->contentSize();
        // Scaling 640 down to 320 is a factor of 0.5, which also takes the height from 100 to 50.
        EXPECT_EQ(size.width, fit ? 320 : 640);
        EXPECT_EQ(size.height, fit ? 50 : 100);
    }
}
