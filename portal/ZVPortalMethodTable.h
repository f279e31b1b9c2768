/*
 * Expands to the declarations and definitions of the request operations, so that a row is the
 * single place where an operation and its wire name are paired. Each list macro takes the name of
 * another macro and applies it to every row as (operation, wire name). The ZV_DECLARE macros fit
 * that shape directly, while the ZV_DEFINE macros also need a group and a send function, so a
 * group's file has to wrap them in a two-argument macro that fixes both. ZVNetworkResult,
 * ZVRequestParameters and core::Json must be declared before the expansion, as nothing is included
 * here.
 */
#pragma once
// The one table of request-group operations and the portal method each sends.
// The wire name is not always the operation's name, so it is written out for
// every row. Rows of REQ take the caller's parameters (or nothing); rows of
// EMPTY take no argument and send empty parameters. The few operations that
// behave differently are written out in their own group's file.

#define ZV_ACCOUNT_REQUESTS(REQ)                        \
    REQ(regist, "register")                             \
    REQ(checkNameExists, "checkNameExists")             \
    REQ(login, "login")                                 \
    REQ(changePassword, "changePassword")               \
    REQ(userInfo, "userInfo")                           \
    REQ(regist4Belvaran, "register4Belvaran")           \
    REQ(updateAccount, "updateAccount")                 \
    REQ(userInfo4Belvaran, "userInfo4Belvaran")         \
    REQ(recharge4Kostrel, "recharge")                   \
    REQ(rechargeOnline4Kostrel, "rechargeOnline")       \
    REQ(getAccountBalance4Kostrel, "getAccountBalance") \
    REQ(regist4Kostrel, "registered")                   \
    REQ(modifyPassword, "modifyPassword")               \
    REQ(login4Kostrel, "login4K")                       \
    REQ(getUserInfo, "getUserInfo")                     \
    REQ(getOffLine, "getOffLine")                       \
    REQ(getToken, "getToken")                           \
    REQ(getUserScore, "getUserScore")                   \
    REQ(getOnLineInfo, "getOnLineInfo")                 \
    REQ(updateUserInfo, "updateUserInfo")               \
    REQ(verificateToken, "verificateToken")             \
    REQ(updatePhoneNumber, "updatePhoneNumber")         \
    REQ(updateDefaultCustomer, "updateDefaultCustomer") \
    REQ(uploadPhoto, "uploadPhoto")                     \
    REQ(setPassword, "setPassword")                     \
    REQ(rechargeCard4Belvaran2, "rechargeCard")

// Four kinds of record, each with a query, an update and a delete row. The wire names follow
// another scheme than the operations: "get" becomes "query", "Collect" becomes "LiveFavorite", and
// the history names lose "Vod", so getVodHistoryInfoList sends "queryHistory".
#define ZV_CLOUD_REQUESTS(REQ)                           \
    REQ(getVodFavoriteInfoList, "queryVodFavorite")      \
    REQ(updateVodFavoriteInfoList, "updateVodFavorite")  \
    REQ(deleteVodFavoriteInfoList, "deleteVodFavorite")  \
    REQ(getVodHistoryInfoList, "queryHistory")           \
    REQ(updateVodHistoryInfoList, "updateHistory")       \
    REQ(deleteVodHistoryInfoList, "deleteHistory")       \
    REQ(getLiveRemindInfoList, "queryRemind")            \
    REQ(updateLiveRemindInfoList, "updateRemind")        \
    REQ(deleteLiveRemindInfoList, "deleteRemind")        \
    REQ(getLiveCollectInfoList, "queryLiveFavorite")     \
    REQ(updateLiveCollectInfoList, "updateLiveFavorite") \
    REQ(deleteLiveCollectInfoList, "deleteLiveFavorite")

// The getLiveNet rows drop "Live" on the wire, and searchLiveSite sends the plural "searchSites".
// When adding a row at the end, give the row before it a trailing backslash. Do not put a //
// comment inside a list: lines are joined before comments are removed, so it would swallow the
// rows after it.
#define ZV_LIVE_REQUESTS(REQ)                                   \
    REQ(getLiveCategoryList, "getLiveCategoryList")             \
    REQ(getChannelInfoList, "getChannelInfoList")               \
    REQ(getChannelInfoListCoke, "getChannelInfoListCoke")       \
    REQ(getEPGInfoList, "getEPGInfoList")                       \
    REQ(getCurrentEPGInfo, "getCurrentEPGInfo")                 \
    REQ(getChannelStatus, "getChannelStatus")                   \
    REQ(getLiveNetColumnInfoList, "getNetColumnInfoList")       \
    REQ(getLiveNetCategoryInfoList, "getNetCategoryInfoList")   \
    REQ(getLiveNetChannelInfoList, "getNetChannelInfoList")     \
    REQ(searchLiveNetChannelInfo, "searchNetChannel")           \
    REQ(getLiveLocation, "getLiveLocation")                     \
    REQ(getLiveLocationChannel, "getLiveLocationChannel")       \
    REQ(getLiveMorvickeLocation, "getLiveMorvickeLocation")     \
    REQ(getLiveMorvickeSites, "getLiveMorvickeSites")           \
    REQ(searchLiveSite, "searchSites")                          \
    REQ(searchLiveLocationChannel, "searchLiveLocationChannel") \
    REQ(getCommentList, "getCommentList")                       \
    REQ(appendComment, "appendComment")

// Here each wire name equals its operation, but the string is still what the portal sees: renaming
// an operation must leave it alone. getColumnInfoList is a different method from the
// "getNetColumnInfoList" of the live list.
#define ZV_VOD_REQUESTS(REQ)                            \
    REQ(getColumnInfoList, "getColumnInfoList")         \
    REQ(getVodServicesList, "getVodServicesList")       \
    REQ(getCategoryInfoList, "getCategoryInfoList")     \
    REQ(getProgramStatus, "getProgramStatus")           \
    REQ(getProgramInfoList, "getProgramInfoList")       \
    REQ(getProgramInfo, "getProgramInfo")               \
    REQ(getProgramInfoItem, "getProgramInfoItem")       \
    REQ(getProgramPrizeStatus, "getProgramPrizeStatus") \
    REQ(setProgramPrizeStatus, "setProgramPrizeStatus") \
    REQ(getTotalEpisodes, "getTotalEpisodes")           \
    REQ(getRecommendPrograms, "getRecommendPrograms")   \
    REQ(getColumnFilterList, "getColumnFilterList")

// Sent to the group service.
#define ZV_XMPP_REQUESTS(REQ)                                 \
    REQ(getXmppGroupInfoList, "getGroupInfoList")             \
    REQ(createXmppGroup, "addGroupInfo")                      \
    REQ(deleteXmppGroup, "deleteGroup")                       \
    REQ(getXmppGroupInfo, "getGroupInfoByGroupID")            \
    REQ(getXmppFriendsInfo, "getFriendsByGroupID")            \
    REQ(jionXmppGroup, "addGroupRelationship")                \
    REQ(exitXmppGroup, "deleteGroupRelationship")             \
    REQ(addGroup4Tavrin, "addGroup4Tavrin")                   \
    REQ(updateLocationInfo, "updateLocationInfo")             \
    REQ(updatePlayingProgramInfo, "updatePlayingProgramInfo") \
    REQ(getPersonNearByInfos, "getPersonNearByInfos")         \
    REQ(getNearByProgramInfos, "getNearByProgramInfos")

// Takes two row macros, because three operations have no argument: getAccountInfo,
// getAccountBalance and getAliPaySync. getAccountBalance sends the same wire name as
// getAccountBalance4Kostrel in the account list, but that one passes on the caller's parameters
// while this one sends an empty object.
#define ZV_PAY_REQUESTS(REQ, EMPTY)                 \
    REQ(getProduct, "getProducts")                  \
    REQ(getOrder, "getOrder")                       \
    EMPTY(getAccountInfo, "getAccountInfo")         \
    EMPTY(getAccountBalance, "getAccountBalance")   \
    REQ(getGoodsList, "getGoodsList")               \
    REQ(getOrderList, "getOrderList")               \
    REQ(getRSASign, "getRSASign")                   \
    EMPTY(getAliPaySync, "getAliPaySync")           \
    REQ(getOrderFromBoss, "getOrderFromBoss")       \
    REQ(payByBalance, "payByBalance")               \
    REQ(payByOnline, "payByOnline")                 \
    REQ(payByMixed, "payByMixed")                   \
    REQ(cancellationOfOrder, "cancellationOfOrder") \
    REQ(getAccountGas, "getAccountGas")             \
    REQ(getAccountWater, "getAccountWater")

// REQ is accepted although no row uses it, so the list can be expanded with the same pair of
// macros as ZV_PAY_REQUESTS.
#define ZV_BUSINESS_REQUESTS(REQ, EMPTY) EMPTY(getServicesList, "getServicesList")

// Three wire names are the plural of the operation: "getWelcomeListInfos",
// "getWelcomeLiveRecommendLists" and "getLiveRecommendLists". The other three are spelled alike on
// both sides.
#define ZV_RECOMMEND_REQUESTS(REQ)                                   \
    REQ(getWelcomeList, "getWelcomeList")                            \
    REQ(getWelcomeListInfo, "getWelcomeListInfos")                   \
    REQ(getWelcomeListByHot, "getWelcomeListByHot")                  \
    REQ(getRecommendServicesList, "getRecommendServicesList")        \
    REQ(getWelcomeLiveRecommendList, "getWelcomeLiveRecommendLists") \
    REQ(getLiveRecommendList, "getLiveRecommendLists")

// Operation names become static members of a group, so a plain name such as search does not clash
// with names outside it.
#define ZV_SEARCH_REQUESTS(REQ)                 \
    REQ(getHotSearchInfo, "getHotSearchInfo")   \
    REQ(search, "search")                       \
    REQ(searchLiveChannel, "searchLiveChannel") \
    REQ(searchLiveDetailByChannel, "searchLiveDetailByChannel")

// The wire name has no "List" at the end, unlike the operation.
#define ZV_ADVERTISEMENT_REQUESTS(REQ) REQ(getAdvertisementList, "getAdvertisement")

// The operation and the wire name share only the "getBoot" part, so searching for one will not
// find the other.
#define ZV_BOOTAD_REQUESTS(REQ, EMPTY) EMPTY(getBootAd, "getBootPicture")

// Declarations and definitions from the rows, for the group headers and files.
#define ZV_DECLARE_REQUEST(op, wire) static ZVNetworkResult op(const ZVRequestParameters& parameters = std::nullopt);
// wire is not used in a declaration; it is a parameter so that the same row fits both the
// declaring and the defining macro.
#define ZV_DECLARE_EMPTY_REQUEST(op, wire) static ZVNetworkResult op();
// With Group G and send s, the searchLiveSite row becomes G::searchLiveSite(parameters), which
// returns s("searchSites", parameters). The default argument appears only in the declaration,
// since C++ does not allow it to be repeated. A caller who passes nothing hands std::nullopt on to
// send, which has to deal with it.
#define ZV_DEFINE_REQUEST(Group, send, op, wire) \
    ZVNetworkResult Group::op(const ZVRequestParameters& parameters) { return send(wire, parameters); }
// Passes an empty JSON object, not std::nullopt, so send must accept a core::Json as well as a
// ZVRequestParameters when one function serves both kinds of row.
#define ZV_DEFINE_EMPTY_REQUEST(Group, send, op, wire) \
    ZVNetworkResult Group::op() { return send(wire, core::Json::object()); }
