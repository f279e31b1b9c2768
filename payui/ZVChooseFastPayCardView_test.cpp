// The bound-card list: rows by card, the add row, and what a tap announces.
#include "payui/ZVChooseFastPayCardView.h"

#include "pay/ZVPayNotifications.h"
#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"

namespace {

using core::Json;
using paytest::infoText;

// Two banks with names and one, 0300, whose name is empty. Code 0999, used further down, is absent
// from this list, so an unknown bank and a nameless one are tested apart.
const Json kBanks = Json::array({{{"bankCode", "0102"}, {"bankName", "工商银行"}},
                                 {{"bankCode", "0105"}, {"bankName", "建设银行"}},
                                 {{"bankCode", "0300"}, {"bankName", ""}}});

// The defaults serve the layout cases, where the bank and the type decide the outcome. bind is
// Json rather than text so that a test can pass a number, as the tap test does with 77.
Json card(const char* code, const char* type, const char* account = "622202******0123", Json bind = "B1") {
    return {{"bankCodeUsed", code}, {"bankCardTypeUsed", type}, {"bankAccount", account}, {"bindId", bind}};
}

class ChooseFastPayCardTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        page = ui::create<ZVChooseFastPayCardView>(ui::Rect(0, 0, 320, 548));
        window->addSubview(page);
        page->setRequestID("A17", "12.50");
    }
    // Picks the rows out by type, which leaves out the add button and whatever else the scroll
    // view holds. The result keeps subview order, so r[0] below stands for the first card of the
    // list.
    std::vector<std::shared_ptr<ZVBankCardCellView>> rows() {
        std::vector<std::shared_ptr<ZVBankCardCellView>> out;
        for (auto& v : page->scrollView->subviews())
            if (auto r = std::dynamic_pointer_cast<ZVBankCardCellView>(v)) out.push_back(r);
        return out;
    }
    std::vector<double> rowYs() {
        std::vector<double> ys;
        for (auto& r : rows()) ys.push_back(r->frame().minY());
        return ys;
    }
    std::shared_ptr<ZVChooseFastPayCardView> page;
};

TEST_F(ChooseFastPayCardTest, RowsTheAddRowAndTheContentHeight) {
    EXPECT_EQ(page->labGoodPrice->text(), "\uFFE512.50");
    EXPECT_EQ(page->labOrderID->text(), "订单号:A17");
    page->setPrice("50");
    page->setRequestID("R2");
    EXPECT_EQ(page->price(), "50");
    EXPECT_EQ(page->requestID(), "R2");
    EXPECT_EQ(page->labGoodPrice->text(), "\uFFE512.50");  // plain setters leave the strip

    // rows holds the expected top edges in order and addY the top of the add button. height is
    // addY plus 90 in every case: three cards give 270 and 360, no cards 0 and 90.
    struct Case {
        const char* name;
        Json used;
        bool recharge;
        std::vector<double> rows;
        double addY;
        double height;
    };
    // An entry whose bank is unknown or nameless still uses up its 90 of height, which leaves a
    // gap: 0, 180. A credit card in a recharge, or an entry without type or number, uses none, so
    // the next card moves up: credit first still gives 0, 90.
    const Case cases[] = {
        {"three debit cards",
         Json::array({card("0102", "0"), card("0105", "0"), card("0102", "0")}),
         false,
         {0, 90, 180},
         270,
         360},
        {"an unknown bank keeps its slot",
         Json::array({card("0102", "0"), card("0999", "0"), card("0105", "0")}),
         false,
         {0, 180},
         270,
         360},
        {"a bank without a name keeps its slot",
         Json::array({card("0300", "0"), card("0102", "0")}),
         false,
         {90},
         180,
         270},
        {"a recharge leaves the credit card out",
         Json::array({card("0102", "0"), card("0105", "0"), card("0102", "1")}),
         true,
         {0, 90},
         180,
         270},
        {"credit before debit in a recharge",
         Json::array({card("0102", "1"), card("0105", "0"), card("0102", "0")}),
         true,
         {0, 90},
         180,
         270},
        {"no type or no number, no row",
         Json::array({{{"bankCodeUsed", "0102"}, {"bankAccount", "1"}},
                      {{"bankCodeUsed", "0102"}, {"bankCardTypeUsed", "0"}},
                      card("0105", "0")}),
         false,
         {0},
         90,
         180},
        {"no list", nullptr, false, {}, 0, 90},
    };
    // One page serves the whole table, so a reload must also clear the rows of the case before;
    // leftovers would show up in rowYs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->reloadFastPayCard(c.used, kBanks, c.recharge);
        EXPECT_EQ(rowYs(), c.rows);
        ASSERT_TRUE(page->btnAddCard);
        EXPECT_EQ(page->btnAddCard->frame().minY(), c.addY);
        EXPECT_EQ(page->scrollView->contentSize().height, c.height);
        EXPECT_EQ(page->btnAddCard->currentTitle(), "添加银行卡");
    }
}

// The three cards cover type 0, type 1 and a type 2 that leaves the type label empty.
TEST_F(ChooseFastPayCardTest, ARowShowsTheMaskedCardAndAnnouncesItAsReceived) {
    record(kNoticeChooseBankcardPayment);
    record(kNoticeAddBankcardPayment);
    page->reloadFastPayCard(
        Json::array({card("0102", "0", "622202******0123", 77), card("0105", "1", "******9876"), card("0105", "2")}),
        kBanks, false);
    auto r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->labelBankName->text(), "工商银行");
    EXPECT_EQ(r[0]->labelBankCardType->text(), "储蓄卡");
    EXPECT_EQ(r[0]->labelBankCardNumber->text(), "622202**** **** **** 0123");
    EXPECT_EQ(r[1]->labelBankCardType->text(), "信用卡");
    EXPECT_EQ(r[2]->labelBankCardType->text(), "");
    paytest::drawPicture(*page, "pay-cardlist.png");

    ASSERT_TRUE(driver.tap(r[0]));
    ASSERT_EQ(posted[kNoticeChooseBankcardPayment].size(), 1u);
    // The notice carries the account as received, not the regrouped text of the label, and the
    // numeric bind 77 reads back as the text "77".
    const auto& info = posted[kNoticeChooseBankcardPayment][0];
    EXPECT_EQ(infoText(info, kPayKeyBankCode), "0102");
    EXPECT_EQ(infoText(info, kPayKeyBankCardType), "0");
    EXPECT_EQ(infoText(info, kPayKeyBankCardAccount), "622202******0123");
    EXPECT_EQ(infoText(info, kPayKeyBindId), "77");

    ASSERT_TRUE(driver.tap(page->btnAddCard));
    ASSERT_EQ(posted[kNoticeAddBankcardPayment].size(), 1u);
    EXPECT_FALSE(*core::infoGet<bool>(posted[kNoticeAddBankcardPayment][0], kPayKeyIsRecharge));

    page->reloadFastPayCard(Json::array({card("0102", "0"), card("0105", "1")}), kBanks, true);
    paytest::drawPicture(*page, "pay-cardlist-recharge.png");
    ASSERT_TRUE(driver.tap(page->btnAddCard));
    // Index 1, because posted still holds the notice from the first tap on the add button.
    EXPECT_TRUE(*core::infoGet<bool>(posted[kNoticeAddBankcardPayment][1], kPayKeyIsRecharge));
}

}  // namespace
