// What the pay operations send and what they make of particular replies.
#include "pay/ZVPayUtil.h"

#include "foundation/ZVCommonUtil.h"
#include "pay/testing/PayTestFixture.h"
#include "platform/core/Log.h"

namespace paytest {
namespace {

using core::Json;
using Keys = std::vector<std::string>;
// An absent text, which is different from the present but empty "". Depending on the operation, an
// absent text is sent as "", left out of the request, or stops the request altogether, and the
// cases below tell these apart.
const Text kNone = std::nullopt;

// Each case makes one call on the pay object and compares the recorded request with the expected
// parameters, text against text. Reply handling is left to the later tests, so what the calls
// return is ignored here. A new operation is covered by adding a row.
TEST_F(PayTest, RequestsCarryTheirParametersInOrder) {
    // Taken from the same helper for every password case, so the rows check that this value, and
    // not "pw" itself, goes out under "password". They do not pin down how it is computed.
    const std::string digest = ZVCommonUtil::getPasswdAddDwelKeyFromMD5("pw");
    struct Case {
        const char* label;
        // Takes the pay object as a parameter, so the table can be built without capturing the
        // fixture. Only the request matters, so any return value is dropped.
        std::function<void(ZVPayUtil&)> call;
        // The method name the request is looked up by. Several editions share one, for example
        // "getRSASign" or "getOrderFromBoss", so it does not identify a case; the label does.
        const char* method;
        // Expected parameters, listed in the order they must be sent. A key missing here must also
        // be missing from the request, which is how omitted optional texts are told from those
        // sent as "".
        Json parameters;
    };
    // Most arguments have values of their own, such as "GD" and "OD", so two swapped arguments
    // would show up as a mismatch under their keys.
    const Case cases[] = {
        {"order string, optional texts absent",
         [](ZVPayUtil& p) {
             // Four texts are absent, with two outcomes: the goods and order descriptions still go
             // out as "", while the user code and goods amount get no key at all.
             p.getNewRSASign4Kostrel("O1", "3.00", "G", kNone, kNone, "K", "PT", kNone, "20260101120000", kNone, "1.00",
                                     nullptr);
         },
         "getRSASign",
         {{"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"goodsName", "G"},
          {"encryptKey", "K"},
          {"passThrough", "PT"},
          {"orderDate", "20260101120000"},
          {"orderPrice", "1.00"},
          {"goodsDes", ""},
          {"orderDes", ""}}},
        {"order string, every text",
         [](ZVPayUtil& p) {
             // The same operation with nothing absent. "userCode" and "goodsAmount" now appear,
             // and they come after the descriptions at the end, not in the position their
             // arguments have in the call.
             p.getNewRSASign4Kostrel("O1", "3.00", "G", "GD", "OD", "K", "PT", "U", "D", "2", "1.00", nullptr);
         },
         "getRSASign",
         {{"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"goodsName", "G"},
          {"encryptKey", "K"},
          {"passThrough", "PT"},
          {"orderDate", "D"},
          {"orderPrice", "1.00"},
          {"goodsDes", "GD"},
          {"orderDes", "OD"},
          {"userCode", "U"},
          {"goodsAmount", "2"}}},
        {"older order string without the order price",
         [](ZVPayUtil& p) {
             // This edition takes no order price, so the request has no "orderPrice" key. Absent
             // texts behave as in the newer edition: empty descriptions, no user code, no goods
             // amount.
             p.getRSASign4Kostrel("O1", "3.00", "G", kNone, kNone, "K", "PT", kNone, "D", kNone, nullptr);
         },
         "getRSASign",
         {{"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"goodsName", "G"},
          {"encryptKey", "K"},
          {"passThrough", "PT"},
          {"orderDate", "D"},
          {"goodsDes", ""},
          {"orderDes", ""}}},
        {"new order",
         [](ZVPayUtil& p) {
             // The price "1.115" must arrive as the same text, neither rounded nor turned into a
             // number, and the non-ASCII name must survive too. The description is present but
             // empty, so the request is still made and carries "goodsDes" as "".
             p.getNewOrderFromBoss4Kostrel("G1", "2", "名", "1.115", "", "9", "1.23", "1.00", nullptr);
         },
         "getOrderFromBoss",
         {{"goodsID", "G1"},
          {"count", "2"},
          {"goodsName", "名"},
          {"goodsPrices", "1.115"},
          {"goodsDes", ""},
          {"payType", "9"},
          {"priceOnline", "1.23"},
          {"priceBalance", "1.00"}}},
        {"older order",
         [](ZVPayUtil& p) { p.getOrderFromBoss4Kostrel("G1", "2", "n", "1", "d", nullptr); },
         "getOrderFromBoss",
         {{"goodsID", "G1"}, {"count", "2"}, {"goodsName", "n"}, {"goodsPrices", "1"}, {"goodsDes", "d"}}},
        {"plain order",
         [](ZVPayUtil& p) { p.getOrderFromBoss("G1", "", nullptr); },
         "getOrderFromBoss",
         {{"goodsID", "G1"}, {"count", ""}}},
        {"itemised order with its optional texts",
         [](ZVPayUtil& p) { p.getOrderFromBoss4Belvaran2("G1", "AC", "1", "PR", nullptr); },
         "getOrderFromBoss",
         {{"goodsID", "G1"}, {"count", "1"}, {"accountNo", "AC"}, {"priceID", "PR"}}},
        {"itemised order leaves its optional texts out",
         [](ZVPayUtil& p) { p.getOrderFromBoss4Belvaran2("G1", "", "1", kNone, nullptr); },
         "getOrderFromBoss",
         {{"goodsID", "G1"}, {"count", "1"}}},
        {"balance payment says orderId",
         [](ZVPayUtil& p) { p.payByBalance4Kostrel("O1", "3.35", nullptr); },
         "payByBalance",
         {{"orderId", "O1"}, {"totalPrice", "3.35"}}},
        {"password balance payment sends the digest",
         [](ZVPayUtil& p) { p.payByBalance("pw", "O1", nullptr); },
         "payByBalance",
         {{"password", digest}, {"orderID", "O1"}}},
        {"itemised balance payment",
         [](ZVPayUtil& p) { p.payByBalance4Belvaran2("pw", "O1", "B", nullptr); },
         "payByBalance",
         {{"password", digest}, {"orderID", "O1"}, {"balanceDetail", "B"}}},
        {"online payment sends absent texts as empty",
         [](ZVPayUtil& p) {
             // Four texts are absent here and each is sent as "", unlike the mixed payment below,
             // which drops the keys of its absent texts.
             p.payNewByOnline4Kostrel("O1", kNone, "3.00", "K", "PT", kNone, "D", kNone, kNone, "1.00", nullptr);
         },
         "payByOnline",
         {{"orderID", "O1"},
          {"orderDes", ""},
          {"totalPrice", "3.00"},
          {"encryptKey", "K"},
          {"passThrough", "PT"},
          {"userCode", ""},
          {"orderDate", "D"},
          {"goodsName", ""},
          {"goodsAmount", ""},
          {"orderPrice", "1.00"}}},
        {"older online payment",
         [](ZVPayUtil& p) { p.payByOnline4Kostrel("O1", "OD", "3.00", kNone, kNone, "U", kNone, "G", "1", nullptr); },
         "payByOnline",
         {{"orderID", "O1"},
          {"orderDes", "OD"},
          {"totalPrice", "3.00"},
          {"encryptKey", ""},
          {"passThrough", ""},
          {"userCode", "U"},
          {"orderDate", ""},
          {"goodsName", "G"},
          {"goodsAmount", "1"}}},
        {"plain online payment",
         [](ZVPayUtil& p) { p.payByOnline("O1", nullptr); },
         "payByOnline",
         {{"orderID", "O1"}}},
        {"mixed payment leaves absent texts out",
         [](ZVPayUtil& p) {
             // The two absent texts leave no key behind. The key order also differs from the
             // argument order: "U" is passed before "D" and "G", but "userCode" is sent last.
             p.payByMixed4Kostrel("O1", kNone, "3.00", "1.00", "2.00", "K", "PT", "U", "D", "G", kNone, nullptr);
         },
         "payByMixed",
         {{"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"onlinePrice", "1.00"},
          {"balancePrice", "2.00"},
          {"encryptKey", "K"},
          {"passThrough", "PT"},
          {"orderDate", "D"},
          {"goodsName", "G"},
          {"userCode", "U"}}},
        {"password mixed payment",
         [](ZVPayUtil& p) { p.payByMixed("pw", "O1", "3.00", "2.00", "1.00", nullptr); },
         "payByMixed",
         {{"password", digest},
          {"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"balancePrice", "2.00"},
          {"onlinePrice", "1.00"}}},
        {"itemised mixed payment",
         [](ZVPayUtil& p) { p.payByMixed4Belvaran2("pw", "O1", "3.00", "B", "1.00", nullptr); },
         "payByMixed",
         {{"password", digest},
          {"orderID", "O1"},
          {"totalPrice", "3.00"},
          {"balanceDetail", "B"},
          {"onlinePrice", "1.00"}}},
        {"cancellation",
         [](ZVPayUtil& p) { p.cancellationOfOrder("O1", nullptr); },
         "cancellationOfOrder",
         {{"orderID", "O1"}}},
        {"goods list",
         [](ZVPayUtil& p) { p.getGoodsList("000000", nullptr); },
         "getGoodsList",
         {{"businessID", "000000"}}},
        {"products", [](ZVPayUtil& p) { p.getProducts("P1", nullptr); }, "getProducts", {{"programId", "P1"}}},
        {"getOrder sends the count given",
         [](ZVPayUtil& p) { p.getOrder("P1", "R1", 3, nullptr); },
         "getOrder",
         {{"programId", "P1"}, {"productId", "R1"}, {"count", "3"}}},
        {"sendUserOrder", [](ZVPayUtil& p) { p.sendUserOrder("O1", nullptr); }, "sendUserOrder", {{"orderID", "O1"}}},
        {"account info", [](ZVPayUtil& p) { p.getAccountInfo(nullptr); }, "getAccountInfo", Json::object()},
        {"order list",
         [](ZVPayUtil& p) { p.getOrderList("S", "E", "2", nullptr); },
         "getOrderList",
         {{"startTime", "S"}, {"endTime", "E"}, {"orderStatus", "2"}}},
        {"itemised order list sends absent texts as empty",
         [](ZVPayUtil& p) { p.getOrderList4Belvaran2("S", "E", kNone, kNone, nullptr); },
         "getOrderList",
         {{"startTime", "S"}, {"endTime", "E"}, {"orderStatus", ""}, {"orderType", ""}}},
        {"order list with its type",
         [](ZVPayUtil& p) { p.getOrderList4Kostrel("S", "E", "1", "2", nullptr); },
         "getOrderList",
         {{"startTime", "S"}, {"endTime", "E"}, {"orderStatus", "1"}, {"orderType", "2"}}},
        {"gas bill without an account id",
         [](ZVPayUtil& p) { p.getAccountGas(kNone, "q", nullptr); },
         "getAccountGas",
         {{"gasID", ""}, {"operate", "q"}}},
        {"water bill",
         [](ZVPayUtil& p) { p.getAccountWater("W1", "q", nullptr); },
         "getAccountWater",
         {{"waterID", "W1"}, {"operate", "q"}}},
        {"recharge card password as typed",
         [](ZVPayUtil& p) { p.rechargeCard4Belvaran2(" 12 34", "C1", nullptr); },
         "rechargeCard",
         {{"cardPassword", " 12 34"}, {"cardId", "C1"}}},
    };
    for (const Case& c : cases) {
        // Many cases share this one test body, so the label is what names the failing row in the
        // output.
        SCOPED_TRACE(c.label);
        // Rows with the same method follow one another, so without clearing, the count below would
        // include requests of earlier rows.
        portal.clearRecord();
        c.call(*pay);
        // Exactly one request is required before its parameters are read. As an ASSERT it ends the
        // whole test, so the rows after a failing one are not run, whereas a mismatch in the
        // parameters lets the loop go on.
        ASSERT_EQ(portal.requestsFor(c.method).size(), 1u);
        Json got = sent(c.method);
        EXPECT_EQ(got.dump(), c.parameters.dump());  // the order of the keys counts
    }
}

// For these order calls an absent text in the wrong place means no order and no request. An empty
// text is different: the table above sends an empty count and an empty description without
// complaint.
TEST_F(PayTest, AnAbsentUncheckedArgumentSendsNothing) {
    EXPECT_EQ(pay->getNewOrderFromBoss4Kostrel("G", "1", kNone, "1", "d", "0", "0", "1", nullptr), nullptr);
    EXPECT_EQ(pay->getOrderFromBoss4Kostrel("G", "1", "n", "1", kNone, nullptr), nullptr);
    EXPECT_EQ(pay->getOrderFromBoss("G", kNone, nullptr), nullptr);
    // A null result alone would not prove the point, because an unusable reply gives null as well.
    // The record covers all three calls, so zero means that none of them reached the portal.
    EXPECT_EQ(portal.requestsFor("getOrderFromBoss").size(), 0u);
}

// Maps the "result" inside "back" to a return code for both password editions. "0", "1" and "2"
// come back as numbers, any other result tried gives 3, and a missing or null result, or a "back"
// that is no object, gives -1.
TEST_F(PayTest, BalanceResultCodesOfThePasswordEditions) {
    struct Case {
        Json back;
        int64_t plain;
        int64_t itemised;
        // Whether the reason line is expected from the two calls taken together. In these rows
        // that happens for code 3 but not for -1, even when the reply carries a reason.
        bool logged;
    };
    const Case cases[] = {
        {{{"result", "0"}}, 0, 0, false},
        {{{"result", "1"}}, 1, 1, false},
        {{{"result", 7}, {"reason", "R7"}}, 3, 3, true},
        {{{"result", "x"}, {"reason", "R7"}}, 3, 3, true},
        {{{"reason", "R7"}}, -1, -1, false},
        {{{"result", nullptr}}, -1, -1, false},
        {"back as text", -1, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.back.dump());
        // Declared inside the loop so that lines of one reply cannot satisfy the check of the
        // next.
        std::vector<std::string> lines;
        // The sink receives only a view of the text, so each line is copied into a string that can
        // still be read after the call.
        core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
        portal.answerOnce("payByBalance", Answer::ok({{"back", c.back}}));
        EXPECT_EQ(pay->payByBalance("pw", "O1", nullptr), c.plain);
        // The answer is queued again because the first call has used up the one before it.
        portal.answerOnce("payByBalance", Answer::ok({{"back", c.back}}));
        EXPECT_EQ(pay->payByBalance4Belvaran2("pw", "O1", "B", nullptr), c.itemised);
        // The sink refers to the local vector, so it has to be removed before the vector goes out
        // of scope at the end of this pass.
        core::log::resetSink();
        bool logged = false;
        for (auto& l : lines) {
            // The whole line is compared, so both the "payByBalance error:" prefix and the reason
            // "R7" are part of what callers of the log can expect.
            logged = logged || l == "payByBalance error:R7";
            // Whatever is logged for a payment, the password digest must not be in it. This is
            // checked on each captured line, not just on the error line.
            EXPECT_EQ(l.find(ZVCommonUtil::getPasswdAddDwelKeyFromMD5("pw")), std::string::npos);
        }
        EXPECT_EQ(logged, c.logged);
    }
    // A low balance: the itemised edition logs its reason, the plain one not.
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    portal.answerOnce("payByBalance", Answer::ok({{"back", {{"result", "2"}, {"reason", "low"}}}}));
    EXPECT_EQ(pay->payByBalance("pw", "O1", nullptr), 2);
    // Checked between the two calls, so that the single line expected at the end can only come
    // from the itemised edition.
    EXPECT_TRUE(lines.empty());
    portal.answerOnce("payByBalance", Answer::ok({{"back", {{"result", "2"}, {"reason", "low"}}}}));
    EXPECT_EQ(pay->payByBalance4Belvaran2("pw", "O1", "B", nullptr), 2);
    core::log::resetSink();
    // Comparing the whole vector also demands that nothing else was logged along with the reason.
    EXPECT_EQ(lines, std::vector<std::string>{"payByBalance error:low"});
}

// The editions expect different reply shapes. One reads the order straight from the data, the
// others look for it under "order", and in both shapes an order without a usable orderID gives
// null.
TEST_F(PayTest, OrdersFromTheBillingSystem) {
    // The message-slot edition: "data" is the order, its balance "".
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"orderID", "A17"}, {"totalPrice", "30.00"}}));
    auto made = pay->getNewOrderFromBoss4Kostrel("G", "1", "n", "30.00", "d", "5", "30.00", "0", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->orderInfo->orderID, "A17");
    EXPECT_EQ(made->orderInfo->priceOnline, "30.00");
    // This edition sets the balance to an empty text, where the other one below leaves it without
    // a value. Code that tests has_value() therefore sees a difference between them.
    EXPECT_EQ(made->balance, "");
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"orderID", ""}, {"totalPrice", "30.00"}}));
    // An empty orderID makes the order unusable, although the total price is there.
    EXPECT_EQ(pay->getNewOrderFromBoss4Kostrel("G", "1", "n", "30.00", "d", "5", "30.00", "0", nullptr), nullptr);
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"orderID", 17}, {"totalPrice", "30.00"}}));
    // The number 17 is not converted to "17"; an orderID has to be text.
    EXPECT_EQ(pay->getNewOrderFromBoss4Kostrel("G", "1", "n", "30.00", "d", "5", "30.00", "0", nullptr), nullptr);

    // The handed-back editions: "data"."order", with its balance when it has one.
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"order", {{"orderID", "A17"}, {"balance", "12.50"}}}}));
    made = pay->getOrderFromBoss("G", "1", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->balance, "12.50");
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"order", {{"orderID", "A17"}}}}));
    made = pay->getOrderFromBoss("G", "1", nullptr);
    ASSERT_NE(made, nullptr);
    // An order without a balance is still a valid order, and the missing balance stays absent
    // instead of becoming "".
    EXPECT_FALSE(made->balance.has_value());
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"orderID", "A17"}}));
    // This flat reply carries the same orderID that the first edition accepts, but here the order
    // must be nested, so the result is null.
    EXPECT_EQ(pay->getOrderFromBoss("G", "1", nullptr), nullptr);
    portal.answerOnce("getOrderFromBoss", Answer::ok({{"order", Json::object()}, {"x", 1}}));
    // The "order" member is present but empty, so it has no orderID and no order is made.
    EXPECT_EQ(pay->getOrderFromBoss4Belvaran2("G", kNone, "1", kNone, nullptr), nullptr);
}

// A list entry is kept when its id is a non-empty text, and others are skipped without spoiling
// the rest. A list that cannot be used at all gives a present but empty result.
TEST_F(PayTest, ListsKeepKeyedRecordsInReplyOrder) {
    // Of the seven entries only "g1" and "g2" qualify. The others have no id, an empty id, a
    // numeric id, or are a text or null instead of an object.
    portal.answerOnce("getGoodsList", Answer::ok({{"goodsList", Json::array({
                                                                    {{"goodsID", "g1"}},
                                                                    {{"goodsName", "no id"}},
                                                                    {{"goodsID", ""}},
                                                                    {{"goodsID", 5}},
                                                                    "text",
                                                                    nullptr,
                                                                    {{"goodsID", "g2"}},
                                                                })}}));
    auto goods = pay->getGoodsList("000000", nullptr);
    ASSERT_TRUE(goods.has_value());
    // The size must be right before the elements are indexed, as operator[] on a vector does no
    // range check.
    ASSERT_EQ(goods->size(), 2u);
    EXPECT_EQ((*goods)[0]->goodsID, "g1");
    EXPECT_EQ((*goods)[1]->goodsID, "g2");

    portal.answerOnce("getGoodsList", Answer::ok({{"goodsList", Json::object()}}));
    goods = pay->getGoodsList("000000", nullptr);
    // "goodsList" is an object here, not an array. The result still has a value, so callers get an
    // empty list and not "no result".
    ASSERT_TRUE(goods.has_value());
    EXPECT_TRUE(goods->empty());

    portal.answerOnce("getAccountBalance", Answer::ok({{"balance", 12.5}, {"accountBalance", "none"}}));
    auto balances = pay->getAccountBalance(nullptr);
    ASSERT_TRUE(balances.has_value());
    EXPECT_TRUE(balances->empty());  // a balance that is no text is not listed

    // The result mixes two kinds of element: the overall balance as a text comes first, then one
    // record per account. The account with the empty id is dropped, so one text and one record
    // make two.
    portal.answerOnce("getAccountBalance",
                      Answer::ok({{"balance", "12.50"},
                                  {"accountBalance", Json::array({{{"accountID", "A1"}}, {{"accountID", ""}}})}}));
    balances = pay->getAccountBalance(nullptr);
    // value() throws on an empty optional, so the test fails here if there is no result, before
    // any element is read.
    ASSERT_EQ(balances.value().size(), 2u);
    EXPECT_EQ(std::get<std::string>((*balances)[0]), "12.50");
    EXPECT_EQ(std::get<ZVAccountBalancePtr>((*balances)[1])->accountID, "A1");
}

// Each reply has a part of the wrong type deep enough to break the reading. The caller gets a
// present result with nothing in it, and the failure shows only in the log.
TEST_F(PayTest, ExceptionsGiveTheEmptyValueOfTheResultType) {
    std::vector<std::string> lines;
    core::log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // A product that is no object.
    portal.answerOnce("getProducts", Answer::ok({{"products", Json::array({"text"})}}));
    auto products = pay->getProducts("P1", nullptr);
    ASSERT_TRUE(products.has_value());
    EXPECT_TRUE(products->empty());
    // An itemised balance that cannot be read aborts the account.
    portal.answerOnce(
        "getAccountBalance",
        Answer::ok({{"accountBalance",
                     Json::array({{{"accountID", "A1"},
                                   {"balances", {{"balance", Json::array({{{"balanceCode", "1"}}, 3})}}}}})}}));
    // The account has a valid id and a readable first balance, but the 3 beside it is no object.
    // The whole account is lost, not just that entry, so the list is empty.
    auto balances = pay->getAccountBalance(nullptr);
    ASSERT_TRUE(balances.has_value());
    EXPECT_TRUE(balances->empty());
    // The wrapped order list whose data is no object.
    portal.answerOnce("getOrderList", Answer::ok(Json::array({1})));
    auto page = pay->getOrderList4Morvicke("S", "E", "2", nullptr);
    ASSERT_TRUE(page.has_value());
    // For the wrapped list the empty value is a page that exists but whose orderList has no value,
    // not an empty vector.
    EXPECT_FALSE(page->orderList.has_value());
    // A month entry of a bill that is no object.
    portal.answerOnce("getAccountGas",
                      Answer::ok({{"accountGas", Json::array({{{"gasID", "G1"}, {"detail", Json::array({"t"})}}})}}));
    auto gas = pay->getAccountGas("G1", "q", nullptr);
    // A broken bill gives a present, empty list, whereas a reply with no bills gives no value at
    // all; the test on bills below covers that side.
    ASSERT_TRUE(gas.has_value());
    EXPECT_TRUE(gas->empty());
    core::log::resetSink();
    // Searches for the name with its surrounding brackets and spaces, so "getOrder" would not
    // match a line about "getOrderList".
    auto logged = [&](const std::string& name) {
        for (auto& l : lines)
            if (l.find("[ " + name + " ]") != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("getProducts"));
    EXPECT_TRUE(logged("getAccountBalance"));
    // The log names the method requested from the portal, not the edition that was called, which
    // here was getOrderList4Morvicke.
    EXPECT_TRUE(logged("getOrderList"));
    EXPECT_TRUE(logged("getAccountGas"));
}

// Separates the parsed orders from whatever else the reply data holds, so members such as "total"
// stay available to the caller.
TEST_F(PayTest, TheWrappedOrderListKeepsTheOtherMembers) {
    portal.answerOnce("getOrderList",
                      Answer::ok({{"total", 3}, {"orderList", Json::array({{{"orderID", "o1"}}, {{"x", 1}}})}}));
    auto page = pay->getOrderList4Morvicke("S", "E", "2", nullptr);
    ASSERT_TRUE(page.has_value());
    // "orderList" has been taken out of the data once it was read, so the orders are not held
    // twice.
    EXPECT_EQ(page->data, Json({{"total", 3}}));
    // The entry {"x": 1} has no orderID and is skipped, which leaves only "o1".
    ASSERT_EQ(page->orderList.value().size(), 1u);
    portal.answerOnce("getOrderList", Answer::ok({{"total", 3}, {"orderList", "none"}}));
    page = pay->getOrderList4Morvicke("S", "E", "2", nullptr);
    ASSERT_TRUE(page.has_value());
    EXPECT_FALSE(page->orderList.has_value());
    // A text cannot be read as a list, so it stays in the data untouched and orderList has no
    // value.
    EXPECT_EQ(page->data, Json({{"total", 3}, {"orderList", "none"}}));
}

// Bills that cannot be used are skipped one by one, and a reply without any bills is reported as
// no value.
TEST_F(PayTest, BillsKeepObjectsAndSkipTheRest) {
    portal.answerOnce("getAccountGas",
                      Answer::ok({{"accountGas", Json::array({{{"gasID", "G1"}}, "text", Json::object()})}}));
    auto gas = pay->getAccountGas("G1", "q", nullptr);
    // Only the "G1" entry counts: the text is no object, and the empty object is skipped as well.
    ASSERT_EQ(gas.value().size(), 1u);
    portal.answerOnce("getAccountGas", Answer::ok({{"accountGas", Json::array()}}));
    // An empty array is treated like a missing "accountGas". This differs from the goods list,
    // where an unusable list still gives a present, empty result.
    EXPECT_FALSE(pay->getAccountGas("G1", "q", nullptr).has_value());
    portal.answerOnce("getAccountGas", Answer::ok({{"other", 1}}));
    EXPECT_FALSE(pay->getAccountGas("G1", "q", nullptr).has_value());
}

TEST_F(PayTest, BusinessIDIsKeptUntilChanged) {
    // Holds only while no ID has been set on this object, so it must come before the call below.
    EXPECT_FALSE(pay->businessID().has_value());
    pay->setBusinessID("C7");
    // Read back through the shared instance instead of the fixture's pointer, which shows that
    // both reach the same stored ID.
    EXPECT_EQ(ZVPayUtil::sharedSingleton()->businessID(), "C7");
}

}  // namespace
}  // namespace paytest
