// The family-group facade against the fake portal's group service: what each
// operation sends, what it refuses to send, and how each reply is read.
#include "xmpp/ZVXmppUtil.h"

#include <gtest/gtest.h>

#include "xmpp/testing/XmppTestFixture.h"

using core::Json;
using zvtest::Answer;

namespace {

// Drives the real singleton against the fixture's portal. The singleton outlives each test, so
// what separates tests is the fixture's reset of preferences, portal and client.
class GroupTest : public zvtest::XmppTestFixture {
protected:
    ZVXmppUtil& groups() { return ZVXmppUtil::sharedSingleton(); }
    // Gives a null JSON value when the method wasn't called or had no parameters; looking up a key
    // in it then yields null and the comparison fails, with no crash.
    Json lastParams(const std::string& method) {
        auto r = portal.lastRequest(method);
        return r && r->parameters() ? *r->parameters() : Json();
    }
    size_t sentCount(const std::string& method) { return portal.requestsFor(method).size(); }
};

// Each row runs one operation and names the portal method it must reach. The lambdas ignore the
// results because only the request matters here.
TEST_F(GroupTest, ParametersSent) {
    // Latitude first, then longitude. Both have four decimals, so the padding to six in
    // "31.230400" and "121.473700" shows in the expected parameters.
    const ZVLocationCoordinate2D here{31.2304, 121.4737};
    struct Row {
        const char* method;
        std::function<void()> call;
        Json params;
    } rows[] = {
        {"getGroupInfoList", [&] { groups().getXmppGroupInfoList(std::string("alice")); }, {{"userName", "alice"}}},
        {"addGroupInfo",
         [&] {
             // The absent password must still appear in the request as empty text, and the number
             // 1 must arrive as the text "1".
             groups().createXmppGroup(std::string("alice"), std::string("Home"), std::string("d"), 1, std::nullopt);
         },
         {{"userName", "alice"}, {"groupName", "Home"}, {"description", "d"}, {"flg", "1"}, {"joinPassword", ""}}},
        {"deleteGroup",
         [&] { groups().deleteXmppGroup(std::string("alice"), std::string("g1")); },
         {{"userName", "alice"}, {"groupID", "g1"}}},
        {"getGroupInfoByGroupID", [&] { groups().getXmppGroupInfo(std::string("g1")); }, {{"groupID", "g1"}}},
        {"getFriendsByGroupID", [&] { groups().getXmppFriendsInfo(std::string("g1")); }, {{"groupID", "g1"}}},
        {"addGroupRelationship",
         [&] { groups().joinXmppGroup(std::string("alice"), std::string("g1"), std::string("908172")); },
         {{"userName", "alice"}, {"groupID", "g1"}, {"joinPassword", "908172"}}},
        {"deleteGroupRelationship",
         [&] { groups().exitXmppGroup(std::string("alice"), std::string("g1")); },
         {{"userName", "alice"}, {"groupID", "g1"}}},
        {"addGroup4Tavrin",
         [&] {
             // The name and error slots live inside the lambda, which is enough because the call
             // is synchronous and finished with them on return.
             std::string box;
             core::ErrorPtr e;
             groups().addGroup4Tavrin(std::string("alice"), std::string("tok-1"), &box, &e);
         },
         {{"userName", "alice"}, {"token", "tok-1"}}},
        {"updateLocationInfo",
         [&] { groups().uploadLocationCoordinate(here); },
         {{"locationY", "31.230400"}, {"locationX", "121.473700"}}},
        {"updatePlayingProgramInfo",
         [&] {
             groups().uploadPlayingProgramID(std::string("p1"), std::string("News"), std::nullopt, std::string("1"));
         },
         {{"programID", "p1"}, {"programName", "News"}, {"programImageUrl", ""}, {"playingFlg", "1"}}},
        {"getPersonNearByInfos",
         [&] { groups().getPersonNearbyLocationCoordinate(here, 2500, 20); },
         {{"locationY", "31.230400"}, {"locationX", "121.473700"}, {"distance", "2.500000"}, {"count", "20"}}},
        {"getNearByProgramInfos",
         [&] { groups().getProgramNearbyLocationCoordinate(here, 800, 5); },
         {{"distance", "0.800000"}, {"count", "5"}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.method);
        r.call();
        // Exactly one request per operation. This is an ASSERT because the parameters of a request
        // that wasn't sent can't be compared.
        ASSERT_EQ(sentCount(r.method), 1u);
        Json sent = lastParams(r.method);
        // Only the keys listed in the row are compared, so an extra parameter wouldn't fail the
        // test. That lets the last row leave out the coordinates, which the person row already
        // covers.
        for (auto& [k, v] : r.params.items()) EXPECT_EQ(sent[k], v) << k;
        EXPECT_EQ(portal.lastRequest(r.method)->binding, "sns");
    }
    // The combined upload: playing → "0"; a failed location upload sends no programme.
    portal.clearRecord();
    // No answer has been set for this method, so the portal's default one must count as accepted
    // for the second upload to happen.
    EXPECT_TRUE(groups().uploadLocationCordinate(here, std::string("p1"), std::string("n"), std::string("u"), true));
    EXPECT_EQ(lastParams("updatePlayingProgramInfo")["playingFlg"], "0");
    portal.clearRecord();
    // The refused location shows the order of the two uploads: the result is false and the
    // programme method has no request since the record was cleared.
    portal.answer("updateLocationInfo", Answer::status("1", "no"));
    EXPECT_FALSE(groups().uploadLocationCordinate(here, std::string("p1"), std::string("n"), std::string("u"), false));
    EXPECT_EQ(sentCount("updatePlayingProgramInfo"), 0u);
}

// Covers absent and empty texts in different argument positions. The results alone wouldn't prove
// much, since a failed request gives the same empty outcomes; the request count at the end is what
// shows that nothing was sent.
TEST_F(GroupTest, UnusableArgumentsSendNothing) {
    const std::optional<std::string> none, empty = std::string("");
    EXPECT_FALSE(groups().getXmppGroupInfoList(none));
    EXPECT_FALSE(groups().getXmppGroupInfoList(empty));
    // Create has no optional result, so its refusal shows as an empty object without "ret".
    EXPECT_TRUE(groups().createXmppGroup(std::string("a"), empty, std::string("d"), 1, none).empty());
    EXPECT_FALSE(groups().deleteXmppGroup(std::string("a"), none));
    EXPECT_FALSE(groups().getXmppGroupInfo(empty));
    EXPECT_FALSE(groups().getXmppFriendsInfo(none));
    EXPECT_FALSE(groups().joinXmppGroup(empty, std::string("g"), none));
    EXPECT_FALSE(groups().exitXmppGroup(std::string("a"), empty));
    std::string box = "kept";
    core::ErrorPtr error;
    // Of the operations here this is the one that explains its refusal, so the code, domain and
    // message are checked as well.
    EXPECT_FALSE(groups().addGroup4Tavrin(std::string("a"), empty, &box, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, -1);
    EXPECT_EQ(error->domain, zvxmpp::kPartnerErrorDomain);
    EXPECT_EQ(error->localizedDescription, "传入参数不完整");
    // Counts requests to any method, so a stray call from one of the refusals above would show up
    // here.
    EXPECT_EQ(portal.requestCount(), 0u);
}

// Sets one portal answer after another and calls the public operation, so the request path and the
// mapping are tested together.
TEST_F(GroupTest, ReplyMappings) {
    // Group list.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserCurrent, std::string("current-user"));
    portal.answer("getGroupInfoList", Answer::ok(Json{{"other", 1}}));
    // A successful reply without "groupInfo" gives nothing, while the empty array in the next
    // answer gives a list of size 0. Callers rely on that difference.
    EXPECT_FALSE(groups().getXmppGroupInfoList(std::string("alice")));
    portal.answer("getGroupInfoList", Answer::ok(Json{{"groupInfo", Json::array()}}));
    EXPECT_EQ(groups().getXmppGroupInfoList(std::string("alice"))->size(), 0u);
    portal.answer(
        "getGroupInfoList",
        Answer::ok(Json{
            {"groupInfo",
             Json::array(
                 {Json::object(), "x",
                  Json{{"groupID", "g1"}, {"groupName", "Home"}, {"verification", "908172"}, {"userRole", "1"}}})}}));
    auto list = groups().getXmppGroupInfoList(std::string("alice"));
    // Three items went in and one comes out: the empty dictionary and the text "x" are skipped,
    // and the entry after them survives.
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->groupInfo->groupID, "g1");
    EXPECT_EQ((*list)[0]->groupInfo->joinPassword, "908172");
    EXPECT_EQ((*list)[0]->groupRole, "1");
    // The stored user differs on purpose from the "alice" passed to the call, which shows that the
    // label comes from the preferences and not from the argument.
    EXPECT_EQ((*list)[0]->userInfo->userName, "current-user");

    // Create: the status as it came; the ID only with "0"; created without an ID still says so.
    struct Create {
        // The numeric status 0 row is the telling one: "ret" stays a number and the group ID is
        // left out although the reply has it. Text that isn't JSON gives an empty object, as
        // refused arguments do.
        Answer answer;
        Json result;
    } creates[] = {
        {Answer::status("1", "no"), Json{{"ret", "1"}}},
        {Answer::ok(Json{{"groupID", "g9"}}), Json{{"ret", "0"}, {"groupID", "g9"}}},
        {Answer::ok(Json::object()), Json{{"ret", "0"}}},
        {Answer::status(0, "", Json{{"groupID", "g9"}}), Json{{"ret", 0}}},
        {Answer::rawReturn("not json"), Json::object()},
    };
    for (const auto& c : creates) {
        portal.answer("addGroupInfo", c.answer);
        // The description is empty but present, so the request is sent; an absent one would end
        // the call before the answer was read.
        EXPECT_EQ(groups().createXmppGroup(std::string("a"), std::string("n"), std::string(""), 1, std::nullopt),
                  c.result);
    }

    // Delete, join, exit: only the text "0".
    struct Status {
        // The same answers go to three operations, because they share one mapping. Numeric 0 must
        // fail here, although the uploads further down accept it, and "[]" is valid JSON but no
        // dictionary.
        Answer answer;
        bool ok;
    } statuses[] = {
        {Answer::ok(), true},
        {Answer::status(0, ""), false},
        {Answer::status("1", "no"), false},
        {Answer::rawReturn("[]"), false},
    };
    for (const auto& s : statuses) {
        portal.answer("deleteGroup", s.answer);
        portal.answer("addGroupRelationship", s.answer);
        portal.answer("deleteGroupRelationship", s.answer);
        // Each call has its own portal method, so the answer has to be set for the three of them
        // before these checks.
        EXPECT_EQ(groups().deleteXmppGroup(std::string("a"), std::string("g")), s.ok);
        EXPECT_EQ(groups().joinXmppGroup(std::string("a"), std::string("g"), std::nullopt), s.ok);
        EXPECT_EQ(groups().exitXmppGroup(std::string("a"), std::string("g")), s.ok);
    }

    // Detail: flg from text and number.
    for (Json flg : {Json("7"), Json(7)}) {
        // The loop sends "7" and then 7; both must end up as the integer 7 in the group, so the
        // service may use either type.
        portal.answer("getGroupInfoByGroupID", Answer::ok(Json{{"groupID", "g1"},
                                                               {"groupName", "H"},
                                                               {"groupDescription", "D"},
                                                               {"flg", flg},
                                                               {"createTime", "20260101"}}));
        auto g = groups().getXmppGroupInfo(std::string("g1"));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->flg, 7);
        EXPECT_EQ(g->createTime, "20260101");
    }

    // Members: data must be a non-empty dictionary; reply order kept.
    portal.answer("getFriendsByGroupID", Answer::reply(Json{{"status", "0"}, {"data", nullptr}}));
    // The status is "0" but data is null, so success alone isn't enough to get a list.
    EXPECT_FALSE(groups().getXmppFriendsInfo(std::string("g1")));
    portal.answer("getFriendsByGroupID",
                  Answer::ok(Json{{"friendsList", Json::array({Json{{"userName", "b"}, {"imageUrl", "u1"}},
                                                               Json{{"userName", "a"}}})}}));
    auto friends = groups().getXmppFriendsInfo(std::string("g1"));
    // The second member has no picture and is still listed. "b" standing before "a" shows that the
    // list isn't sorted.
    ASSERT_EQ(friends->size(), 2u);
    EXPECT_EQ((*friends)[0]->userName, "b");
    EXPECT_EQ((*friends)[0]->imageUrl, "u1");

    // Uploads: 0 and "0" accepted, a missing status is not.
    struct Upload {
        // Unlike the group operations, number and text are equal here. The reply with data but no
        // status guards against a missing value being read as 0.
        Answer answer;
        bool ok;
    } uploads[] = {
        {Answer::status(0, ""), true},
        {Answer::status("0", ""), true},
        {Answer::reply(Json{{"data", Json::object()}}), false},
        {Answer::status("1", ""), false},
    };
    for (const auto& u : uploads) {
        portal.answer("updateLocationInfo", u.answer);
        EXPECT_EQ(groups().uploadLocationCoordinate({1, 2}), u.ok);
    }

    // Nearby lists.
    portal.answer(
        "getPersonNearByInfos",
        Answer::ok(Json{
            {"personList",
             Json::array(
                 {Json{{"userName", "p"}, {"locationY", "31.5"}, {"locationX", 121.25}, {"programImageUrl", "i"}}})}}));
    auto persons = groups().getPersonNearbyLocationCoordinate({0, 0}, 1000, 1);
    ASSERT_EQ(persons->size(), 1u);
    // Latitude arrived as text and longitude as a number, so this covers both conversions and also
    // that Y and X aren't swapped.
    EXPECT_DOUBLE_EQ((*persons)[0]->coordinate.latitude, 31.5);
    EXPECT_DOUBLE_EQ((*persons)[0]->coordinate.longitude, 121.25);
    // Only "programImageUrl" was in the item, so this proves that the picture comes from the
    // programme key and not from "imageUrl".
    EXPECT_EQ((*persons)[0]->imageUrl, "i");
    portal.answer("getNearByProgramInfos",
                  Answer::ok(Json{{"programList", Json::array({Json{{"programID", "x"}, {"playingCount", "12"}}})}}));
    auto programs = groups().getProgramNearbyLocationCoordinate({0, 0}, 1000, 1);
    ASSERT_EQ(programs->size(), 1u);
    // The count came as the text "12" and must be converted to a number.
    EXPECT_EQ((*programs)[0]->count, 12);
}

// Checks the partner join's three outputs together: the result, the name slot and the error slot.
// It then stops the portal to see how transport failures come back.
TEST_F(GroupTest, PartnerJoinAndTransportErrors) {
    struct Row {
        Answer answer;
        bool ok;
        long code;  // 0: no error
        // The box starts as "kept", so that value in a row means the call didn't touch it. This
        // holds for the failures and also for a success whose data has no name. Status "7" and the
        // empty dictionary fail without an error, while a non-empty reply without status gives -1.
        std::string text, box;
    } rows[] = {
        {Answer::ok(Json{{"userName", "Living room"}}), true, 0, "", "Living room"},
        {Answer::ok(Json::object()), true, 0, "", "kept"},
        {Answer::status("1", ""), false, 1, "添加失败，请重试", "kept"},
        {Answer::status("2", ""), false, 2, "该用户已被加入黑名单", "kept"},
        {Answer::status("7", ""), false, 0, "", "kept"},
        {Answer::reply(Json{{"data", Json::object()}}), false, -1, "添加失败，请重试", "kept"},
        {Answer::rawReturn("{}"), false, 0, "", "kept"},
    };
    for (const auto& r : rows) {
        portal.answer("addGroup4Tavrin", r.answer);
        std::string box = "kept";
        // A new slot for each row; otherwise an error left by one row would hide that the next one
        // sets none.
        core::ErrorPtr error;
        EXPECT_EQ(groups().addGroup4Tavrin(std::string("a"), std::string("secret-token-9"), &box, &error), r.ok);
        EXPECT_EQ(box, r.box);
        // An absent error is read as 0, which can't be confused with a real one because the
        // mapping uses -1, 1 and 2.
        EXPECT_EQ(error ? error->code : 0, r.code);
        if (error) {
            EXPECT_EQ(error->localizedDescription, r.text);
        }
    }
    // A transport failure reaches the error slot; the outcome is empty.
    portal.stop();
    core::ErrorPtr error;
    EXPECT_FALSE(groups().getXmppGroupInfoList(std::string("a"), &error));
    EXPECT_TRUE(error);
    // Cleared so that the check after the create call can't be met by the error from the list
    // call.
    error.reset();
    // A failed create returns an empty object, the same as refused arguments do; here the filled
    // error slot tells the two apart.
    EXPECT_TRUE(
        groups()
            .createXmppGroup(std::string("a"), std::string("n"), std::string(""), 1, std::string("908172"), &error)
            .empty());
    EXPECT_TRUE(error);
    // No join password or token went into a log line.
    for (const auto& l : logLines) {
        // The log holds lines from the successful, refused and failed calls of this test, so both
        // secrets are looked for after each of these paths, including the failed create that
        // carried the password.
        EXPECT_EQ(l.find("908172"), std::string::npos) << l;
        EXPECT_EQ(l.find("secret-token-9"), std::string::npos) << l;
    }
}

}  // namespace
