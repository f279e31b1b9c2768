/*
 * Checks the service converter on literal JSON and the two portal calls against scripted answers.
 * The portal tests queue one answer per case, make the call, compare the result and read the
 * request body back with sent(). Each ends with portalGone(), which has to come last because the
 * cases before it need a portal that answers.
 */
#include "pay/ZVBusinessUtil.h"

#include "pay/testing/PayTestFixture.h"

namespace paytest {
namespace {

using core::Json;

TEST(ZVBusinessConverter, ServiceRecords) {
    struct Case {
        const char* label;
        Json element;
        bool kept;
        int64_t sort;
        // Unset and empty are different expectations: an absent address stays unset, while a null
        // one becomes "".
        std::optional<std::string> url;
    };
    const Case cases[] = {
        {"full", {{"serviceID", "S1"}, {"serviceURL", "http://s"}, {"serviceSort", 4}}, true, 4, "http://s"},
        {"null sort dropped", {{"serviceID", "S1"}, {"serviceSort", nullptr}}, false, 0, std::nullopt},
        {"absent sort is 0", {{"serviceID", "S1"}}, true, 0, std::nullopt},
        {"leading digits", {{"serviceID", "S1"}, {"serviceSort", "12abc"}}, true, 12, std::nullopt},
        {"truncated", {{"serviceID", "S1"}, {"serviceSort", 3.9}}, true, 3, std::nullopt},
        {"null address is empty", {{"serviceID", "S1"}, {"serviceURL", nullptr}}, true, 0, ""},
        {"text element dropped", Json("S1"), false, 0, std::nullopt},
        {"list element dropped", Json::array({1}), false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto item = ZVBusinessUtil::toBusinessInfo(c.element);
        ASSERT_EQ(item != nullptr, c.kept);
        // A dropped record is a null pointer, so there is nothing further to compare.
        if (!item) continue;
        EXPECT_EQ(item->serviceSort, c.sort);
        EXPECT_EQ(item->serviceURL, c.url);
    }
    // Without id, name and address the record counts as the add square, even though it carries a
    // picture, a status and a description. The number 2 in "status" reads as the text "2".
    auto item = ZVBusinessUtil::toBusinessInfo({{"serviceImageURL", "i"}, {"status", 2}, {"serviceDes", "d"}});
    EXPECT_EQ(item->serviceImageUrl, "i");
    EXPECT_EQ(item->status, "2");
    EXPECT_TRUE(item->isAddSquare());
}

TEST_F(PayTest, ServiceListIgnoresStatusAndNeedsServices) {
    struct Case {
        const char* label;
        Answer answer;
        std::optional<size_t> count;
    };
    // Two of the four elements survive: the bare text is no object and S2 has a null display
    // order, which leaves S1 and S3 and the count of 2.
    const Json two = Json::array(
        {{{"serviceID", "S1"}}, "text", {{"serviceID", "S2"}, {"serviceSort", nullptr}}, {{"serviceID", "S3"}}});
    // The count separates no list (nullopt) from an empty one (0). Only the text in place of
    // "data" gives 0, because the exception thrown there ends in the guard's fallback.
    const Case cases[] = {
        {"services", reply({{"status", "0"}, {"data", {{"services", two}}}}), 2},
        {"status ignored", reply({{"status", "1"}, {"data", {{"services", two}}}}), 2},
        {"no services", reply({{"status", "0"}, {"data", {{"x", 1}}}}), std::nullopt},
        {"empty services", reply({{"status", "0"}, {"data", {{"services", Json::array()}}}}), std::nullopt},
        {"data no object", reply({{"status", "0"}, {"data", "x"}}), 0},
        {"list reply", reply(Json::array()), std::nullopt},
        {"soap fault", Answer::soapFault(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        portal.answerOnce("getServicesList", c.answer);
        core::ErrorPtr error;
        auto list = ZVBusinessUtil::sharedSingleton()->getServicesInfoList(&error);
        EXPECT_EQ(list ? std::optional<size_t>(list->size()) : std::nullopt, c.count);
        // Even the SOAP fault leaves the error unset; in this test only the unreachable portal at
        // the end sets it.
        EXPECT_EQ(error, nullptr);
    }
    // The list request carries no parameters, so its body is an empty object.
    EXPECT_EQ(sent("getServicesList"), Json::object());
    portalGone();
    core::ErrorPtr error;
    EXPECT_FALSE(ZVBusinessUtil::sharedSingleton()->getServicesInfoList(&error).has_value());
    EXPECT_NE(error, nullptr);
}

TEST_F(PayTest, AddingAServiceReadsTheReply) {
    struct Case {
        const char* label;
        Text id;
        Text status;
        Json body;
        Answer answer;
        int64_t code;
    };
    // Without an id the status is held back too, so the body holds one empty object, and the
    // result still follows the reply. A reply status of 0 counts as accepted whether it is a
    // number or text.
    const Case cases[] = {
        {"add", "S1", "1", {{"services", Json::array({{{"serviceID", "S1"}, {"status", "1"}}})}}, Answer::ok(), 0},
        {"numeric status",
         "S1",
         "0",
         {{"services", Json::array({{{"serviceID", "S1"}, {"status", "0"}}})}},
         reply({{"status", 0}}),
         0},
        {"refused",
         "S1",
         "1",
         {{"services", Json::array({{{"serviceID", "S1"}, {"status", "1"}}})}},
         Answer::status("1", "no"),
         1},
        {"no status", "S1", std::nullopt, {{"services", Json::array({{{"serviceID", "S1"}}})}}, Answer::ok(), 0},
        {"no id", std::nullopt, "1", {{"services", Json::array({Json::object()})}}, Answer::ok(), 0},
        {"fault",
         "S1",
         "1",
         {{"services", Json::array({{{"serviceID", "S1"}, {"status", "1"}}})}},
         Answer::soapFault(),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        portal.answerOnce("addServiceInfo", c.answer);
        EXPECT_EQ(ZVBusinessUtil::sharedSingleton()->addServiceInfo(c.id, c.status), c.code);
        // The whole body is compared as text, so an extra or missing member fails the case even
        // when the returned code is right.
        EXPECT_EQ(sent("addServiceInfo").dump(), c.body.dump());
    }
    portalGone();
    // An unreachable portal gives the same 1 as a refusal, with no error handed back.
    EXPECT_EQ(ZVBusinessUtil::sharedSingleton()->addServiceInfo("S1", "1"), 1);
}

}  // namespace
}  // namespace paytest
