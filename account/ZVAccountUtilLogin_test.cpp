// The login, online state, log-off, user information and logout operations
// against the fake portal.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "account/testing/AccountTestFixture.h"
#include "foundation/NSError+ZVError.h"
#include "platform/core/Log.h"
#include "platform/core/Preferences.h"
#include "shell/ZVPreferenceUtil.h"

namespace accounttest {
namespace {

using core::Json;

// Uses plain TEST, because messageHandle turns a reply into text without asking a portal; the
// singleton therefore has to be reset by hand, or state left by an earlier test would still be in
// it.
TEST(MessageHandle, TextForEveryReplyShape) {
    ZVAccountUtil::resetForTests();
    auto account = ZVAccountUtil::sharedSingleton();
    // One row per reply shape. Status decides first: 0, as number or text, gives the success text
    // and drops errorMessage; -1 passes errorMessage through as it stands, or gives empty text
    // without one. The code table applies under status 1: "4001" has a text there, but the same
    // code under status 2 is unknown. A numeric code such as 4104 matches as well as a textual
    // one.
    struct Case {
        Json reply;
        const char* text;
    };
    // Leading zeros count in the comparison: "0693" yields the device limit text, while "693"
    // falls through to the unknown text. Converting codes to numbers before the lookup would merge
    // the two and break the last rows.
    const Case cases[] = {
        {Json::array(), "未知错误"},
        {"text", "未知错误"},
        {Json::object(), "未知错误"},
        {{{"status", nullptr}}, "未知错误"},
        {{{"status", 0}}, "成功"},
        {{{"status", "0"}, {"errorMessage", "ignored"}}, "成功"},
        {{{"status", -1}, {"errorMessage", "门户自己的话"}}, "门户自己的话"},
        {{{"status", "-1"}}, ""},
        {{{"status", 2}, {"errorMessage", "4001"}}, "未知错误"},
        {{{"status", 1}}, "未知错误"},
        {{{"status", 1}, {"errorMessage", nullptr}}, "未知错误"},
        {{{"status", 1}, {"errorMessage", "4001"}}, "测试账户，无法使用"},
        {{{"status", 1}, {"errorMessage", 4104}}, "用户重新绑定账户异常"},
        {{{"status", "1"}, {"errorMessage", "5006"}}, "原密码错误"},
        {{{"status", 1}, {"errorMessage", "5005"}}, "用户不存在，或已注销"},
        {{{"status", 1}, {"errorMessage", "9999"}}, "未知错误"},
        // Codes with a leading zero are matched as text after the table.
        {{{"status", 1}, {"errorMessage", "0691"}}, "密码错误"},
        {{{"status", 1}, {"errorMessage", "0669"}}, "密码错误"},
        {{{"status", 1}, {"errorMessage", "0671"}}, "密码错误"},
        {{{"status", 1}, {"errorMessage", "0693"}}, "登陆设备数量受限"},
        {{{"status", 1}, {"errorMessage", "0662"}}, "用户不存在，或已注销"},
        {{{"status", 1}, {"errorMessage", "693"}}, "未知错误"},
        // A status that is no number says nothing.
        {{{"status", true}}, "未知错误"},
        {{{"status", "ok"}}, "未知错误"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its JSON, since several rows expect the same text.
        SCOPED_TRACE(c.reply.dump());
        EXPECT_EQ(account->messageHandle(c.reply), c.text);
    }
}

// ---- login4Kostrel -------------------------------------------------------------------

TEST_F(AccountTest, KostrelLoginRefusesBadInputBeforeSending) {
    // Codes checked here: 11 for a missing or empty name or password, 54 for a password of digits
    // alone, 41 for a length outside 6 to 32 characters.
    struct Case {
        Text user, password;
        int code;
    };
    // Rows that break two rules pin the order of the checks. "12345" is both too short and all
    // digits and must give 54, so testing the length first would change its code to 41. The
    // five-character Chinese password takes fifteen bytes, which a byte count would wrongly
    // accept.
    const Case cases[] = {
        {std::nullopt, "abc123", 11},
        {"", "abc123", 11},
        {"alice", std::nullopt, 11},
        {"alice", "", 11},
        {"alice", "12345678", 54},  // digits only goes before length
        {"alice", "12345", 54},
        {"alice", "abc12", 41},
        {"alice", std::string(33, 'a'), 41},
        {"alice", "密码密码密", 41},  // five characters, fifteen bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.value_or("<none>"));
        Text token;
        ZVError error;
        EXPECT_EQ(account->login4Kostrel(c.user, c.password, &token, std::nullopt, std::nullopt, &error), c.code);
    }
    // Refusal has to happen locally; a request sent before the checks would leave the return codes
    // intact but raise this count.
    EXPECT_EQ(portal.requestCount(), 0u);

    // The bounds are inclusive and count characters, not bytes.
    for (std::string password : {std::string("abc123"), std::string(32, 'a'), std::string("密码密码密码密码密码密")}) {
        // The last password has 11 characters in 33 bytes, so a byte count would refuse it as
        // longer than 32.
        ZVError error;
        account->login4Kostrel("alice", password, nullptr, std::nullopt, std::nullopt, &error);
    }
    // Three requests for three passwords show that each one passed the checks. The login results
    // are left aside, as the bounds are the subject here.
    EXPECT_EQ(portal.requestsFor("login4K").size(), 3u);
}

TEST_F(AccountTest, KostrelLoginSendsTheDigestAndTheAccessPoint) {
    // An absent access point address and an empty one must look the same to the portal: both keys
    // are still sent, with empty text.
    struct Case {
        Text apIp, apMac;
        const char* wantIp;
        const char* wantMac;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "", ""},
        {"", "", "", ""},
        {"10.1.2.3", "aa:bb:cc:dd:ee:ff", "10.1.2.3", "aa:bb:cc:dd:ee:ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wantIp);
        ZVError error;
        account->login4Kostrel("alice", "pass word1", nullptr, c.apIp, c.apMac, &error);
        // The whole parameter object is compared, so an extra, missing or renamed key fails too.
        // The password appears as its digest and not as typed; the space in it must be part of the
        // digested text.
        Json want = {{"user", "alice"},
                     {"password", digest("pass word1")},
                     {"userIp", kPhoneAddress},
                     {"apMac", c.wantMac},
                     {"apIp", c.wantIp}};
        EXPECT_EQ(sent("login4K"), want);
    }
}

TEST_F(AccountTest, KostrelLoginMapsTheReply) {
    // Expected code, message and token for one reply. Status 0 gives 0, and 1, 2, 3 and 4 give 55,
    // 13, 56 and 57; another number such as 7 gives -1.
    struct Case {
        Answer answer;
        int code;
        Text message;
        Text token;
    };
    // Two kinds of -1 differ in what they leave behind. With a readable status the message is
    // replaced, even by nothing when the reply has none, as for status 7. With a null or missing
    // status, a reply that is not an object, broken JSON or a SOAP fault, the caller's message
    // stays. Status 0 with data that is no object replaces the message but leaves the old token.
    const Case cases[] = {
        {reply({{"status", 0}, {"errorMessage", "欢迎"}, {"data", {{"token", "T-1"}}}}), 0, "欢迎", "T-1"},
        {reply({{"status", "0"}, {"data", {{"token", "T-2"}}}}), 0, std::nullopt, "T-2"},
        {reply({{"status", 0}}), 0, std::nullopt, std::nullopt},
        {reply({{"status", 1}, {"errorMessage", "无此用户"}}), 55, "无此用户", std::nullopt},
        {reply({{"status", "2"}, {"errorMessage", "密码错误"}}), 13, "密码错误", std::nullopt},
        {reply({{"status", 3}}), 56, std::nullopt, std::nullopt},
        {reply({{"status", 4}, {"errorMessage", nullptr}}), 57, std::nullopt, std::nullopt},
        {reply({{"status", 7}}), -1, std::nullopt, std::nullopt},
        {reply({{"status", nullptr}}), -1, "untouched", std::nullopt},
        {reply({{"errorMessage", "x"}}), -1, "untouched", std::nullopt},
        {reply({{"status", 0}, {"data", "not an object"}}), -1, std::nullopt, "stale"},
        {reply(Json::array({1, 2})), -1, "untouched", std::nullopt},
        {Answer::rawReturn("no json"), -1, "untouched", std::nullopt},
        {Answer::soapFault(), -1, "untouched", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        portal.answerOnce("login4K", c.answer);
        ZVError error;
        // The message and the token start with marker values, so that an output which was cleared
        // can be told from one that was never written.
        error.setErrorMessage("untouched");
        Text token = "stale";
        EXPECT_EQ(account->login4Kostrel("alice", "abc123", &token, std::nullopt, std::nullopt, &error), c.code);
        EXPECT_EQ(error.errorMessage(), c.message);
        // For replies that leave the message alone the token is not checked, so the empty token in
        // those rows makes no promise about it.
        if (c.message != Text("untouched")) {
            EXPECT_EQ(token, c.token);
        }
    }
}

TEST_F(AccountTest, TransportFailuresGiveTheFixedTexts) {
    // The calls have different signatures, so each is wrapped in a lambda with a common one. The
    // method name is the portal's, needed to time out the matching request.
    struct Case {
        const char* method;
        std::function<int(ZVAccountUtil&, ZVError*)> call;
        int code;
        const char* text;
    };
    // Arguments must satisfy each operation's own input checks; a locally refused call would never
    // reach the transport and would give another text. The failure code also differs by operation:
    // -1 for login, registration, name check and password change, 1 for online state, log-off and
    // the SMS token.
    const std::vector<Case> cases = {
        {"login4K", [](ZVAccountUtil& a, ZVError* e) { return a.login4Kostrel("alice", "abc123", nullptr, {}, {}, e); },
         -1, "登录网络超时，请稍后重试"},
        {"getOnLineInfo", [](ZVAccountUtil& a, ZVError* e) { return a.getOnLineInfo(e); }, 1, "网络超时，请稍后重试"},
        {"getOffLine", [](ZVAccountUtil& a, ZVError* e) { return a.getOffLine("alice", e); }, 1,
         "下线网络超时，请稍后重试"},
        {"registered",
         [](ZVAccountUtil& a, ZVError* e) {
             return a.regist4Kostrel("alice", "abc123", "abc123", "", {}, "", "13800138000", "123456", e);
         },
         -1, "注册网络超时，请稍后重试"},
        {"checkNameExists", [](ZVAccountUtil& a, ZVError* e) { return a.checkNameExists("alice", e); }, -1,
         "网络超时，请稍后重试"},
        {"getToken", [](ZVAccountUtil& a, ZVError* e) { return a.getToken4Kostrel("13800138000", "", e); }, 1,
         "短信验证网络超时，请稍后重试"},
        {"modifyPassword",
         [](ZVAccountUtil& a, ZVError* e) {
             return a.modifyPassword("", "", "old123", "new123", "new123", "", false, e);
         },
         -1, "修改密码网络超时，请稍后重试"},
    };
    // Time-outs come first because they need a portal to hold the request; once portalGone has
    // run, the remaining round meets no portal at all. Both failures must give the same code and
    // text.
    for (bool timeOut : {true, false}) {
        if (!timeOut) portalGone();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.method) + (timeOut ? " time-out" : " no portal"));
            if (timeOut) timeOutNext(c.method);
            ZVError error;
            EXPECT_EQ(c.call(*account, &error), c.code);
            EXPECT_EQ(error.errorMessage(), Text(c.text));
            // Released after each call, so that a request held for one row does not linger into
            // the next.
            portal.releaseHeld();
        }
    }
    // getUserInfo returns a pointer instead of a code and so does not fit the table. At this point
    // the portal is already gone, so this covers the unreachable case.
    ZVError none;
    auto info = account->getUserInfo("alice", &none);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(none.errorMessage(), Text("获取用户信息网络超时，请稍后重试"));
}

TEST_F(AccountTest, ConcurrentLoginsEachGetTheirOwnToken) {
    // The token is built from the user name in the request, for example "T-user3" for user3, so a
    // reply delivered to the wrong caller shows up as a wrong token.
    portal.handle("login4K", [](const zvtest::RecordedRequest& r) {
        return reply({{"status", 0}, {"data", {{"token", "T-" + r.parameters()->value("user", "")}}}});
    });
    constexpr int kThreads = 8;
    // Sized before the threads start: each thread writes just its own element, and the vectors
    // never reallocate under them, so no lock is needed.
    std::vector<Text> tokens(kThreads);
    // 99 is none of the expected results, so a slot that was never written cannot pass for a
    // successful login.
    std::vector<int> codes(kThreads, 99);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value; by reference, a thread could see the counter after the
        // loop has moved on and write into another slot.
        threads.emplace_back([&, i] {
            ZVError error;
            codes[i] = ZVAccountUtil::sharedSingleton()->login4Kostrel("user" + std::to_string(i), "abc123", &tokens[i],
                                                                       {}, {}, &error);
        });
    }
    // Results may be read only after the joins, which also have to happen before the vector is
    // destroyed: destroying a joinable std::thread terminates the program.
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(codes[i], 0);
        EXPECT_EQ(tokens[i], Text("T-user" + std::to_string(i)));
    }
}

// ---- online state and log-off ----------------------------------------------------------

TEST_F(AccountTest, OnlineStateNeedsTheDeviceAddress) {
    // No address and an empty address are treated alike: the call gives 1 and leaves the caller's
    // message as it was.
    for (Text address : {Text(), Text("")}) {
        account->setDeviceIPAddressProvider([address] { return address; });
        ZVError error;
        error.setErrorMessage("untouched");
        EXPECT_EQ(account->getOnLineInfo(&error), 1);
        EXPECT_EQ(error.errorMessage(), Text("untouched"));
    }
    // The address is the single request parameter, so without it nothing may be sent.
    EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(AccountTest, OnlineStateAndLogOffMapTheReply) {
    // One reply is fed to both operations, to show where their results part.
    struct Case {
        Answer answer;
        int online;
        int offline;
        Text offlineMessage;
    };
    // The online query folds each reply other than status 0 into 1. Log-off does the same except
    // for a JSON array, which gives -1, while text that is no JSON gives 1. Log-off takes over the
    // portal's message for status 1 alone; the texts sent with status 0 and 2 are dropped and
    // "keep" remains.
    const Case cases[] = {
        {reply({{"status", 0}, {"errorMessage", "在线"}}), 0, 0, "keep"},
        {reply({{"status", "0"}}), 0, 0, "keep"},
        {reply({{"status", 1}, {"errorMessage", "不在线"}}), 1, 1, "不在线"},
        {reply({{"status", 2}, {"errorMessage", "其他"}}), 1, 1, "keep"},
        {reply({{"status", nullptr}}), 1, 1, "keep"},
        {reply(Json::array()), 1, -1, "keep"},
        {Answer::rawReturn("garbage"), 1, 1, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        portal.answerOnce("getOnLineInfo", c.answer);
        portal.answerOnce("getOffLine", c.answer);
        // The online message is not compared in this loop; the test after this one checks it.
        ZVError onlineError, offlineError;
        offlineError.setErrorMessage("keep");
        EXPECT_EQ(account->getOnLineInfo(&onlineError), c.online);
        EXPECT_EQ(account->getOffLine("alice", &offlineError), c.offline);
        EXPECT_EQ(offlineError.errorMessage(), c.offlineMessage);
    }
    EXPECT_EQ(sent("getOnLineInfo"), Json({{"userIp", kPhoneAddress}}));
    // The user name only gates the call; the portal knows the device by address.
    EXPECT_EQ(sent("getOffLine"), Json({{"userIp", kPhoneAddress}}));
}

TEST_F(AccountTest, OnlineStateCopiesThePortalText) {
    portal.answerOnce("getOnLineInfo", reply({{"status", 1}, {"errorMessage", "不在线"}}));
    ZVError error;
    // A reply that says "not online" shares its code 1 with a failed query, so a caller has to
    // look at the message to tell them apart.
    EXPECT_EQ(account->getOnLineInfo(&error), 1);
    EXPECT_EQ(error.errorMessage(), Text("不在线"));
}

TEST_F(AccountTest, LogOffWithoutUserSendsNothing) {
    // The fixture supplies a device address, as the log-off requests above show, so the missing
    // user name is the sole reason for refusing here.
    ZVError error;
    EXPECT_EQ(account->getOffLine(std::nullopt, &error), 1);
    EXPECT_EQ(account->getOffLine("", &error), 1);
    EXPECT_EQ(portal.requestCount(), 0u);
}

// ---- user information ---------------------------------------------------------------------

TEST_F(AccountTest, UserInformationReadsTheRecord) {
    // Mixed types on purpose: a null email must read as absent, the numeric card number 8812 as
    // the text "8812", and lastLogin arrives under the name lastLoginTime.
    Json data = {{"user", "alice"},    {"phoneNumber", "13800138000"}, {"email", nullptr},
                 {"cardNumber", 8812}, {"createTime", "20250101"},     {"lastLogin", "20251231"},
                 {"balance", 12.5},    {"radiusEndDate", "20261231"}};
    // Text and number statuses both mean success.
    for (Json status : {Json("0"), Json(0)}) {
        SCOPED_TRACE(status.dump());
        portal.answerOnce("getUserInfo", reply({{"status", status}, {"errorMessage", ""}, {"data", data}}));
        ZVError error;
        auto info = account->getUserInfo("alice", &error);
        // ASSERT rather than EXPECT, because the lines below dereference the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->user(), Text("alice"));
        EXPECT_EQ(info->phoneNumber(), Text("13800138000"));
        EXPECT_EQ(info->email(), std::nullopt);
        EXPECT_EQ(info->cardNumber(), Text("8812"));
        EXPECT_EQ(info->createTime(), Text("20250101"));
        EXPECT_EQ(info->lastLoginTime(), Text("20251231"));
        ASSERT_TRUE(info->balance().has_value());
        // The balance keeps its JSON number type, unlike the card number, so callers can compute
        // with it and no digits pass through text.
        EXPECT_TRUE(info->balance()->is_number_float());
        EXPECT_EQ(info->balance()->get<double>(), 12.5);
        EXPECT_EQ(info->radiusEndDate(), std::optional<Json>("20261231"));
    }
    // The user name is not sent; the request goes out with no parameters.
    EXPECT_EQ(sent("getUserInfo"), Json::object());
}

TEST_F(AccountTest, UserInformationFailures) {
    struct Case {
        Answer answer;
        Text message;
    };
    // A failing status wins over any record that comes with it. "00" fails although it equals zero
    // as a number, so the status text has to be exactly "0"; having no errorMessage, that reply
    // clears the caller's message. Success with an empty, null or missing record also gives no
    // information, but leaves the message alone.
    const Case cases[] = {
        {reply({{"status", "1"}, {"errorMessage", "未登录"}, {"data", {{"user", "x"}}}}), "未登录"},
        {reply({{"status", "00"}, {"data", {{"user", "x"}}}}), std::nullopt},
        {reply({{"status", "0"}, {"data", Json::object()}}), "keep"},
        {reply({{"status", "0"}, {"data", nullptr}}), "keep"},
        {reply({{"status", "0"}}), "keep"},
        {reply(Json::array()), "keep"},
        {Answer::rawReturn("x"), "keep"},
    };
    for (const Case& c : cases) {
        portal.answerOnce("getUserInfo", c.answer);
        ZVError error;
        error.setErrorMessage("keep");
        EXPECT_EQ(account->getUserInfo("alice", &error), nullptr);
        EXPECT_EQ(error.errorMessage(), c.message);
    }
    ZVError error;
    EXPECT_EQ(account->getUserInfo("", &error), nullptr);
    // Seven rows made seven requests, so the call with the empty name just above added none.
    EXPECT_EQ(portal.requestsFor("getUserInfo").size(), std::size(cases));
}

// ---- plain login ------------------------------------------------------------------------------

TEST_F(AccountTest, PlainLoginStoresTheSession) {
    // The portal's userName differs from the typed name, so the checks below can tell which of the
    // two was stored.
    portal.answerOnce("login", reply({{"status", 0},
                                      {"data",
                                       {{"token", "T-9"},
                                        {"userSecurity", {{"adSecurity", "1"}}},
                                        {"nickName", "小明"},
                                        {"userName", "alice@portal"}}}}));
    Text token;
    core::ErrorPtr error;
    EXPECT_EQ(account->login("alice", "abc 123", &token, &error), "成功");
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(token, Text("T-9"));
    EXPECT_TRUE(account->isUserCanSkipAd());
    // The name from the portal replaces the typed "alice" both in the account object and in the
    // preferences.
    EXPECT_EQ(account->userNameForLinkAccount(), Text("alice@portal"));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent), Text("alice@portal"));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserNickname), Text("小明"));
    // The request carries the typed name and the digest, not the name the portal answers with.
    EXPECT_EQ(sent("login"), Json({{"user", "alice"}, {"password", digest("abc 123")}, {"protected", "1"}}));
}

TEST_F(AccountTest, PlainLoginWithoutPortalNameKeepsTheTypedOne) {
    // Leftovers of an earlier login. A reply without a nickname must remove the old one, and the
    // ad permission must be decided anew instead of carried over.
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserNickname, "old nick");
    account->setIsUserCanSkipAd(true);
    portal.answerOnce("login", reply({{"status", "0"}, {"data", {{"userSecurity", {{"adSecurity", 1}}}}}}));
    std::vector<std::string> lines;
    std::mutex m;
    // The lock covers log lines written from other threads while the call runs.
    core::log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(m);
        lines.emplace_back(line);
    });
    Text token = "stale";
    // A null error pointer is accepted. The token output is cleared when the reply has none, so
    // the caller cannot go on with a stale one.
    EXPECT_EQ(account->login("bob", "abc123", &token, nullptr), "成功");
    // Must come before the lines are read and before the test returns, since the sink refers to
    // local variables.
    core::log::resetSink();
    EXPECT_EQ(token, std::nullopt);
    EXPECT_FALSE(account->isUserCanSkipAd());  // only the text "1" grants it
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent), Text("bob"));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserNickname), std::nullopt);
    EXPECT_EQ(account->userNameForLinkAccount(), Text("bob"));
    // The fallback to the typed name leaves a trace in the log.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Portal接口返回userName为空"), lines.end());
}

TEST_F(AccountTest, PlainLoginFailures) {
    // The returned text and the error's description are separate mappings of the same reply, so
    // both are listed.
    struct Case {
        Answer answer;
        const char* text;
        const char* domain;
        long code;
        const char* description;
    };
    // For "0693" the two mappings give different wordings. "669" without its zero is unknown to
    // the returned text, yet the description still recognises a wrong password. The error code is
    // the reply's status as a number, "3" giving 3, or -1 when no status can be read.
    const Case cases[] = {
        {reply({{"status", 1}, {"errorMessage", "0693"}}), "登陆设备数量受限", kZVAccountErrorDomain, 1,
         "终端绑定设备数量超过限制，请联系客服"},
        {reply({{"status", "3"}, {"errorMessage", "669"}}), "未知错误", kZVAccountErrorDomain, 3,
         "密码错误，请重新输入"},
        {reply({{"status", 1}}), "未知错误", kZVAccountErrorDomain, 1, "认证发生错误，请稍候重试"},
        // A reply that never says it succeeded is no login.
        {reply({{"data", {{"token", "forged"}, {"userName", "mallory"}}}}), "未知错误", kZVAccountErrorDomain, -1,
         "未知错误"},
        {reply({{"status", nullptr}, {"data", {{"token", "forged"}}}}), "未知错误", kZVAccountErrorDomain, -1,
         "未知错误"},
        {reply(Json::array()), "未知错误", kZVAccountErrorDomain, -1, "未知错误"},
        {Answer::rawReturn("x"), "未知错误", kZVAccountErrorDomain, -1, "未知错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        portal.answerOnce("login", c.answer);
        Text token;
        core::ErrorPtr error;
        EXPECT_EQ(account->login("alice", "abc123", &token, &error), c.text);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, c.domain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->localizedDescription, c.description);
        // Holds for the forged rows too: a token in a reply without a success status is not handed
        // out.
        EXPECT_EQ(token, std::nullopt);
    }
    // No failed row may have stored a current user, not even the one whose reply names "mallory".
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserCurrent), std::nullopt);

    // A transport failure keeps its own domain and code, so callers can tell a time-out from a
    // refusal by the portal, which is reported in the account domain. The returned text is the
    // same unknown error.
    timeOutNext("login");
    core::ErrorPtr error;
    EXPECT_EQ(account->login("alice", "abc123", nullptr, &error), "未知错误");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, core::kURLErrorDomain);
    EXPECT_EQ(error->code, core::urlerror::TimedOut);
}

TEST_F(AccountTest, PlainLoginNeedsBothInputs) {
    // One empty and one absent value, in different positions; either is enough to refuse with code
    // 11 before anything is sent.
    for (auto [user, password] : {std::pair<Text, Text>{"", "abc123"}, {"alice", std::nullopt}}) {
        core::ErrorPtr error;
        EXPECT_EQ(account->login(user, password, nullptr, &error), "信息不完整");
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, 11);
    }
    EXPECT_EQ(portal.requestCount(), 0u);
}

// ---- logout -----------------------------------------------------------------------------------

TEST_F(AccountTest, LogoutEndsTheSessionAndAnnouncesIt) {
    // Logout can be shown to clear the token, the saved password and the auto-login flag only if
    // they are set beforehand.
    env.logIn("alice", "T-7");
    ZVPreferenceUtil::setGlobalKey(zvpref::kPasswordAutoLogin, "typed secret");
    ZVPreferenceUtil::setGlobalBoolKey(zvpref::kIsNeedAutoLogin, true);
    std::vector<std::string> seen;
    core::UserInfo changeInfo;
    auto& center = core::NotificationCenter::defaultCenter();
    // The two notifications are recorded in one list, because their order is part of what is
    // tested: going offline first, then the status change. The first carries no user info.
    center.addObserver(this, kZVAccountLoginStatusGoOffline, [&](const core::Notification& n) {
        seen.push_back(n.name);
        EXPECT_TRUE(n.userInfo.empty());
    });
    center.addObserver(this, kZVAccountLoginStatusDidChange, [&](const core::Notification& n) {
        seen.push_back(n.name);
        // Copied out, so the contents can be checked after logout has returned.
        changeInfo = n.userInfo;
        // Observers already see the session gone.
        EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    });
    core::ErrorPtr error;
    account->logout(&error);
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(seen, (std::vector<std::string>{kZVAccountLoginStatusGoOffline, kZVAccountLoginStatusDidChange}));
    // Checked for null first, as the following lines dereference the same lookup. The values are
    // text, so "logged out" is "0" and not a boolean.
    ASSERT_NE(core::infoGet<std::string>(changeInfo, "username"), nullptr);
    EXPECT_EQ(*core::infoGet<std::string>(changeInfo, "username"), "");
    EXPECT_EQ(*core::infoGet<std::string>(changeInfo, "isLoggedIn"), "0");
    EXPECT_EQ(*core::infoGet<std::string>(changeInfo, "token"), "");

    EXPECT_EQ(sent("logout"), Json::object());
    EXPECT_EQ(ZVPreferenceUtil::currentUser(), "");
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalBoolKey(zvpref::kIsNeedAutoLogin));
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kPasswordAutoLogin), std::nullopt);
    // The token lives in a dictionary kept per user, which has to be looked up by name because the
    // current user is already empty. A dictionary that is gone altogether satisfies the check as
    // well.
    auto dict = core::Preferences::shared().dictionaryForKey(ZVPreferenceUtil::userDictionaryKey("alice"));
    EXPECT_FALSE(dict && dict->contains(zvpref::kUserToken));
}

// ---- secrets -----------------------------------------------------------------------------------

TEST_F(AccountTest, PasswordsDigestsAndTokensNeverReachTheLog) {
    // Ten characters and not all digits, so it passes the login checks and the calls below get as
    // far as sending it.
    const std::string password = "Secret_pw1";
    std::vector<std::string> lines;
    std::mutex m;
    core::log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(m);
        lines.emplace_back(line);
    });
    // Standing answers, in contrast to answerOnce, so the successful logins return a token that
    // could leak into the log.
    portal.answer("login4K", reply({{"status", 0}, {"data", {{"token", "TOKEN-XYZ"}}}}));
    portal.answer("login", reply({{"status", 0}, {"data", {{"token", "TOKEN-XYZ"}}}}));
    ZVError e;
    account->login4Kostrel("alice", password, nullptr, {}, {}, &e);
    account->login("alice", password, nullptr, nullptr);
    account->regist4Kostrel("alice", password, password, "a@b.cn", {}, "", "13800138000", "654321", &e);
    account->modifyPassword("alice", "13800138000", password, password, password, "654321", true, &e);
    // Failure paths are included because error logging is where a request or a raw reply is most
    // easily written out.
    timeOutNext("changePassword");
    account->changePassword(password, password, password, nullptr);
    // Replaces the standing answer for one call, driving the login through the path for unreadable
    // JSON.
    portal.answerOnce("login4K", Answer::rawReturn("{broken"));
    account->login4Kostrel("alice", password, nullptr, {}, {}, &e);
    core::log::resetSink();
    // Four values are searched for in each line: the password, its digest, the token and the SMS
    // code. A new log statement that prints request parameters or a whole reply would be caught
    // here.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(digest(password)), std::string::npos) << line;
        EXPECT_EQ(line.find("TOKEN-XYZ"), std::string::npos) << line;
        EXPECT_EQ(line.find("654321"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace accounttest
