/*
 * Drives small UI widgets through simulated touches and a clock that the tests move by hand, then
 * checks frames, events and delegate calls. Where touches matter, a test adds its views to the
 * fixture's window and lets the driver tap or drag. The pull-to-refresh tests share a fixture in
 * which one host object is the table's data source, the table's delegate and the header's
 * delegate, so scrolling travels from the table through the host to the header and comes back to
 * the host as a refresh request. The address checks need no window and run without the fixture.
 */
#include <gmock/gmock.h>

#include "foundation/UIView+RectCorner.h"
#include "foundation/ZVBackButton.h"
#include "foundation/ZVDropDownView.h"
#include "foundation/ZVHitFirstUIScrollView.h"
#include "foundation/ZVHitFirstUITableView.h"
#include "foundation/ZVHorButton.h"
#include "foundation/ZVLoadingView.h"
#include "foundation/ZVPageControl.h"
#include "foundation/ZVPullRefreshHeaderView.h"
#include "foundation/ZVShapedButton.h"
#include "foundation/ZVWebView.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;

namespace {

using WidgetTest = ui::testing::UiTest;

std::shared_ptr<Image> square(int size, Pixel p) { return Image::solid(size, size, p); }

// The size is fixed whatever the caller asks for: a 100 by 100 frame at (5, 6) keeps its origin
// but becomes 53 by 41, and a later setFrame cannot shrink it. The 10 by 10 theme image has no say
// in it either.
TEST_F(WidgetTest, BackButtonIsAlwaysFiftyThreeByFortyOneWithTheThemeImage) {
    theme::setDefaultImage("commen_button_back.png", square(10, {255, 255, 255, 255}));
    auto b = create<ZVBackButton>(Rect(5, 6, 100, 100));
    EXPECT_EQ(b->frame(), Rect(5, 6, 53, 41));
    b->setFrame({0, 0, 10, 10});
    EXPECT_EQ(b->frame().size, (Size{53, 41}));
    ASSERT_TRUE(b->imageForState(StateNormal));
    EXPECT_EQ(create<ZVBackButton>()->frame(), Rect(0, 0, 53, 41));
}

struct BackScreen : ViewController {
    int backs = 0;
    void backAction() { ++backs; }
};

TEST_F(WidgetTest, InstalledBackButtonRunsTheScreensBackActionOnlyWhileTheScreenLives) {
    auto screen = create<BackScreen>();
    auto back = installBackButton(*screen);
    auto item = screen->navigationItem().leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->customView, back);
    EXPECT_EQ(back->frame(), Rect(0, 0, 53, 41));
    back->sendActionsForControlEvents(TouchUpInside);
    EXPECT_EQ(screen->backs, 1);
    // The button must not keep its screen alive, nor reach it once gone.
    std::weak_ptr<BackScreen> watch = screen;
    // The test still holds the button and the bar item here, so the weak pointer can expire only
    // if neither of them owns the screen. The action sent afterwards has no expectation of its
    // own; it must simply do nothing.
    screen.reset();
    EXPECT_TRUE(watch.expired());
    back->sendActionsForControlEvents(TouchUpInside);
}

TEST_F(WidgetTest, HorButtonPutsImageAndTitleSideBySideWithAGap) {
    auto b = create<ZVHorButton>(Rect(0, 0, 200, 40));
    b->setImage(square(20, {255, 0, 0, 255}));
    b->setTitle("客厅电视");
    b->myType = "TV";
    b->layoutIfNeeded();
    Rect img = b->imageView()->frame(), title = b->titleLabel()->frame();
    // The button is 200 by 40, so its centre is (100, 20): the image's middle must be at y 20, and
    // the outer edges of the pair must average to x 100.
    EXPECT_DOUBLE_EQ(title.x() - img.maxX(), ZVHorButton::kGap);
    EXPECT_DOUBLE_EQ(img.midY(), 20);
    EXPECT_DOUBLE_EQ((img.x() + title.maxX()) / 2, 100) << "the pair stays centred";
}

TEST_F(WidgetTest, HitFirstViewsLetADragThatStartsOnAControlScroll) {
    struct Case {
        const char* name;
        std::shared_ptr<ScrollView> scroll;
        // Whether the drag ends up scrolling the view. If it does, the button must get a cancel;
        // if not, it gets neither recorded event, because the finger is lifted outside it.
        bool scrolls;
    };
    const Case cases[] = {
        {"plain scroll view keeps the control's touch", create<ScrollView>(Rect(0, 0, 320, 300)), false},
        {"hit-first scroll", create<ZVHitFirstUIScrollView>(Rect(0, 0, 320, 300)), true},
        {"hit-first table", create<ZVHitFirstUITableView>(Rect(0, 0, 320, 300)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window->addSubview(c.scroll);
        c.scroll->setContentSize({320, 1000});
        auto button = create<Button>(Rect(100, 100, 120, 60));
        button->setTitle("点我");
        c.scroll->addSubview(button);
        std::vector<std::string> events;
        button->addTarget(
            this, [&](Control&) { events.push_back("up"); }, TouchUpInside);
        button->addTarget(
            this, [&](Control&) { events.push_back("cancel"); }, TouchCancel);

        // The finger rests on the control first, so its touch is the control's own.
        Point p = driver.centerInWindow(*button);
        driver.touchDown({p});
        EXPECT_TRUE(button->isHighlighted());
        driver.advance(0.3);
        // Ten steps of 15 points carry the finger 150 points up from the button's centre. In the
        // plain view the button stays put and reaches only 30 points above its centre, so the
        // release is no TouchUpInside.
        for (int i = 1; i <= 10; ++i) {
            driver.advance(0.03);
            driver.touchMove({{p.x, p.y - 15.0 * i}});
        }
        driver.touchUp();
        EXPECT_EQ(c.scroll->contentOffset().y > 0, c.scrolls);
        EXPECT_EQ(events, c.scrolls ? std::vector<std::string>{"cancel"} : std::vector<std::string>{});
        driver.advance(3);
        c.scroll->removeFromSuperview();
    }
}

TEST_F(WidgetTest, PageControlDrawsThemeDotsAndReportsATap) {
    auto white = square(6, {255, 255, 255, 255}), gray = square(6, {128, 128, 128, 255});
    theme::setDefaultImage("home_white_point.png", white);
    theme::setDefaultImage("home_gray_point.png", gray);
    auto pc = create<ZVPageControl>(Rect(0, 0, 100, 20));
    window->addSubview(pc);
    pc->setNumberOfPages(3);
    pc->setCurrentPage(1);
    EXPECT_EQ(pc->currentPage(), 1);
    EXPECT_EQ(pc->numberOfPages(), 3);
    // Shared pointers compare by address, so the control must hold the very images registered
    // under the theme names, white for the current page and gray for the others.
    EXPECT_EQ(pc->currentDotImage, white);
    EXPECT_EQ(pc->dotImage, gray);
    int changes = 0;
    pc->addTarget(
        this, [&](Control&) { ++changes; }, ValueChanged);
    // The counter was attached after setCurrentPage, so it sees this tap alone. At x 90 of 100 the
    // tap is right of the middle and moves page 1 to page 2, the last of three.
    driver.tapAt({90, 10});
    EXPECT_EQ(pc->currentPage(), 2);
    EXPECT_EQ(changes, 1);
}

struct DropSpy : ZVDropDownViewDelegate {
    std::vector<int> hits;
    void onHitCellIndex(int i) override { hits.push_back(i); }
};

// Follows the reporting rule through three choices: row 2 is new and reported, row 2 again is
// silent, and row 0 is a change again, which leaves 2, 0 in the spy. The view's own height grows
// by three rows while open and returns to 30 after a choice.
TEST_F(WidgetTest, DropDownTitlesTheButtonWithTheChoiceAndReportsOnlyChanges) {
    auto spy = std::make_shared<DropSpy>();
    auto dd = create<ZVDropDownView>(Rect(20, 100, 150, 30));
    window->addSubview(dd);
    dd->setDelegate(spy);
    dd->setTableArray({"全部", "已支付", "未支付"});
    dd->button->setTitle("全部");
    EXPECT_TRUE(dd->tableView->isHidden());

    ASSERT_TRUE(driver.tap(dd->button));
    EXPECT_TRUE(dd->isOpen());
    EXPECT_EQ(dd->frame().height(), 30 + 3 * ZVDropDownView::kRowHeight);
    ASSERT_TRUE(driver.tapText("未支付"));
    EXPECT_FALSE(dd->isOpen());
    EXPECT_EQ(dd->button->currentTitle(), "未支付");
    EXPECT_EQ(dd->frame().height(), 30);

    ASSERT_TRUE(driver.tap(dd->button));
    ASSERT_TRUE(driver.tapText("未支付"));
    ASSERT_TRUE(driver.tap(dd->button));
    auto rows =
        driver.findAll([](const View& v) { return v.accessibilityText() == "全部" && v.className() == "Label"; });
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(driver.tap(rows.front()));
    EXPECT_THAT(spy->hits, ElementsAre(2, 0)) << "the same row twice reports once";

    auto fresh = create<ZVDropDownView>(Rect(0, 0, 100, 30));
    fresh->setDelegate(spy);
    fresh->setTableArray({"a", "b"});
    // The spy is the one used above, so an unchanged list means that neither call reported
    // anything. Row 7 lies past the two entries and must be dropped.
    fresh->chooseRow(0);
    fresh->chooseRow(7);
    EXPECT_THAT(spy->hits, ElementsAre(2, 0)) << "row 0 counts as chosen at the start";
}

TEST_F(WidgetTest, RectCornerRoundsOneSide) {
    auto v = create<View>(Rect(0, 0, 80, 30));
    UIView_RectCorner::setCornerOnLeft(*v);
    ASSERT_TRUE(v->cornerMask());
    EXPECT_EQ(v->cornerMask()->corners, unsigned(CornerTopLeft | CornerBottomLeft));
    EXPECT_DOUBLE_EQ(v->cornerMask()->radius, 10);
    // A second call replaces the mask instead of adding to it, so only the right pair of corners
    // is left. The mask's rectangle is the view's full bounds.
    UIView_RectCorner::setCornerOnRight(*v);
    EXPECT_EQ(v->cornerMask()->corners, unsigned(CornerTopRight | CornerBottomRight));
    EXPECT_EQ(v->cornerMask()->rect, v->bounds());
}

TEST_F(WidgetTest, ShapedButtonLetsTouchesOnItsTransparentPartsThrough) {
    // Left half painted, right half clear.
    auto img = Image::blank(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 20; ++x) img->setPixel(x, y, {0, 0, 255, 255});
    auto below = create<Button>(Rect(0, 0, 40, 40));
    auto key = create<ZVShapedButton>(Rect(0, 0, 40, 40));
    key->setImage(img);
    window->addSubview(below);
    // Added last, the shaped button lies on top of another with the same frame. The tap at x 10
    // hits painted pixels and stays with it; the one at x 30 hits clear pixels and falls through.
    window->addSubview(key);
    std::vector<std::string> hits;
    below->addTarget(
        this, [&](Control&) { hits.push_back("below"); }, TouchUpInside);
    key->addTarget(
        this, [&](Control&) { hits.push_back("key"); }, TouchUpInside);
    driver.tapAt({10, 20});
    driver.tapAt({30, 20});
    EXPECT_THAT(hits, ElementsAre("key", "below"));

    auto plain = create<ZVShapedButton>(Rect(100, 0, 40, 40));
    window->addSubview(plain);
    EXPECT_EQ(window->hitTest({120, 20}, nullptr), plain) << "without an image the whole button counts";
}

TEST_F(WidgetTest, WebViewIgnoresEmptyAddressesEscapesOthersAndRelaysForSearch) {
    auto web = create<ZVWebView>(Rect(0, 0, 320, 480));
    window->addSubview(web);
    EXPECT_EQ(web->toolbar->frame(), Rect(0, 436, 320, 44));
    Rect normalBack = web->btGoBack->frame();
    // nullptr picks the pointer overload of show, which stands for an absent address. These calls
    // all ask for the search layout, yet the navigation back button must stay visible, since an
    // ignored address must not rearrange the tool bar.
    web->show(nullptr, true);
    web->show(std::string(), true);
    for (const char* other : {"javascript:alert(1)", "file:///etc/hosts", "新闻", "http://", "ftp://h/x"})
        web->show(std::string(other), true);
    EXPECT_TRUE(web->webView->requestedURLs().empty());
    EXPECT_FALSE(web->btNavBack->isHidden());

    // Only the raw characters are escaped: 搜 gives %E6%90%9C, the blank %20 and 索 %E7%B4%A2, while
    // the existing %20 and the fragment stay as written.
    web->show("http://example.com/搜 索?q=a%20b#top", false);
    EXPECT_THAT(web->webView->requestedURLs(), ElementsAre("http://example.com/%E6%90%9C%20%E7%B4%A2?q=a%20b#top"));
    EXPECT_EQ(web->btGoBack->frame(), normalBack);

    web->show("http://example.com/2", true);
    EXPECT_TRUE(web->btNavBack->isHidden());
    EXPECT_DOUBLE_EQ(web->btGoBack->frame().x(), ZVWebView::kToolGap);
    EXPECT_LT(web->btGoForward->frame().x(), normalBack.x() + ZVWebView::kToolButtonWidth + ZVWebView::kToolGap);
    driver.advance(1);
    EXPECT_TRUE(web->btGoBack->isEnabled()) << "two pages: back is possible";
    EXPECT_FALSE(web->btGoForward->isEnabled());
    // A link to another scheme is refused.
    web->webView->clickLink("tel:123");
    driver.advance(1);
    EXPECT_EQ(web->webView->currentURL(), "http://example.com/2");
}

TEST(WebAddressTest, OpenableAddressesAndTheSharedEscape) {
    // Several false cases lack a usable host in different ways: nothing after the slashes, only a
    // port, only a user name, or an IPv6 bracket that never closes. The rest have another scheme
    // or none.
    const std::vector<std::pair<const char*, bool>> openable = {
        {"http://example.com", true},
        {"HTTPS://Example.com/a?b#c", true},
        {"http://u:p@host:8080/x", true},
        {"http://[::1]:80/", true},
        {"http://127.0.0.1", true},
        {"http://", false},
        {"http:///path", false},
        {"https://:80/", false},
        {"http://user@/x", false},
        {"http://[::1/", false},
        {"file:///etc/hosts", false},
        {"javascript:alert(1)", false},
        {"intent://x#Intent;end", false},
        {"example.com/a", false},
        {"", false},
    };
    for (const auto& [url, want] : openable) EXPECT_EQ(ZVWebView::isOpenableAddress(url), want) << url;
    // A second pass over escaped text must change nothing. The inputs mix raw and escaped
    // characters, put a percent sign before two letters that are no hex digits, and hold a percent
    // sign that is itself escaped.
    for (const char* text : {"http://h/新 闻?q=a%20b", "http://h/%zz", "http://h/a%2520"}) {
        const std::string once = ZVWebView::escapeAddress(text);
        EXPECT_EQ(ZVWebView::escapeAddress(once), once) << text;
    }
    EXPECT_EQ(ZVWebView::escapeAddress("http://h/a b%20c"), "http://h/a%20b%20c");
}

// ---- pull to refresh ---------------------------------------------------------------

struct RefreshHost : TableViewDataSource, TableViewDelegate, ZVPullRefreshHeaderDelegate {
    // Must be set before the host becomes the table's delegate, because both scroll callbacks use
    // it without a null check.
    std::shared_ptr<ZVPullRefreshHeaderView> header;
    bool loading = false;
    int refreshes = 0;
    int numberOfRows(TableView&, int) override { return 20; }
    TableViewCellPtr cellForRow(TableView&, IndexPath) override { return create<TableViewCell>(); }
    void scrollViewDidScroll(ScrollView& s) override { header->scrollViewDidScroll(s); }
    void scrollViewDidEndDragging(ScrollView& s, bool) override { header->scrollViewDidEndDragging(s); }
    void pullRefreshHeaderDidTriggerRefresh(ZVPullRefreshHeaderView&) override { ++refreshes; }
    bool pullRefreshHeaderDataSourceIsLoading(ZVPullRefreshHeaderView&) override { return loading; }
};

class RefreshTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        table = create<TableView>(Rect(0, 0, 320, 400));
        window->addSubview(table);
        host->header = ZVPullRefreshHeaderView::initWithTable(table);
        host->header->delegate = host;
        table->setDataSource(host);
        table->setDelegate(host);
        table->reloadData();
    }
    std::shared_ptr<TableView> table;
    std::shared_ptr<RefreshHost> host = std::make_shared<RefreshHost>();
};

// The header is a child of the table, equally large and ending at y 0, so it scrolls with the
// content and shows only when that is pulled down.
TEST_F(RefreshTest, HeaderSitsAboveTheTable) {
    EXPECT_EQ(host->header->frame(), Rect(0, -400, 320, 400));
    EXPECT_EQ(host->header->superview(), table);
}

TEST_F(RefreshTest, PullBeyondTheHeightTriggersOnceAndHoldsOpenUntilFinished) {
    driver.drag(table, {0, 300});
    EXPECT_EQ(host->refreshes, 1);
    EXPECT_EQ(host->header->state(), ZVPullRefreshHeaderView::State::Loading);
    driver.advance(1);
    EXPECT_DOUBLE_EQ(table->contentInset().top, ZVPullRefreshHeaderView::kPullHeight);

    // The host still answers that nothing is loading, so it is the header's own Loading state that
    // must refuse this pull.
    driver.drag(table, {0, 300});
    EXPECT_EQ(host->refreshes, 1) << "no second refresh while loading";

    host->header->dataSourceDidFinishedLoading(*table);
    host->header->refreshLastUpdatedDate();
    driver.advance(1);
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_EQ(host->header->state(), ZVPullRefreshHeaderView::State::Normal);
    EXPECT_TRUE(host->header->lastUpdated());
    EXPECT_FALSE(host->header->lastUpdatedLabel->text().empty());
}

// Three reasons to refuse are tried in turn, and the one count at the end covers them all: a pull
// of just 40 points, a hidden header, and a source that is already loading. The header is shown
// again before the last pull, so that only the loading flag can stop it.
TEST_F(RefreshTest, ShortPullsHiddenHeadersAndLoadingSourcesDoNothing) {
    driver.drag(table, {0, 40});
    driver.advance(1);
    host->header->setHidden(true);
    driver.drag(table, {0, 300});
    driver.advance(1);
    host->header->setHidden(false);
    host->loading = true;
    driver.drag(table, {0, 300});
    EXPECT_EQ(host->refreshes, 0);
}

TEST_F(RefreshTest, LoadingViewShowsItsTextAtTheOffset) {
    // A new loading view starts hidden, so adding it to the table shows nothing until showWithText
    // is called.
    auto loading = create<ZVLoadingView>(table->bounds());
    table->addSubview(loading);
    EXPECT_TRUE(loading->isHidden());
    loading->showWithText("装载中...");
    EXPECT_FALSE(loading->isHidden());
    EXPECT_EQ(loading->textLabel->text(), "装载中...");
    EXPECT_DOUBLE_EQ(loading->activityView->frame().y(), ZVLoadingView::kDefaultOffset);
    EXPECT_TRUE(loading->activityView->isAnimating());
    loading->hide();
    EXPECT_TRUE(loading->isHidden());
}

}  // namespace
