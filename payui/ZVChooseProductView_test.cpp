// The goods chooser against the fake portal.
#include "payui/ZVChooseProductView.h"

#include <algorithm>

#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"
#include "payui/testing/PayTestSupport.h"

namespace {

using core::Json;
using zvtest::Answer;

// Notes the ID of each chosen item, with "?" for an item that has no ID.
struct Recorder : ZVChooseProductViewDelegate {
    std::vector<std::string> chosen;
    void didChooseGoods(const ZVGoodsInfoPtr& g) override { chosen.push_back(g->goodsID.value_or("?")); }
};

Json goods(const char* id, const char* name, const char* price, const char* des = "包月观看全部频道") {
    return {{"goodsID", id}, {"goodsName", name}, {"goodsPrices", price}, {"goodsDes", des}, {"consumeType", "1"}};
}

class ChooseProductTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        page = ui::create<ZVChooseProductView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(page);
        page->delegate = recorder;
    }
    void load(const std::string& id) {
        page->reloadProgramInfo(id);
        settleWork();
    }
    // Counts by tag, so the line shown for an empty list is not taken for a row.
    int rows() {
        int n = 0;
        for (auto& v : page->scrollView->subviews()) n += v->tag() >= ZVChooseProductView::kTagFirstGoods;
        return n;
    }
    std::shared_ptr<ZVChooseProductView> page;
    // The page locks its delegate from a weak pointer, so the fixture has to own the recorder or
    // the choices would go nowhere.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Checks the path from the portal's answer to the delegate for a programme other than the basic
// one, so the back button goes and the title stays as init set it.
TEST_F(ChooseProductTest, GoodsRowsAndTheChoice) {
    portal.answer("getGoodsList",
                  Answer::ok({{"goodsList", Json::array({goods("g1", "基本包", "12.5"), goods("g2", "高清包", "30"),
                                                         goods("g3", "体育包", "1.115")})}}));
    load("P1");
    EXPECT_EQ(page->labelTitle->text(), "选择商品");
    EXPECT_TRUE(page->btnPrev->isHidden());
    EXPECT_EQ(portal.lastRequest("getGoodsList")->parameters().value_or(Json::object())["businessID"], "P1");
    ASSERT_EQ(rows(), 3);
    for (int tag : {1000, 1001, 1002}) EXPECT_TRUE(page->scrollView->viewWithTag(tag)) << tag;
    EXPECT_EQ(page->scrollView->contentSize().height, 270);
    EXPECT_TRUE(driver.findText("\uFFE512.5"));  // the portal's text, unformatted
    page->setBalance("88.00");
    paytest::drawPicture(*page, "pay-goods-list.png");
    // Tag 1001 is the second row, so the recorder must get g2.
    ASSERT_TRUE(driver.tap(page->scrollView->viewWithTag(1001)));
    EXPECT_EQ(recorder->chosen, (std::vector<std::string>{"g2"}));
}

// The ID "000000" changes the title and leaves the back button as it was.
TEST_F(ChooseProductTest, BasicGoodsKeepTheBackButton) {
    portal.answer("getGoodsList", Answer::ok({{"goodsList", Json::array({goods("b1", "基础包", "5")})}}));
    load("000000");
    EXPECT_EQ(page->labelTitle->text(), "基本商品");
    EXPECT_FALSE(page->btnPrev->isHidden());
    paytest::drawPicture(*page, "pay-goods-basic.png");
}

// Runs one page through a refusal, a dropped connection, an empty list, goods again and an empty
// ID, so the steps also show that a former load leaves no rows behind.
TEST_F(ChooseProductTest, FailuresShowTheServicesTextAndAReloadClearsTheRows) {
    portal.answer("getGoodsList", Answer::ok({{"goodsList", Json::array({goods("g1", "基本包", "10")})}}));
    load("P1");
    ASSERT_EQ(rows(), 1);
    portal.answer("getGoodsList", Answer::status("1", "没有可购买的商品"));
    load("P1");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(hud(), "没有可购买的商品");
    // The notice has to go first, or the next check could read this one's text.
    waitForNotice();
    portal.answer("getGoodsList", Answer::closeConnection());
    load("P1");
    EXPECT_EQ(hud(), "获取商品列表网络超时，请稍后重试");
    waitForNotice();
    // The answer succeeds but holds no goods, so showNoGoods runs and no notice appears.
    portal.answer("getGoodsList", Answer::ok({{"goodsList", Json::array()}}));
    load("P1");
    EXPECT_EQ(hud(), "");
    EXPECT_EQ(rows(), 0);
    // An empty list is told on the page, not left blank; the next load clears the line.
    EXPECT_TRUE(driver.findText("没有可购买的商品"));
    portal.answer("getGoodsList", Answer::ok({{"goodsList", Json::array({goods("g1", "基本包", "10")})}}));
    load("P1");
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(driver.findText("没有可购买的商品"));
    load("");
    EXPECT_EQ(hud(), "");
}

// The text "12.50" keeps its zero and the number 12.5 has none; an empty text, null and an object
// fall back to the same line. balance() must give back the raw value in each case.
TEST_F(ChooseProductTest, TheBalanceLine) {
    struct Case {
        Json balance;
        const char* shown;
    };
    for (const Case& c : {Case{"12.50", "账户余额：\uFFE512.50"}, Case{12.5, "账户余额：\uFFE512.5"},
                          Case{"", "未查询到余额，取消重试"}, Case{nullptr, "未查询到余额，取消重试"},
                          Case{Json::object(), "未查询到余额，取消重试"}}) {
        SCOPED_TRACE(c.shown);
        page->setBalance(c.balance);
        EXPECT_EQ(page->balanceLabel->text(), c.shown);
        EXPECT_EQ(page->balance(), c.balance);
    }
}

TEST_F(ChooseProductTest, AnOlderLoadStillInFlightCannotReplaceANewerOne) {
    auto services = std::make_shared<paytest::RecordingPayServices>();
    auto item = [](const char* id) {
        auto g = std::make_shared<ZVGoodsInfo>();
        g->goodsID = id;
        g->goodsName = id;
        return g;
    };
    // The two answers differ in length, so the row count alone tells which one filled the page.
    services->goodsByBusinessID["P1"] = std::vector<ZVGoodsInfoPtr>{item("old1"), item("old2")};
    services->goodsByBusinessID["P2"] = std::vector<ZVGoodsInfoPtr>{item("new")};
    ZVPayServices::install(services);
    // P1 is held in the service while P2, started later, runs through, so P1's answer arrives
    // last.
    services->hold("getGoodsList P1");
    page->reloadProgramInfo("P1");
    page->reloadProgramInfo("P2");
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return rows() == 1; }, 30));
    services->release();
    // The released worker has to finish first, and only then can the main loop run the block it
    // posted. Checking sooner could pass without P1's answer having arrived.
    core::dispatch::waitForGlobalWork(30);
    core::RunLoop::main().runUntilIdle();
    ASSERT_EQ(page->goodsList().size(), 1u);
    EXPECT_EQ(page->goodsList()[0]->goodsID, "new");
    EXPECT_EQ(rows(), 1);
    auto calls = services->calls();  // two threads: either may be recorded first
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"getGoodsList P1", "getGoodsList P2"}));
}

}  // namespace
