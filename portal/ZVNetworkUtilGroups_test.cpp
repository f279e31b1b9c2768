// Every request-group operation against the fake portal's record: the wire
// name each one sends, and that it passes the caller's parameters unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/Preferences.h"
#include "portal/PortalPreferences.h"
#include "portal/ZVNetworkUtil+Account.h"
#include "portal/ZVNetworkUtil+Advertisement.h"
#include "portal/ZVNetworkUtil+BootAd.h"
#include "portal/ZVNetworkUtil+Business.h"
#include "portal/ZVNetworkUtil+Cloud.h"
#include "portal/ZVNetworkUtil+Live.h"
#include "portal/ZVNetworkUtil+Pay.h"
#include "portal/ZVNetworkUtil+Recommend.h"
#include "portal/ZVNetworkUtil+Search.h"
#include "portal/ZVNetworkUtil+Vod.h"
#include "portal/ZVNetworkUtil+Xmpp.h"
#include "testing/PortalTestEnvironment.h"

namespace {

using Op = std::function<ZVNetworkResult(const ZVRequestParameters&)>;
// One operation and what the fake portal should record for it. The macros below fill the fields by
// position, so their order matters.
struct Row {
    const char* name;
    Op op;
    const char* wire;
    // Which service the request must arrive at. Rows that leave it out expect the portal; the
    // group-service rows set "sns".
    const char* binding = "portal";
};

// Builds the label and the function pointer from the same two words, so they can't disagree:
// ROW(Pay, getOrder, "getOrder") gives the label "Pay::getOrder" and the pointer
// &ZVNetworkUtil_Pay::getOrder. The wire name is written separately because it often differs, as
// in regist and "register".
#define ROW(Group, op, wire) \
    Row { #Group "::" #op, &ZVNetworkUtil_##Group::op, wire }
// The same for the group service, with the fourth field set, as these requests go out through
// sendXmppRequest to another address and namespace.
#define XMPP(op, wire) \
    Row { "Xmpp::" #op, &ZVNetworkUtil_Xmpp::op, wire, "sns" }

// Written out from the portal's method list, independently of the code's table.
const std::vector<Row>& rows() {
    // Built on the first call and shared by the tests that loop over it. An operation is covered
    // by those loops only if it has a row here. Operations that take no argument can't be rows, as
    // their type doesn't fit Op; they have their own test below. A wire name need not belong to
    // one group: "getAccountBalance" is sent by an Account row and also by a Pay operation without
    // argument.
    static const std::vector<Row> r = {
        ROW(Account, regist, "register"),
        ROW(Account, checkNameExists, "checkNameExists"),
        ROW(Account, login, "login"),
        ROW(Account, changePassword, "changePassword"),
        ROW(Account, userInfo, "userInfo"),
        ROW(Account, regist4Belvaran, "register4Belvaran"),
        ROW(Account, updateAccount, "updateAccount"),
        ROW(Account, userInfo4Belvaran, "userInfo4Belvaran"),
        ROW(Account, recharge4Kostrel, "recharge"),
        ROW(Account, rechargeOnline4Kostrel, "rechargeOnline"),
        ROW(Account, getAccountBalance4Kostrel, "getAccountBalance"),
        ROW(Account, regist4Kostrel, "registered"),
        ROW(Account, modifyPassword, "modifyPassword"),
        ROW(Account, login4Kostrel, "login4K"),
        ROW(Account, getUserInfo, "getUserInfo"),
        ROW(Account, getOffLine, "getOffLine"),
        ROW(Account, getToken, "getToken"),
        ROW(Account, getUserScore, "getUserScore"),
        ROW(Account, getOnLineInfo, "getOnLineInfo"),
        ROW(Account, updateUserInfo, "updateUserInfo"),
        ROW(Account, verificateToken, "verificateToken"),
        ROW(Account, updatePhoneNumber, "updatePhoneNumber"),
        ROW(Account, updateDefaultCustomer, "updateDefaultCustomer"),
        ROW(Account, uploadPhoto, "uploadPhoto"),
        ROW(Account, setPassword, "setPassword"),
        ROW(Account, rechargeCard4Belvaran2, "rechargeCard"),
        ROW(Account, logout, "logout"),
        ROW(Cloud, getVodFavoriteInfoList, "queryVodFavorite"),
        ROW(Cloud, updateVodFavoriteInfoList, "updateVodFavorite"),
        ROW(Cloud, deleteVodFavoriteInfoList, "deleteVodFavorite"),
        ROW(Cloud, getVodHistoryInfoList, "queryHistory"),
        ROW(Cloud, updateVodHistoryInfoList, "updateHistory"),
        ROW(Cloud, deleteVodHistoryInfoList, "deleteHistory"),
        ROW(Cloud, getLiveRemindInfoList, "queryRemind"),
        ROW(Cloud, updateLiveRemindInfoList, "updateRemind"),
        ROW(Cloud, deleteLiveRemindInfoList, "deleteRemind"),
        ROW(Cloud, getLiveCollectInfoList, "queryLiveFavorite"),
        ROW(Cloud, updateLiveCollectInfoList, "updateLiveFavorite"),
        ROW(Cloud, deleteLiveCollectInfoList, "deleteLiveFavorite"),
        ROW(Live, getLiveCategoryList, "getLiveCategoryList"),
        ROW(Live, getChannelInfoList, "getChannelInfoList"),
        ROW(Live, getChannelInfoListCoke, "getChannelInfoListCoke"),
        ROW(Live, getEPGInfoList, "getEPGInfoList"),
        ROW(Live, getCurrentEPGInfo, "getCurrentEPGInfo"),
        ROW(Live, getChannelStatus, "getChannelStatus"),
        ROW(Live, getLiveNetColumnInfoList, "getNetColumnInfoList"),
        ROW(Live, getLiveNetCategoryInfoList, "getNetCategoryInfoList"),
        ROW(Live, getLiveNetChannelInfoList, "getNetChannelInfoList"),
        ROW(Live, searchLiveNetChannelInfo, "searchNetChannel"),
        ROW(Live, getLiveLocation, "getLiveLocation"),
        ROW(Live, getLiveLocationChannel, "getLiveLocationChannel"),
        ROW(Live, getLiveMorvickeLocation, "getLiveMorvickeLocation"),
        ROW(Live, getLiveMorvickeSites, "getLiveMorvickeSites"),
        ROW(Live, searchLiveSite, "searchSites"),
        ROW(Live, searchLiveLocationChannel, "searchLiveLocationChannel"),
        ROW(Live, getCommentList, "getCommentList"),
        ROW(Live, appendComment, "appendComment"),
        ROW(Vod, getColumnInfoList, "getColumnInfoList"),
        ROW(Vod, getVodServicesList, "getVodServicesList"),
        ROW(Vod, getCategoryInfoList, "getCategoryInfoList"),
        ROW(Vod, getProgramStatus, "getProgramStatus"),
        ROW(Vod, getProgramInfoList, "getProgramInfoList"),
        ROW(Vod, getProgramInfo, "getProgramInfo"),
        ROW(Vod, getProgramInfoItem, "getProgramInfoItem"),
        ROW(Vod, getProgramPrizeStatus, "getProgramPrizeStatus"),
        ROW(Vod, setProgramPrizeStatus, "setProgramPrizeStatus"),
        ROW(Vod, getTotalEpisodes, "getTotalEpisodes"),
        ROW(Vod, getRecommendPrograms, "getRecommendPrograms"),
        ROW(Vod, getColumnFilterList, "getColumnFilterList"),
        XMPP(getXmppGroupInfoList, "getGroupInfoList"),
        XMPP(createXmppGroup, "addGroupInfo"),
        XMPP(deleteXmppGroup, "deleteGroup"),
        XMPP(getXmppGroupInfo, "getGroupInfoByGroupID"),
        XMPP(getXmppFriendsInfo, "getFriendsByGroupID"),
        XMPP(jionXmppGroup, "addGroupRelationship"),
        XMPP(exitXmppGroup, "deleteGroupRelationship"),
        XMPP(addGroup4Tavrin, "addGroup4Tavrin"),
        XMPP(updateLocationInfo, "updateLocationInfo"),
        XMPP(updatePlayingProgramInfo, "updatePlayingProgramInfo"),
        XMPP(getPersonNearByInfos, "getPersonNearByInfos"),
        XMPP(getNearByProgramInfos, "getNearByProgramInfos"),
        ROW(Pay, getProduct, "getProducts"),
        ROW(Pay, getOrder, "getOrder"),
        ROW(Pay, getGoodsList, "getGoodsList"),
        ROW(Pay, getOrderList, "getOrderList"),
        ROW(Pay, getRSASign, "getRSASign"),
        ROW(Pay, getOrderFromBoss, "getOrderFromBoss"),
        ROW(Pay, payByBalance, "payByBalance"),
        ROW(Pay, payByOnline, "payByOnline"),
        ROW(Pay, payByMixed, "payByMixed"),
        ROW(Pay, cancellationOfOrder, "cancellationOfOrder"),
        ROW(Pay, getAccountGas, "getAccountGas"),
        ROW(Pay, getAccountWater, "getAccountWater"),
        ROW(Business, addServiceInfo, "addServiceInfo"),
        ROW(Recommend, getWelcomeList, "getWelcomeList"),
        ROW(Recommend, getWelcomeListInfo, "getWelcomeListInfos"),
        ROW(Recommend, getWelcomeListByHot, "getWelcomeListByHot"),
        ROW(Recommend, getRecommendServicesList, "getRecommendServicesList"),
        ROW(Recommend, getWelcomeLiveRecommendList, "getWelcomeLiveRecommendLists"),
        ROW(Recommend, getLiveRecommendList, "getLiveRecommendLists"),
        ROW(Search, getHotSearchInfo, "getHotSearchInfo"),
        ROW(Search, search, "search"),
        ROW(Search, searchLiveChannel, "searchLiveChannel"),
        ROW(Search, searchLiveDetailByChannel, "searchLiveDetailByChannel"),
        ROW(Advertisement, getAdvertisementList, "getAdvertisement"),
        Row{"Pay::sendUserOrder",
            [](const ZVRequestParameters& p) {
                // sendUserOrder returns void, so it is wrapped to fit Op. The empty result stands
                // for the dropped reply, and the first test leaves it out of its reply checks.
                ZVNetworkUtil_Pay::sendUserOrder(p);
                return ZVNetworkResult();
            },
            "sendUserOrder"},
    };
    return r;
}

#undef ROW
#undef XMPP

// Each test gets a fresh environment, so requests recorded by one test are not seen by the next.
// The portal reference is taken from env and must stay declared after it.
class RequestGroupsTest : public ::testing::Test {
protected:
    zvtest::PortalTestEnvironment env;
    zvtest::FakePortal& portal = env.portal();
};

// Checks both directions for each row: the method, service and parameters that arrive, and the
// reply that comes back through the operation.
TEST_F(RequestGroupsTest, EachOperationSendsItsWireNameAndTheParametersUnchanged) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        // The row's name is part of the parameters, so a request left over from the row before
        // would not compare equal. The nested non-ASCII member shows that inner objects and UTF-8
        // text survive the JSON and SOAP wrapping.
        core::Json params = {{"probe", row.name}, {"nested", {{"名", "值"}}}};
        // Must be set before the call, because the operation blocks until it has its reply. The
        // answer names the wire method, which ties the reply checked below to this row.
        portal.answerOnce(row.wire, zvtest::Answer::ok({{"from", row.wire}}));
        ZVNetworkResult result = row.op(params);
        // The operation is synchronous, so the request is already on record here and no waiting is
        // needed.
        auto sent = portal.lastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, row.wire);
        EXPECT_EQ(sent->binding, row.binding);
        EXPECT_EQ(sent->parameters(), params);
        // Compared as std::string, since comparing two const char* would compare addresses and not
        // text.
        if (std::string(row.name) != "Pay::sendUserOrder") {
            // Has to hold before the next line, as json() is nullptr for an empty or failed
            // result. A failed ASSERT ends the whole test, so the rows after it are not run.
            ASSERT_TRUE(result.isDictionary());
            EXPECT_EQ((*result.json())["data"]["from"], row.wire);
        }
    }
}

// A std::nullopt argument must give a request with "method" but no "parameters" member at all,
// which differs from sending an empty object.
TEST_F(RequestGroupsTest, GivenNothingTheParametersMemberIsLeftOut) {
    for (const Row& row : rows()) {
        // This one drops the method as well when given nothing, so the check of the wire name
        // can't apply; it has its own test below.
        if (std::string(row.name) == "Business::addServiceInfo") continue;
        SCOPED_TRACE(row.name);
        // No answer is prepared and the result is ignored: only the request matters here.
        row.op(std::nullopt);
        auto sent = portal.lastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, row.wire);
        EXPECT_FALSE(sent->hasField("parameters"));
    }
}

// These operations take no argument and must send "parameters" as {}, unlike the rows above, which
// leave the member out when given nothing.
TEST_F(RequestGroupsTest, OperationsWithoutArgumentSendEmptyParameters) {
    const std::vector<std::pair<std::function<ZVNetworkResult()>, const char*>> cases = {
        {&ZVNetworkUtil_Pay::getAccountInfo, "getAccountInfo"},
        {&ZVNetworkUtil_Pay::getAccountBalance, "getAccountBalance"},
        {&ZVNetworkUtil_Pay::getAliPaySync, "getAliPaySync"},
        {&ZVNetworkUtil_Business::getServicesList, "getServicesList"},
        {&ZVNetworkUtil_BootAd::getBootAd, "getBootPicture"},
    };
    for (const auto& [op, wire] : cases) {
        SCOPED_TRACE(wire);
        // The call itself is made inside this check, so it has to come before lastRequest.
        EXPECT_TRUE(op().hasJson());
        auto sent = portal.lastRequest();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->method, wire);
        EXPECT_EQ(sent->parameters(), core::Json::object());
    }
}

// Given nothing, addServiceInfo passes an empty object to doRequest instead of building a request
// with its method name.
TEST_F(RequestGroupsTest, AddServiceInfoWithoutDictionarySendsNeitherMethodNorParameters) {
    ZVNetworkUtil_Business::addServiceInfo(std::nullopt);
    auto sent = portal.lastRequest();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->hasField("method"));
    EXPECT_FALSE(sent->hasField("parameters"));
    // The client fields are still added to the empty object, so the request that arrives is not
    // empty.
    EXPECT_TRUE(sent->hasField("serialNumber"));
}

// The order shows in the recorded "user" field: the client fields are read from the preferences
// while the request is built, so sending first would still carry "carol".
TEST_F(RequestGroupsTest, LogoutForgetsTheUserBeforeSending) {
    env.logIn("carol", "tok-c");
    ZVNetworkUtil_Account::logout(core::Json{{"userName", "carol"}});
    // Asks for the logout request by name, so another request sent along the way would not be
    // mistaken for it.
    auto sent = portal.lastRequest("logout");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->field("user"), "");
    // The key itself must be gone, not merely hold an empty text.
    EXPECT_FALSE(core::Preferences::shared().hasKey(portal::prefs::kUserCurrent));
    // The user name given by the caller still goes out, as only the stored login is forgotten and
    // not the parameters.
    EXPECT_EQ(sent->parameters(), (core::Json{{"userName", "carol"}}));
}

// A dropped connection comes back from sendRequest as an error result, which sendUserOrder
// discards, so the caller sees nothing of it.
TEST_F(RequestGroupsTest, SendUserOrderIgnoresAFailingPortal) {
    portal.answerOnce("sendUserOrder", zvtest::Answer::closeConnection());
    ZVNetworkUtil_Pay::sendUserOrder(core::Json{{"orderId", "1"}});
    // Exactly one request: it did reach the portal, and the failure did not make the operation
    // send it again.
    EXPECT_EQ(portal.requestsFor("sendUserOrder").size(), 1u);
}

}  // namespace
