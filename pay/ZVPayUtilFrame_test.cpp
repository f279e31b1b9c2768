// Every pay operation against every reply shape of the fake portal.
#include <functional>

#include "pay/testing/PayTestFixture.h"

namespace paytest {
namespace {

using core::Json;

// Turns a list result into text so one table can compare operations of different result types. An
// absent list gives "none" and a present but empty one "list:0", so the two cannot be mistaken for
// each other.
template <class T>
std::string summary(const std::optional<std::vector<T>>& list) {
    return list ? "list:" + std::to_string(list->size()) : "none";
}
// The optional and the JSON inside it are told apart: no value gives "none", while a value holding
// JSON null gives "data:null". The null-data check of getOrder depends on this.
std::string summary(const std::optional<Json>& json) { return json ? "data:" + json->dump() : "none"; }
// Takes the status codes of the paying, cancelling and recharging calls; a failure of -1 becomes
// "code:-1".
std::string summary(int64_t code) { return "code:" + std::to_string(code); }
// Reads orderInfo without a null test, so an order record given back must have it set. A record
// without an orderID shows as "order:?", which matches no row and so fails the comparison.
std::string summary(const ZVOrderFromBossPtr& order) {
    return order ? "order:" + order->orderInfo->orderID.value_or("?") : "none";
}
std::string summary(const ZVAccountBalancePtr& b) { return b ? "record:" + b->accountID.value_or("?") : "none"; }
// Counts the converted orders. A page without an orderList and a page with an empty one both give
// "page:0", so this text cannot separate those two cases.
std::string summary(const std::optional<ZVOrderListPage>& page) {
    return page ? "page:" + std::to_string(page->orderList ? page->orderList->size() : 0) : "none";
}

using Call = std::function<std::string(ZVPayUtil&, ZVError*, core::ErrorPtr*)>;

// One row of the table: how to call an operation, what the fake portal answers, and what the call
// must give. The last two members have defaults, so a row names them just when its operation
// ignores the status or the data.
struct Op {
    const char* label;
    // The name under which the fake portal is given its answer and asked for its requests. It may
    // differ from the label, as several editions share one request: payByBalance serves three
    // rows.
    const char* method;
    // Also decides which slot the tests look at, so a row with the wrong kind here is checked
    // against the wrong slot. The text must equal the operation's own literal exactly.
    const char* timeoutText;  // message slot; nullptr: the handed-back slot
    Call call;
    // Breaks one argument and leaves the others good, so a failure points at that argument's
    // check. For getOrder the broken argument is the count, 0, and not a text.
    Call callWithBadArgument;  // empty when the operation takes no text
    // Becomes the reply's "data" member, without the status around it; the test adds that for each
    // shape.
    Json goodData;
    std::string good;
    // One value covers a refused reply, an unusable reply, a transport failure and a bad argument,
    // because the result alone does not tell these apart.
    std::string fail;
    // False for getOrder alone, which gives back the data even when the status is "1".
    bool statusMatters = true;
    // False for operations that succeed on an empty or null "data". Most of these give a code
    // taken from the status; getOrder instead hands the data back as it came.
    bool dataMatters = true;
};

// An absent text, as opposed to the empty text "". The bad-argument calls use both, and either
// must stop the operation.
const Text kNone = std::nullopt;

// Builds the table afresh for each test. The lambdas capture nothing, so the rows can be copied
// and outlive this function. Each lambda passes on the one slot its operation takes and ignores
// the other, which then stays as run() prepared it.
std::vector<Op> operations() {
    // Used in two positions: as "data" itself for the message-slot editions and as the "order"
    // member inside "data" for the others. Its orderID is a non-empty text, which the key test
    // demands.
    const Json order = {{"orderID", "A17"}, {"totalPrice", "30.00"}};
    return {
        {"getProducts",
         "getProducts",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getProducts("P1", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getProducts("", e)); },
         {{"products", Json::array({{{"productId", "p1"}}})}},
         "list:1",
         "none"},
        {"getOrder",
         "getOrder",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getOrder("P1", "R1", 3, e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getOrder("P1", "R1", 0, e)); },
         {{"x", 1}},
         "data:{\"x\":1}",
         "none",
         false,
         false},
        {"getAccountInfo",
         "getAccountInfo",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountInfo(e)); },
         {},
         {{"accountInfo", Json::array({{{"accountID", "A1"}}})}},
         "list:1",
         "none"},
        {"getAccountBalance",
         "getAccountBalance",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountBalance(e)); },
         {},
         {{"balance", "12.50"}, {"accountBalance", Json::array()}},
         "list:1",
         "none"},
        {"getAccountBalance4Belvaran2",
         "getAccountBalance",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountBalance4Belvaran2(e)); },
         {},
         {{"accountBalance", {{"accountID", "A1"}}}},
         "record:A1",
         "none"},
        {"getGoodsList",
         "getGoodsList",
         "获取商品列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getGoodsList("000000", m)); },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getGoodsList("", m)); },
         {{"goodsList", Json::array({{{"goodsID", "g1"}}})}},
         "list:1",
         "none"},
        {"getOrderList",
         "getOrderList",
         "获取订单列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getOrderList("s", "e", "2", m)); },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getOrderList("s", "e", kNone, m)); },
         {{"orderList", Json::array({{{"orderID", "o1"}}})}},
         "list:1",
         "none"},
        {"getOrderList4Belvaran2",
         "getOrderList",
         "获取订单列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // The last text is the order type, which the plain getOrderList does not take; the
             // request name is the same for both.
             return summary(p.getOrderList4Belvaran2("s", "e", "2", "1", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // The start time is the broken argument here, while the plain edition's row breaks
             // the order status and the next one the order type.
             return summary(p.getOrderList4Belvaran2("", "e", "2", "1", m));
         },
         {{"orderList", Json::array({{{"orderID", "o1"}}})}},
         "list:1",
         "none"},
        {"getOrderList4Kostrel",
         "getOrderList",
         "获取订单列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             return summary(p.getOrderList4Kostrel("s", "e", "2", "1", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // An empty order type must stop the call even though both times and the status are
             // good.
             return summary(p.getOrderList4Kostrel("s", "e", "2", "", m));
         },
         {{"orderList", Json::array({{{"orderID", "o1"}}})}},
         "list:1",
         "none"},
        {"getOrderList4Morvicke",
         "getOrderList",
         "获取订单列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getOrderList4Morvicke("s", "e", "2", m)); },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.getOrderList4Morvicke("s", kNone, "2", m)); },
         {{"orderList", Json::array({{{"orderID", "o1"}}})}, {"total", 1}},
         "page:1",
         "none"},
        {"getNewRSASign4Kostrel",
         "getRSASign",
         "网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // The absent texts are goodsDes, orderDes, userCode and goodsAmount. The row expects
             // success, so these four must stay optional.
             return summary(
                 p.getNewRSASign4Kostrel("o", "1.00", "g", kNone, kNone, "k", "pt", kNone, "d", kNone, "1.00", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Just the final orderPrice is empty. It is the argument this edition has beyond
             // getRSASign4Kostrel, so the row proves that it is required.
             return summary(
                 p.getNewRSASign4Kostrel("o", "1.00", "g", kNone, kNone, "k", "pt", kNone, "d", kNone, "", m));
         },
         {{"payInfo", "signed"}},
         "data:{\"payInfo\":\"signed\"}",
         "none"},
        {"getRSASign4Kostrel",
         "getRSASign",
         "网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Has the same absent texts as the edition above, but no order price after
             // goodsAmount.
             return summary(p.getRSASign4Kostrel("o", "1.00", "g", kNone, kNone, "k", "pt", kNone, "d", kNone, m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Shows that goodsName is required here, unlike in the online payment calls, which
             // accept it absent.
             return summary(p.getRSASign4Kostrel("o", "1.00", kNone, kNone, kNone, "k", "pt", kNone, "d", kNone, m));
         },
         {{"payInfo", "signed"}},
         "data:{\"payInfo\":\"signed\"}",
         "none"},
        {"getAliPaySync4Kostrel",
         "getAliPaySync",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAliPaySync4Kostrel(e)); },
         {},
         {{"x", 1}},
         "code:0",
         "code:1",
         true,
         false},
        {"getNewOrderFromBoss4Kostrel", "getOrderFromBoss", "获取订单网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // The texts after the description are payType "9", the online part "1.00" and the
             // balance part "2.00". The price "3.00" is their sum, but the operation does not
             // compare them.
             return summary(p.getNewOrderFromBoss4Kostrel("g", "1", "n", "3.00", "d", "9", "1.00", "2.00", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // An empty payType is refused, although goods, count and both price parts are good.
             return summary(p.getNewOrderFromBoss4Kostrel("g", "1", "n", "3.00", "d", "", "1.00", "2.00", m));
         },
         order, "order:A17", "none"},
        {"getOrderFromBoss4Kostrel", "getOrderFromBoss", "获取订单网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             return summary(p.getOrderFromBoss4Kostrel("g", "1", "n", "3.00", "d", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Breaks the count, so a good goodsID alone is not enough to place an order.
             return summary(p.getOrderFromBoss4Kostrel("g", "", "n", "3.00", "d", m));
         },
         order, "order:A17", "none"},
        {"getOrderFromBoss",
         "getOrderFromBoss",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getOrderFromBoss("g", "1", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getOrderFromBoss(kNone, "1", e)); },
         {{"order", order}},
         "order:A17",
         "none"},
        {"getOrderFromBoss4Belvaran2",
         "getOrderFromBoss",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // Both accountNo and priceID are absent and the order must still be made; goodsID and
             // count suffice.
             return summary(p.getOrderFromBoss4Belvaran2("g", kNone, "1", kNone, e));
         },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // With the count absent too, nothing may be sent, even though this operation has no
             // explicit check for it at its start.
             return summary(p.getOrderFromBoss4Belvaran2("g", kNone, kNone, kNone, e));
         },
         {{"order", order}},
         "order:A17",
         "none"},
        {"payByBalance4Kostrel",
         "payByBalance",
         "网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.payByBalance4Kostrel("o", "1.00", m)); },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) { return summary(p.payByBalance4Kostrel("o", "", m)); },
         {{"x", 1}},
         "code:0",
         "code:-1",
         true,
         false},
        {"payByBalance",
         "payByBalance",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.payByBalance("pw", "o", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.payByBalance("", "o", e)); },
         {{"back", {{"result", "0"}}}},
         "code:0",
         "code:-1"},
        {"payByBalance4Belvaran2",
         "payByBalance",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.payByBalance4Belvaran2("pw", "o", "b", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // The password and order are good; the missing balanceDetail alone must keep the
             // payment from being sent.
             return summary(p.payByBalance4Belvaran2("pw", "o", kNone, e));
         },
         {{"back", {{"result", "0"}}}},
         "code:0",
         "code:-1"},
        {"payNewByOnline4Kostrel",
         "payByOnline",
         "获取银行列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Absent here are orderDes, userCode, goodsName and goodsAmount; the final "1.00" is
             // the order price.
             return summary(
                 p.payNewByOnline4Kostrel("o", kNone, "1.00", "k", "pt", kNone, "d", kNone, kNone, "1.00", m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Differs from the good call in the order price alone, which the older edition does
             // not have.
             return summary(
                 p.payNewByOnline4Kostrel("o", kNone, "1.00", "k", "pt", kNone, "d", kNone, kNone, kNone, m));
         },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"payByOnline4Kostrel",
         "payByOnline",
         "获取银行列表网络超时，请稍后重试",
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             // Passes nothing but the order and the total price. The newer edition would refuse
             // this call, as it also needs encryptKey, passThrough, orderDate and orderPrice.
             return summary(p.payByOnline4Kostrel("o", kNone, "1.00", kNone, kNone, kNone, kNone, kNone, kNone, m));
         },
         [](ZVPayUtil& p, ZVError* m, core::ErrorPtr*) {
             return summary(p.payByOnline4Kostrel("", kNone, "1.00", kNone, kNone, kNone, kNone, kNone, kNone, m));
         },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"payByOnline",
         "payByOnline",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.payByOnline("o", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.payByOnline("", e)); },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"payByMixed4Kostrel",
         "payByMixed",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // The prices are total, online, balance: "3.00", "1.00", "2.00". This order differs
             // from payByMixed below, which takes the balance part before the online part.
             return summary(
                 p.payByMixed4Kostrel("o", kNone, "3.00", "1.00", "2.00", "k", "pt", kNone, "d", kNone, kNone, e));
         },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // The ninth argument, orderDate, is absent. It is required here, while goodsName,
             // goodsAmount, userCode and orderDes may be missing.
             return summary(
                 p.payByMixed4Kostrel("o", kNone, "3.00", "1.00", "2.00", "k", "pt", kNone, kNone, kNone, kNone, e));
         },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"payByMixed",
         "payByMixed",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // Here "2.00" is the balance part and "1.00" the online part. All are plain texts, so
             // the compiler does not notice when the two are swapped.
             return summary(p.payByMixed("pw", "o", "3.00", "2.00", "1.00", e));
         },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             return summary(p.payByMixed(kNone, "o", "3.00", "2.00", "1.00", e));
         },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"payByMixed4Belvaran2",
         "payByMixed",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             return summary(p.payByMixed4Belvaran2("pw", "o", "3.00", "b", "1.00", e));
         },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) {
             // An empty balanceDetail is refused just as an absent one is in the balance payment
             // row.
             return summary(p.payByMixed4Belvaran2("pw", "o", "3.00", "", "1.00", e));
         },
         {{"passThrough", "pt"}},
         "data:{\"passThrough\":\"pt\"}",
         "none"},
        {"cancellationOfOrder",
         "cancellationOfOrder",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.cancellationOfOrder("o", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.cancellationOfOrder("", e)); },
         {{"x", 1}},
         "code:0",
         "code:1",
         true,
         false},
        {"getAccountGas",
         "getAccountGas",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountGas(kNone, "q", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountGas("G1", "", e)); },
         {{"accountGas", Json::array({{{"gasID", "G1"}}})}},
         "list:1",
         "none"},
        {"getAccountWater",
         "getAccountWater",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountWater(kNone, "q", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.getAccountWater("W1", kNone, e)); },
         {{"accountWater", Json::array({{{"waterID", "W1"}}})}},
         "list:1",
         "none"},
        {"rechargeCard4Belvaran2",
         "rechargeCard",
         nullptr,
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.rechargeCard4Belvaran2("pw", "c", e)); },
         [](ZVPayUtil& p, ZVError*, core::ErrorPtr* e) { return summary(p.rechargeCard4Belvaran2("pw", "", e)); },
         {{"x", 1}},
         "code:0",
         "code:1",
         true,
         false},
    };
}

// What one call gave: its result and what it left in each slot.
struct Outcome {
    // The text made by summary(), ready to compare with the row's good or fail text.
    std::string result;
    std::optional<std::string> message;  // the message slot's text
    // True also when the operation removed the text: a refusal without errorMessage leaves the
    // slot with no text, which differs from the "untouched" it started with.
    bool messageWritten;
    bool errorHandedBack;
};

// Calls an operation with fresh slots, so nothing carries over from an earlier call.
Outcome run(const Call& call, ZVPayUtil& pay) {
    ZVError message;
    // The marker makes "left alone" visible. With an empty slot at the start, an operation that
    // wrote no text could not be told from one that never touched the slot.
    message.setErrorMessage("untouched");
    core::ErrorPtr error;
    Outcome o;
    o.result = call(pay, &message, &error);
    o.message = message.errorMessage();
    o.messageWritten = message.errorMessage() != std::optional<std::string>("untouched");
    o.errorHandedBack = error != nullptr;
    return o;
}

// Runs the full product of operations and reply shapes. The two traces name the row and the shape,
// since the failing line is the same for all of them.
TEST_F(PayTest, EveryOperationReadsEveryReplyShapeAsItsFrameSays) {
    for (const Op& op : operations()) {
        SCOPED_TRACE(op.label);
        // Declared inside the loop's body because the expectations depend on the current row: the
        // same refused reply is a failure for most operations and a success for getOrder.
        struct Shape {
            const char* label;
            Answer answer;
            bool good;
            std::optional<std::string> message;  // what a message slot holds afterwards
        };
        // A refusal is the one shape that may change the message slot, to "E1" or to no text.
        // Empty data, a list, text that is not JSON and a SOAP fault all leave it alone, so the
        // user gets no text for them.
        const Shape shapes[] = {
            {"good", reply({{"status", "0"}, {"errorMessage", ""}, {"data", op.goodData}}), true, "untouched"},
            {"numeric status", reply({{"status", 0}, {"data", op.goodData}}), true, "untouched"},
            {"refused", reply({{"status", "1"}, {"errorMessage", "E1"}, {"data", op.goodData}}), !op.statusMatters,
             op.statusMatters ? std::optional<std::string>("E1") : "untouched"},
            {"refused without text", reply({{"status", "1"}, {"data", op.goodData}}), !op.statusMatters,
             op.statusMatters ? std::nullopt : std::optional<std::string>("untouched")},
            {"empty data", reply({{"status", "0"}, {"data", Json::object()}}), !op.dataMatters, "untouched"},
            {"null data", reply({{"status", "0"}, {"data", nullptr}}), !op.dataMatters, "untouched"},
            {"empty reply", reply(Json::object()), false, "untouched"},
            {"list reply", reply(Json::array({1, 2})), false, "untouched"},
            {"not json", Answer::rawReturn("<html>"), false, "untouched"},
            {"soap fault", Answer::soapFault(), false, "untouched"},
        };
        for (const Shape& s : shapes) {
            SCOPED_TRACE(s.label);
            // Set just before the call and under the request name, not the label, because that is
            // the name the operation asks the portal for.
            portal.answerOnce(op.method, s.answer);
            Outcome o = run(op.call, *pay);
            // An operation that hands "data" back as it came gives what came.
            std::string expected = s.good ? op.good : op.fail;
            std::string label = s.label;
            // The label takes part in the rule: a good shape with "data" in its label expects
            // "data:{}" or "data:null" in place of the row's text. With the present rows this
            // applies to getOrder alone, so renaming those two shapes would break its check.
            if (s.good && op.good.rfind("data:", 0) == 0 && label.find("data") != std::string::npos)
                expected = label == "null data" ? "data:null" : "data:{}";
            EXPECT_EQ(o.result, expected);
            // Holds even for the SOAP fault and the HTML reply: the handed-back slot is for
            // transport failures, and here the portal did answer.
            EXPECT_FALSE(o.errorHandedBack);
            if (op.timeoutText && op.statusMatters) EXPECT_EQ(o.message, s.message);
            else EXPECT_FALSE(o.messageWritten);
        }
    }
}

// With no portal to reach, each operation must give its failure value and report through exactly
// one slot, the one its row names. Flags such as statusMatters play no part, as there is no reply
// to read.
TEST_F(PayTest, ATransportFailureGivesTheTimeOutTextOrHandsTheErrorBack) {
    portalGone();
    for (const Op& op : operations()) {
        SCOPED_TRACE(op.label);
        Outcome o = run(op.call, *pay);
        EXPECT_EQ(o.result, op.fail);
        if (op.timeoutText) {
            EXPECT_EQ(o.message, std::optional<std::string>(op.timeoutText));
            EXPECT_FALSE(o.errorHandedBack);
        } else {
            EXPECT_TRUE(o.errorHandedBack);
            EXPECT_FALSE(o.messageWritten);
        }
    }
}

// A caller gets the failure value with both slots untouched, which is how a refused argument
// differs from a transport failure.
TEST_F(PayTest, ABadArgumentSendsNothingAndWritesNothing) {
    for (const Op& op : operations()) {
        // Operations without arguments have no bad call, and calling an empty std::function would
        // throw.
        if (!op.callWithBadArgument) continue;
        SCOPED_TRACE(op.label);
        // Rows share request names, so without this a request sent for one row would also count
        // against the later rows of the same name.
        portal.clearRecord();
        Outcome o = run(op.callWithBadArgument, *pay);
        EXPECT_EQ(o.result, op.fail);
        EXPECT_FALSE(o.messageWritten);
        EXPECT_FALSE(o.errorHandedBack);
        // The result alone would not prove this: a request that was sent and then failed gives the
        // same value.
        EXPECT_TRUE(portal.requestsFor(op.method).empty());
    }
}

}  // namespace
}  // namespace paytest
