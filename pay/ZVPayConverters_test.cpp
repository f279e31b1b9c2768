/*
 * Checks the converters that turn portal JSON into pay records, with no network involved: each
 * test builds Json literals, converts them and compares the resulting fields. The tests share no
 * state and can run in any order. Plain records keep scalars as text, while bills keep only
 * non-empty strings. Null results and exceptions are checked apart, because ZVPayUtil's list
 * queries skip a null record, whereas an exception ends the whole conversion.
 */
#include <gtest/gtest.h>

#include "pay/ZVPayUtil.h"

namespace {

using core::Json;
using Text = ZVPayUtil::Text;

TEST(ZVPayConverters, TextFieldsKeepWhatCameInTextForm) {
    struct Case {
        Json value;
        Text text;
    };
    // The 0.1 case rules out fixed-precision output such as "0.100000". Booleans become "1" and
    // "0", and nested values become their compact dump.
    const Case cases[] = {
        {Json("30.00"), "30.00"},
        {Json(""), ""},
        {Json(nullptr), std::nullopt},
        {Json(12), "12"},
        {Json(12.5), "12.5"},
        {Json(0.1), "0.1"},
        {Json(true), "1"},
        {Json(false), "0"},
        {Json({{"a", 1}}), "{\"a\":1}"},
        {Json::array({1, "x"}), "[1,\"x\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(ZVPayUtil::fieldText(Json{{"k", c.value}}, "k"), c.text);
    }
    // A missing key and an explicit null both read as nullopt, so callers cannot tell them apart.
    EXPECT_EQ(ZVPayUtil::fieldText(Json::object(), "k"), std::nullopt);
}

TEST(ZVPayConverters, TheOrderPaysItsTotalOnlineUnlessToldOtherwise) {
    struct Case {
        Json order;
        Text priceOnline;
    };
    // A null priceOnline counts as absent, so the third order falls back to its totalPrice of
    // "30.00".
    const Case cases[] = {
        {{{"orderID", "A"}, {"totalPrice", "30.00"}}, "30.00"},
        {{{"orderID", "A"}, {"totalPrice", "30.00"}, {"priceOnline", "10.00"}}, "10.00"},
        {{{"orderID", "A"}, {"totalPrice", "30.00"}, {"priceOnline", nullptr}}, "30.00"},
        {{{"orderID", "A"}, {"priceOnline", "10.00"}}, "10.00"},
        {{{"orderID", "A"}}, std::nullopt},
        {{{"orderID", "A"}, {"totalPrice", 30}}, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order.dump());
        auto o = ZVPayUtil::toOrderInfo(c.order);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->priceOnline, c.priceOnline);
    }
}

TEST(ZVPayConverters, ThePlainRuleNeedsANonEmptyObject) {
    for (const Json& v : {Json::object(), Json::array({{{"orderID", "A"}}}), Json("x"), Json(nullptr)}) {
        SCOPED_TRACE(v.dump());
        EXPECT_EQ(ZVPayUtil::toGoodsInfo(v), nullptr);
        EXPECT_EQ(ZVPayUtil::toOrderInfo(v), nullptr);
        EXPECT_EQ(ZVPayUtil::toAccountInfo(v), nullptr);
    }
    auto g = ZVPayUtil::toGoodsInfo({{"goodsID", "g"}, {"goodsName", nullptr}, {"goodsDes", ""}, {"consumeType", 9}});
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->goodsName.has_value());
    EXPECT_EQ(g->goodsDes, "");
    EXPECT_EQ(g->consumeType, "9");
    // A product only needs a value; an empty object is a product.
    EXPECT_NE(ZVPayUtil::toProduct(Json::object()), nullptr);
    EXPECT_EQ(ZVPayUtil::toProduct(nullptr), nullptr);
    // Null is quietly no product, but a string throws.
    EXPECT_THROW(ZVPayUtil::toProduct(Json("x")), std::exception);
    EXPECT_EQ(ZVPayUtil::toProduct({{"productId", "p"}, {"price", 5}})->price, "5");
}

TEST(ZVPayConverters, AccountBalancesAndTheirItems) {
    auto item = ZVPayUtil::toAccountBalance4Belvaran2({{"balanceCode", "c"}, {"usedBalanceCount", "9"}});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->usedBalanceCount, "0");

    auto a = ZVPayUtil::toAccountBalance(
        {{"accountID", "A"},
         {"balances", {{"balance", Json::array({{{"balanceCode", "1"}}, {{"balanceCode", "2"}}})}}}});
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->arrBalance.has_value());
    ASSERT_EQ(a->arrBalance->size(), 2u);
    EXPECT_EQ((*a->arrBalance)[1]->balanceCode, "2");

    // Unusable items leave arrBalance absent, not an empty vector, and the account itself is still
    // converted.
    for (const Json& balances :
         {Json::object(), Json({{"balance", Json::array()}}), Json({{"balance", "x"}}), Json("x")}) {
        SCOPED_TRACE(balances.dump());
        auto b = ZVPayUtil::toAccountBalance({{"accountID", "A"}, {"balances", balances}});
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(b->arrBalance.has_value());
    }
    // One bad item after a good one fails the whole account instead of being dropped.
    for (const Json& bad : {Json("x"), Json::object(), Json(nullptr)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_THROW(ZVPayUtil::toAccountBalance(
                         {{"accountID", "A"}, {"balances", {{"balance", Json::array({{{"balanceCode", "1"}}, bad})}}}}),
                     std::exception);
    }
}

TEST(ZVPayConverters, BillsKeepOnlyNonEmptyTexts) {
    // The number 5 is dropped here, although fieldText would give "5" for it; an empty detail list
    // also counts as absent.
    auto gas = ZVPayUtil::toGasInfo(
        {{"gasID", "G"}, {"name", 5}, {"addr", ""}, {"total", nullptr}, {"detail", Json::array()}});
    EXPECT_EQ(gas->gasID, "G");
    EXPECT_FALSE(gas->name.has_value());
    EXPECT_FALSE(gas->addr.has_value());
    EXPECT_FALSE(gas->total.has_value());
    EXPECT_FALSE(gas->detail.has_value());

    // Unlike a balance item, an empty month object is kept, so both positions survive and the
    // first has no mon.
    gas = ZVPayUtil::toGasInfo({{"detail", Json::array({Json::object(), {{"mon", "202601"}, {"mon_zqf", 3}}})}});
    // value() throws when detail is absent, so the indexing below is not reached without a list.
    ASSERT_EQ(gas->detail.value().size(), 2u);
    EXPECT_FALSE((*gas->detail)[0]->mon.has_value());
    EXPECT_EQ((*gas->detail)[1]->mon, "202601");
    EXPECT_FALSE((*gas->detail)[1]->mon_zqf.has_value());

    auto water = ZVPayUtil::toWaterInfo({{"waterID", "W"}, {"detail", Json::array({{{"amount", "9.00"}}})}});
    EXPECT_EQ(water->waterID, "W");
    EXPECT_EQ((*water->detail)[0]->amount, "9.00");
    EXPECT_THROW(ZVPayUtil::toWaterInfo({{"detail", Json::array({nullptr})}}), std::exception);
    // The input itself is not checked.
    EXPECT_NE(ZVPayUtil::toWaterInfo(Json("x")), nullptr);
}

}  // namespace
