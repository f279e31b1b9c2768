// Balance and recharge, and the other editions' operations by their wire
// names and main mapping.
#include <gtest/gtest.h>

#include "account/testing/AccountTestFixture.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Text.h"
#include "platform/ui/Image.h"
#include "shell/ZVPreferenceUtil.h"

namespace accounttest {
namespace {

using core::Json;

// Eleven digits, the form the phone check accepts. The refusals below use shorter numbers, such as
// this one without its last digit.
const char* const kMobile = "13800138000";

// ---- balance and recharge ------------------------------------------------------------------

TEST_F(AccountTest, BalanceAndRechargeGiveTheDataOrNothing) {
    // One row per operation: its wire name, a call through the account object, and the parameters
    // it should send. The wrapper gives the three different signatures one shape, so the same
    // cases can run against each.
    struct Op {
        const char* method;
        std::function<std::optional<Json>(ZVAccountUtil&, core::ErrorPtr*)> call;
        Json params;
    };
    const std::vector<Op> ops = {
        {"recharge",
         [](ZVAccountUtil& a, core::ErrorPtr* e) { return a.recharge4Kostrel("1", "CARD-77", e); },
         {{"accountType", "1"}, {"cardId", "CARD-77"}}},
        {"rechargeOnline",
         [](ZVAccountUtil& a, core::ErrorPtr* e) { return a.rechargeOnline4Kostrel("50", e); },
         {{"rechargeValue", "50"}}},
        {"getAccountBalance", [](ZVAccountUtil& a, core::ErrorPtr* e) { return a.getAccountBalance4Kostrel(e); },
         Json::object()},
    };
    // Mixes text and number members on purpose, because the data must come back exactly as sent,
    // with no conversion of its values.
    const Json data = {{"balance", "12.50"}, {"cardMoney", 50}, {"orderID", "O-1"}};
    struct Case {
        Answer answer;
        bool gives;
    };
    // The refused rows each break a different condition: data that is empty, null or an array, a
    // status that is 1 or null, and a reply that is empty or no object at all.
    const Case cases[] = {
        {reply({{"status", "0"}, {"data", data}}), true},
        {reply({{"status", 0}, {"data", data}}), true},  // the number means the same
        {reply({{"status", "0"}, {"data", Json::object()}}), false},
        {reply({{"status", "0"}, {"data", nullptr}}), false},
        {reply({{"status", "0"}, {"data", Json::array({1})}}), false},
        {reply({{"status", "1"}, {"data", data}}), false},
        {reply({{"status", nullptr}, {"data", data}}), false},
        {reply(Json::object()), false},
        {reply(Json::array()), false},
    };
    for (const Op& op : ops) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(op.method) + " " + c.answer.json.dump());
            portal.answerOnce(op.method, c.answer);
            core::ErrorPtr error;
            auto result = op.call(*account, &error);
            EXPECT_EQ(result.has_value(), c.gives);
            if (result) {
                EXPECT_EQ(*result, data);
            }
            // Holds for the refused rows as well: the portal saying no is not reported through the
            // slot. Only the timeout further down fills it.
            EXPECT_EQ(error, nullptr);
        }
        EXPECT_EQ(sent(op.method), op.params);
        // The held request has to be released before the next call, which repeats the operation
        // without a slot.
        timeOutNext(op.method);
        core::ErrorPtr error;
        EXPECT_FALSE(op.call(*account, &error).has_value());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, core::urlerror::TimedOut);
        portal.releaseHeld();
        EXPECT_FALSE(op.call(*account, nullptr).has_value());  // no slot: nothing written, no crash
    }
}

// ---- home-network edition ----------------------------------------------------------------------

TEST_F(AccountTest, ScrambleCombinesWithTheKeyAndWraps) {
    // A two-letter key makes the wrap visible: the third character of "abc" meets the first key
    // letter again.
    core::settings::set("account.passwordScrambleKey", "ab");
    // 'a' ^ 'a' and 'b' ^ 'b' are 0, and 'c' ^ 'a' is 2. The expected string is given with its
    // length, since without it the constructor would stop at the first NUL and yield an empty
    // string.
    EXPECT_EQ(account->getPassword("abc"), std::string("\0\0\x02", 3));
    // Only the low eight bits of each UTF-16 unit survive.
    EXPECT_EQ(account->getPassword("中"), "L");
    EXPECT_EQ(core::text::utf16Length(account->getPassword("pass word")), 9u);
    // Back to the default key, which has 41 characters. Fifty characters run past its end, so this
    // covers the wrap for that key too. Only the length is checked.
    core::settings::reset();
    EXPECT_EQ(core::text::utf16Length(account->getPassword(std::string(50, 'x'))), 50u);
}

TEST_F(AccountTest, HomeLoginSendsTheEscapedScramble) {
    core::settings::set("account.passwordScrambleKey", "ab");
    ZVError error;
    // An empty user and an absent password are treated alike, and the count below shows that
    // neither reaches the portal.
    EXPECT_EQ(account->login4KostrelHome("", "x", nullptr, {}, {}, &error), 11);
    EXPECT_EQ(account->login4KostrelHome("alice", std::nullopt, nullptr, {}, {}, &error), 11);
    EXPECT_EQ(portal.requestCount(), 0u);

    struct Case {
        Answer answer;
        int code;
    };
    // The second row has no data member and still gives 1, so data is not required for a refusal.
    // Status 2 has no code of its own and falls into -1, along with the unusable replies.
    const Case cases[] = {
        {reply({{"status", 0}, {"data", {{"token", "T"}}}}), 0},
        {reply({{"status", "1"}}), 1},
        {reply({{"status", 2}}), -1},
        {reply({{"status", nullptr}}), -1},
        {reply(Json::array()), -1},
    };
    for (const Case& c : cases) {
        portal.answerOnce("login4K", c.answer);
        Text token;
        // No digits-only or length rule in this edition.
        EXPECT_EQ(account->login4KostrelHome("alice", "1", &token, "10.0.0.1", "m", &error), c.code);
        if (c.code == 0) {
            EXPECT_EQ(token, Text("T"));
        }
    }
    // 'G' ^ 'a' is '&', which must not reach the wire unescaped.
    account->login4KostrelHome("alice", "Gbc", nullptr, {}, {}, &error);
    // "Gbc" against "ab" gives 0x26, 0x00 and 0x02, each sent as an escape. The absent access
    // point values appear as empty strings, and userIp comes from the device although the call
    // never passes it.
    EXPECT_EQ(
        sent("login4K"),
        Json({{"user", "alice"}, {"password", "%26%00%02"}, {"userIp", kPhoneAddress}, {"apIp", ""}, {"apMac", ""}}));
}

TEST_F(AccountTest, HomeRegistrationSendsTheMailOnlyWhenGiven) {
    core::settings::set("account.passwordScrambleKey", "ab");
    ZVError error;
    // An absent e-mail leaves the key out. A malformed one is still sent: this form does not
    // refuse it, so the portal is left to judge.
    for (Text email : {Text(), Text("not a mail")}) {
        account->regist4KostrelHome("alice01", "Gbcdef", "Gbcdef", email, {}, "", kMobile, "654321", &error);
        Json params = sent("registered");
        EXPECT_EQ(params.contains("email"), email.has_value());
        // Continues the same key over six letters: G^a = 26, b^b = 00, c^a = 02, d^b = 06, e^a =
        // 04, f^b = 04, all in hexadecimal.
        EXPECT_EQ(params["password"], "%26%00%02%06%04%04");
    }
    // A password of digits alone is answered with 54 here, although the login of the same edition
    // takes "1". The letters-only password below gets through to the portal, whose status 4
    // becomes 60.
    EXPECT_EQ(account->regist4KostrelHome("alice01", "123456", "123456", {}, {}, "", kMobile, "654321", &error), 54);
    portal.answerOnce("registered", reply({{"status", 4}}));
    EXPECT_EQ(account->regist4KostrelHome("alice01", "abcdef", "abcdef", {}, {}, "", kMobile, "654321", &error), 60);
}

// ---- card editions ---------------------------------------------------------------------------------

TEST_F(AccountTest, PalloweRegistration) {
    core::ErrorPtr error;
    // Only the account ID varies. The phone number and the card fields stay absent, so the request
    // checked at the end also shows which keys are left out.
    auto registerWith = [&](Text accountID) {
        return account->regist4Pallowe("alice01", accountID, std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt,
                                       std::nullopt, &error);
    };
    // An ID starting with a letter and a missing ID get the same code, and the form is refused
    // before anything is sent.
    EXPECT_EQ(registerWith("A123"), 23);
    EXPECT_EQ(registerWith(std::nullopt), 23);
    EXPECT_EQ(portal.requestCount(), 0u);
    struct Case {
        Answer answer;
        int code;
    };
    // Separates a refusal from a reply that says nothing: status 2 is a refusal and gives 1, while
    // a reply with only a message has no status and gives -1.
    const Case cases[] = {
        {reply({{"status", 0}}), 0}, {reply({{"status", "1"}}), 12},
        {reply({{"status", 2}}), 1}, {reply({{"errorMessage", "no status"}}), -1},
        {reply(Json::array()), -1},
    };
    for (const Case& c : cases) {
        portal.answerOnce("register", c.answer);
        EXPECT_EQ(registerWith("9abc"), c.code) << c.answer.json.dump();  // begins with a digit: enough
    }
    // The whole object is compared, so a key for the absent phone number or card that slipped into
    // the request would fail here.
    EXPECT_EQ(sent("register"), Json({{"user", "alice01"},
                                      {"accountID", "9abc"},
                                      {"email", "a@b.cn"},
                                      {"password", digest("abc123")},
                                      {"protected", "1"}}));
}

TEST_F(AccountTest, CardFormRegistrationsShareOneSequenceOfChecks) {
    // One form through the three card-form registrations: the main edition
    // (a code), the numbered edition (a code; its account ID must be numeric,
    // checked after the user name) and the billing edition (a message).
    struct Case {
        // Names the row in the trace, since a failure inside the loop would otherwise not show
        // which form caused it.
        const char* name;
        Text user, email, password, confirm, accountID;
        // The main and the numbered edition are expected to agree except where the account ID is
        // at fault, hence two columns.
        int mainCode, numberedCode;
        // Null means the billing edition accepts the form and answers with the success text.
        const char* billingText;
    };
    // 28 letters and "@b.cn" make 33 characters. The format is valid, so only the length check can
    // refuse it.
    const std::string longMail = std::string(28, 'a') + "@b.cn";
    // Most rows break one rule. The third breaks two, a blank in the user name and a non-numeric
    // account ID, and its 22 in the numbered edition shows that the user name is judged first.
    const Case cases[] = {
        {"no e-mail", "alice01", "", "abc123", "abc123", "1", 11, 11, "信息不完整"},
        {"short user", "abc", "a@b.cn", "abc123", "abc123", "1", 21, 21, "用户名长度为4-32位"},
        {"user with a blank, before the account ID", "ali ce", "a@b.cn", "abc123", "abc123", "A1", 22, 22,
         "用户名包含非法字符"},
        {"account ID not numeric", "alice01", "a@b.cn", "abc123", "abc123", "A1", 0, 23, nullptr},
        {"bad e-mail", "alice01", "a@b", "abc123", "abc123", "1", 31, 31, "Email格式不正确"},
        {"long e-mail", "alice01", longMail, "abc123", "abc123", "1", 32, 32, "Email不正确"},
        {"passwords differ", "alice01", "a@b.cn", "abc123", "abc124", "1", 43, 43, "密码不一致"},
        {"password with a dash", "alice01", "a@b.cn", "abc-123", "abc-123", "1", 42, 42, "密码包含非法字符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both wire names answer with success for every row, so a form that wrongly got past the
        // checks would show up as 0 or the success text.
        portal.answer("register", reply({{"status", 0}}));
        portal.answer("register4Belvaran", reply({{"status", 0}}));
        // The portal counts across all rows, so only the difference from this value says what the
        // current form has sent.
        const size_t before = portal.requestCount();
        core::ErrorPtr error;
        EXPECT_EQ(
            account->regist(c.user, std::nullopt, c.email, c.password, c.confirm, std::nullopt, std::nullopt, &error),
            c.mainCode);
        EXPECT_EQ(account->regist4Pallowe(c.user, c.accountID, std::nullopt, c.email, c.password, c.confirm,
                                          std::nullopt, std::nullopt, &error),
                  c.numberedCode);
        // The same method name as the first call, but with the account ID and its password added,
        // which selects the overload that returns a text.
        const std::string billing = account->regist(c.user, std::nullopt, c.email, c.password, c.confirm, std::nullopt,
                                                    std::nullopt, c.accountID, std::nullopt, &error);
        if (c.billingText) EXPECT_EQ(billing, c.billingText);
        else EXPECT_EQ(billing, "成功");
        // A refused form sends nothing; the account ID case sends the two that do not check it.
        EXPECT_EQ(portal.requestCount() - before, c.mainCode == 0 ? 2u : 0u);
    }
}

TEST_F(AccountTest, BillingRegistrationsReturnTexts) {
    core::ErrorPtr error;
    // Leaves out the phone, card and account fields, so each refusal below comes from the four
    // arguments that remain.
    auto belvaran = [&](Text user, Text email, Text password, Text confirm) {
        return account->regist(user, std::nullopt, email, password, confirm, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, &error);
    };
    EXPECT_EQ(belvaran("alice01", "", "abc123", "abc123"), "信息不完整");
    EXPECT_EQ(belvaran("abc", "a@b.cn", "abc123", "abc123"), "用户名长度为4-32位");
    EXPECT_EQ(belvaran("ali-ce", "a@b.cn", "abc123", "abc123"), "用户名包含非法字符");
    EXPECT_EQ(belvaran("alice01", "ab.cn", "abc123", "abc123"), "Email格式不正确");
    EXPECT_EQ(belvaran("alice01", "a@b.cn", "abc123", "abc124"), "密码不一致");
    // Five characters get the text about characters and not the one about length, because the
    // character check runs first and already turns this password away.
    EXPECT_EQ(belvaran("alice01", "a@b.cn", "abc12", "abc12"), "密码包含非法字符");
    EXPECT_EQ(portal.requestCount(), 0u);

    portal.answerOnce("register4Belvaran", reply({{"status", 0}}));
    // The account password contains a blank and is accepted: it is not held to the rules for the
    // login password, only digested. The request also carries an empty drmInfo although no card
    // was given.
    EXPECT_EQ(account->regist("alice01", kMobile, "a@b.cn", "abc123", "abc123", std::nullopt, std::nullopt, "ACC-1",
                              "acc pw", &error),
              "成功");
    EXPECT_EQ(sent("register4Belvaran"), Json({{"user", "alice01"},
                                               {"phoneNumber", kMobile},
                                               {"email", "a@b.cn"},
                                               {"password", digest("abc123")},
                                               {"protected", "1"},
                                               {"drmInfo", ""},
                                               {"accountID", "ACC-1"},
                                               {"accountPwd", digest("acc pw")}}));
    // A successful registration through this overload leaves its account ID in the preferences.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserInfoAccountID), Text("ACC-1"));

    // Clears the ID stored above. Without this, the later check that the Grelmoth registration
    // stores nothing would find the old ACC-1.
    ZVPreferenceUtil::removeGlobalKey(zvpref::kUserInfoAccountID);
    // The errorMessage holds a code, not a text for the user. The returned string shows that it is
    // translated on the way out.
    portal.answerOnce("register", reply({{"status", 1}, {"errorMessage", "5001"}}));
    EXPECT_EQ(account->regist4Grelmoth("alice01", std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, &error),
              "用户名重复");
    // Billing fields that were not given are still sent, as an empty ID and as the digest of an
    // empty password.
    Json grelmoth = sent("register");
    EXPECT_EQ(grelmoth["accountID"], "");
    EXPECT_EQ(grelmoth["accountPwd"], digest(""));
    portal.answerOnce("register", reply({{"status", 0}}));
    EXPECT_EQ(account->regist4Grelmoth("alice01", std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt,
                                       std::nullopt, "ACC-2", std::nullopt, &error),
              "成功");
    // This registration succeeded with ACC-2, yet the preference remains unset: only the Belvaran
    // one stores the ID.
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserInfoAccountID), std::nullopt);

    // The returned text is the general one, so the slot is the only place that tells a timeout
    // from other failures.
    timeOutNext("register4Belvaran");
    EXPECT_EQ(account->regist("alice01", std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt, &error),
              "未知错误");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, core::urlerror::TimedOut);
}

TEST_F(AccountTest, BillingAccountOperations) {
    core::ErrorPtr error;
    // Each of these is refused locally, as the request count confirms. The five-letter old
    // password again gets the character text, and in the next line the mismatch is found only
    // after the old password has passed.
    EXPECT_EQ(account->updateAccount("", "pw", &error), "用户名包含非法字符");
    EXPECT_EQ(account->getUserScore(std::nullopt, &error), Json("用户名包含非法字符"));
    EXPECT_EQ(account->changePassword4Belvaran("abc12", "abcdef", "abcdef", &error), Text("密码包含非法字符"));
    EXPECT_EQ(account->changePassword4Belvaran("abcdef", "abcdef", "abcdeg", &error), Text("密码不一致"));
    EXPECT_EQ(portal.requestCount(), 0u);

    portal.answerOnce("updateAccount", reply({{"status", 1}, {"errorMessage", "4003"}}));
    // The blank in the password is kept and enters the digest, as the request below shows.
    EXPECT_EQ(account->updateAccount("ACC-1", "p w", &error), "绑定账户失败");
    EXPECT_EQ(sent("updateAccount"), Json({{"accountID", "ACC-1"}, {"accountPwd", digest("p w")}, {"protected", "1"}}));

    portal.answerOnce("changePassword", reply({{"status", 0}}));
    EXPECT_EQ(account->changePassword4Belvaran("abcdef", "ghijkl", "ghijkl", &error), Text("成功"));
    // Both passwords travel as digests, and the confirmation is not sent at all.
    EXPECT_EQ(sent("changePassword"),
              Json({{"oldPassword", digest("abcdef")}, {"newPassword", digest("ghijkl")}, {"protected", "1"}}));

    // The score comes back whatever the status says.
    portal.answerOnce("getUserScore", reply({{"status", 1}, {"data", {{"score", 88}}}}));
    // The score keeps its type: a JSON number stays a number. The failure below comes back through
    // the same return value as a string.
    EXPECT_EQ(account->getUserScore("alice", &error), Json(88));
    EXPECT_EQ(sent("getUserScore"), Json({{"userName", "alice"}}));
    portal.answerOnce("getUserScore", reply(Json::array()));
    EXPECT_EQ(account->getUserScore("alice", &error), Json("未知错误"));
}

TEST_F(AccountTest, OtherEditionsUserRecords) {
    // The values are chosen to split the editions' fill rules: an empty text, a null and a number
    // stand beside ordinary texts. The same data is then read by three operations that treat them
    // differently.
    const Json data = {{"user", "alice"},         {"phoneNumber", ""},
                       {"email", nullptr},        {"cardNumber", 77},
                       {"lastLogin", "20251231"}, {"accountID", "ACC-3"},
                       {"nickname", "小明"},      {"photoImg", "http://127.0.0.1/p.jpg"}};
    core::ErrorPtr error;

    // Plain: non-empty texts only, and no look at the status.
    portal.answerOnce("userInfo", reply({{"status", 1}, {"data", data}}));
    // The status is 1 and a record still comes back. The empty phone number and the numeric card
    // number both leave their fields unset.
    auto plain = account->userInfo(&error);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->user(), Text("alice"));
    EXPECT_EQ(plain->phoneNumber(), std::nullopt);
    EXPECT_EQ(plain->cardNumber(), std::nullopt);
    EXPECT_EQ(plain->lastLoginTime(), Text("20251231"));
    // Without data the plain edition gives a record with nothing in it, not null.
    portal.answerOnce("userInfo", reply({{"status", 0}}));
    auto empty = account->userInfo(&error);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->user(), std::nullopt);

    // Profile: every field set, "" standing for what is missing.
    portal.answerOnce("userInfo", reply({{"status", 0}, {"data", data}}));
    // Here an empty, a null and a missing value all end up as an empty text, so callers of this
    // edition do not meet unset fields once data was sent.
    auto profile = account->getUserInfo4Morvicke(&error);
    ASSERT_NE(profile, nullptr);
    ASSERT_NE(profile->userInfo(), nullptr);
    EXPECT_EQ(profile->userInfo()->phoneNumber(), Text(""));
    EXPECT_EQ(profile->userInfo()->email(), Text(""));
    EXPECT_EQ(profile->nickName(), Text("小明"));
    EXPECT_EQ(profile->imageUrl(), Text("http://127.0.0.1/p.jpg"));
    EXPECT_EQ(profile->sex(), Text(""));
    // Without data the profile exists but its inner user record is null, unlike the plain edition,
    // where the record itself is merely empty.
    portal.answerOnce("userInfo", reply({{"status", 0}}));
    auto bare = account->getUserInfo4Morvicke(&error);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->userInfo(), nullptr);

    // Billing: a record when the reply text is a success, else that text.
    portal.answerOnce("userInfo4Belvaran", reply({{"status", 0}, {"data", data}}));
    // The third rule: the empty phone number is kept as an empty text, while the null e-mail stays
    // unset. The account ID is stored as a side effect, which is checked below.
    auto billing = account->userInfo4Belvaran(&error);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ZVUserInfo4Belvaran>>(billing));
    auto record = std::get<std::shared_ptr<ZVUserInfo4Belvaran>>(billing);
    EXPECT_EQ(record->accountID(), Text("ACC-3"));
    EXPECT_EQ(record->phoneNumber(), Text(""));
    EXPECT_EQ(record->email(), std::nullopt);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserInfoAccountID), Text("ACC-3"));
    // The reply carries full data next to its error code, and the text still wins: the data of a
    // refused request is not turned into a record.
    portal.answerOnce("userInfo4Belvaran", reply({{"status", 1}, {"errorMessage", "4103"}, {"data", data}}));
    EXPECT_EQ(std::get<std::string>(account->userInfo4Belvaran(&error)), "获取账户信息发生异常");
    // Status 0 is not enough. With empty data the operation answers with the unknown-error text.
    portal.answerOnce("userInfo4Belvaran", reply({{"status", 0}, {"data", Json::object()}}));
    EXPECT_EQ(std::get<std::string>(account->userInfo4Belvaran(&error)), "未知错误");
}

// ---- profile edition -----------------------------------------------------------------------------------

TEST_F(AccountTest, ProfileRegistrationProtectionModes) {
    ZVError error;
    // The mode is the only variable. The password contains a blank, so the digests below also show
    // that the blank is hashed and not removed first.
    auto registerWith = [&](Text mode) {
        return account->regist4Morvicke("alice01", kMobile, std::nullopt, "pass word", "pass word", mode, std::nullopt,
                                        std::nullopt, std::nullopt, "ACC", "654321", &error);
    };
    // The typed password is never sent in clear.
    EXPECT_EQ(registerWith("0"), 64);
    EXPECT_EQ(registerWith("3"), 64);
    // An empty mode counts as a missing argument and gives 11, before the question of whether the
    // mode is allowed comes up.
    EXPECT_EQ(registerWith(""), 11);
    EXPECT_EQ(portal.requestCount(), 0u);

    // The return value is left aside here, since the request is what matters. The absent e-mail
    // appears as an empty string, while the absent card fields and drmInfo have no key.
    registerWith("1");
    EXPECT_EQ(sent("register"), Json({{"user", "alice01"},
                                      {"email", ""},
                                      {"password", digest("pass word")},
                                      {"protected", "1"},
                                      {"phoneNumber", kMobile},
                                      {"accountID", "ACC"},
                                      {"token", "654321"}}));
    registerWith("2");
    EXPECT_EQ(sent("register")["password"], ZVCommonUtil::getSha1String("pass word"));

    struct Case {
        Json status;
        int code;
    };
    // Numbers and text are mixed because both are accepted as a status. 5 has no entry in the
    // table and null cannot be read, and both give -1.
    const Case cases[] = {{0, 0}, {"1", 12}, {2, 61}, {3, 65}, {4, 53}, {5, -1}, {nullptr, -1}};
    for (const Case& c : cases) {
        portal.answerOnce("register", reply({{"status", c.status}, {"errorMessage", "m"}}));
        EXPECT_EQ(registerWith("1"), c.code) << c.status.dump();
    }
    // The name was set by the row with status 0. The refusals after it have not removed it.
    EXPECT_EQ(account->userNameForLinkAccount(), Text("alice01"));
    timeOutNext("register");
    EXPECT_EQ(registerWith("1"), -1);
    EXPECT_EQ(error.errorMessage(), Text("注册网络超时，请稍后重试"));
}

TEST_F(AccountTest, ProfileSmsCodeHandsBackTheWaitingTime) {
    std::shared_ptr<ZVError> slot;
    // Ten digits, one short of a valid number, so the request is never sent.
    EXPECT_EQ(account->getToken4Morvicke("1380013800", 1, &slot), 62);
    EXPECT_EQ(portal.requestCount(), 0u);

    // The timeout is sent as text and arrives as the number 60 in the code of the slot, even
    // though the call succeeded.
    portal.answerOnce("getToken", reply({{"status", "0"}, {"errorMessage", "已发送"}, {"data", {{"timeout", "60"}}}}));
    EXPECT_EQ(account->getToken4Morvicke(kMobile, 2, &slot), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->domain, "getToken4Morvicke");
    EXPECT_EQ(slot->code, 60);
    EXPECT_EQ(sent("getToken"), Json({{"phoneNumber", kMobile}, {"type", "2"}}));

    // Starts from an empty slot again, so that finding an object afterwards proves the refusal
    // created it and the earlier success did not leave it there.
    slot.reset();
    portal.answerOnce("getToken", reply({{"status", "1"}, {"errorMessage", "太频繁"}}));
    EXPECT_EQ(account->getToken4Morvicke(kMobile, 2, &slot), 1);
    ASSERT_NE(slot, nullptr);  // created for the message
    EXPECT_EQ(slot->errorMessage(), Text("太频繁"));
    // This edition's portal sends its status as text; a number is not accepted.
    portal.answerOnce("getToken", reply({{"status", 0}, {"data", {{"timeout", 60}}}}));
    EXPECT_EQ(account->getToken4Morvicke(kMobile, 2, &slot), 1);
}

// First runs the inputs that must be refused without a request, then the accepted ones with their
// wire names, parameters and status codes.
TEST_F(AccountTest, ProfileOperationsCheckInputsAndMapStatus) {
    struct Case {
        const char* what;
        std::function<int(ZVAccountUtil&, ZVError*)> call;
        int code;
        const char* message;  // nullptr: not checked
    };
    // Some rows are wrong in two ways to pin the order: in the third, the password "x" is too
    // short as well, and the 64 shows that the mode is judged first. The birthday row names a
    // thirteenth month.
    const std::vector<Case> refusals = {
        {"reset: bad phone",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke("123", "abc123", 1, "k", e); }, 62,
         "手机号无效"},
        {"reset: no key",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke(kMobile, "abc123", 1, "", e); }, 1,
         "Key值为空"},
        {"reset: mode 3 before the password",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke(kMobile, "x", 3, "k", e); }, 64,
         "加密方式无效"},
        {"reset: mode 0 (clear text)",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke(kMobile, "abc123", 0, "k", e); }, 64,
         "加密方式无效"},
        {"reset: bad password",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke(kMobile, "abc", 1, "k", e); }, 1,
         "新密码无效，应为6-20位字母/数字/下划线"},
        {"profile: missing",
         [](ZVAccountUtil& a, ZVError* e) { return a.updateUserInfo4Morvicke("nick", "male", "", "sig", e); }, 11,
         nullptr},
        {"profile: sex",
         [](ZVAccountUtil& a, ZVError* e) { return a.updateUserInfo4Morvicke("nick", "Male", "19900101", "s", e); }, 67,
         nullptr},
        {"profile: birthday",
         [](ZVAccountUtil& a, ZVError* e) { return a.updateUserInfo4Morvicke("nick", "female", "19901301", "s", e); },
         68, nullptr},
        {"code check: bad phone",
         [](ZVAccountUtil& a, ZVError* e) { return a.verificateToken4Morvicke("1", "123456", e); }, 62, nullptr},
        {"code check: five digits",
         [](ZVAccountUtil& a, ZVError* e) { return a.verificateToken4Morvicke(kMobile, "12345", e); }, 63, nullptr},
        {"phone: missing", [](ZVAccountUtil& a, ZVError* e) { return a.updatePhoneNumber4Morvicke("", e); }, 11,
         nullptr},
        {"phone: bad", [](ZVAccountUtil& a, ZVError* e) { return a.updatePhoneNumber4Morvicke("12", e); }, 62, nullptr},
        {"customer: missing", [](ZVAccountUtil& a, ZVError* e) { return a.changeDefaultCustomer(std::nullopt, e); }, 11,
         nullptr},
        {"photo: none", [](ZVAccountUtil& a, ZVError* e) { return a.uploadPhoto4Morvicke(nullptr, e); }, 69, nullptr},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        // A fresh slot for each row, so a message left by the previous one cannot satisfy the
        // check.
        ZVError error;
        EXPECT_EQ(c.call(*account, &error), c.code);
        if (c.message) {
            EXPECT_EQ(error.errorMessage(), Text(c.message));
        }
    }
    EXPECT_EQ(portal.requestCount(), 0u);

    struct Wire {
        const char* method;
        std::function<int(ZVAccountUtil&, ZVError*)> call;
        Json params;
    };
    const std::vector<Wire> wires = {
        {"setPassword",
         [](ZVAccountUtil& a, ZVError* e) { return a.setNewPassword4Morvicke(kMobile, "abc123", 2, "K-1", e); },
         {{"phoneNumber", kMobile},
          {"newPassword", ZVCommonUtil::getSha1String("abc123")},
          {"protected", "2"},
          {"key", "K-1"}}},
        {"updateUserInfo",
         [](ZVAccountUtil& a, ZVError* e) { return a.updateUserInfo4Morvicke("nick", "female", "19900101", "s", e); },
         {{"nickname", "nick"}, {"sex", "female"}, {"birthday", "19900101"}, {"personalitySignature", "s"}}},
        {"verificateToken",
         [](ZVAccountUtil& a, ZVError* e) { return a.verificateToken4Morvicke(kMobile, "123456", e); },
         {{"phoneNumber", kMobile}, {"token", "123456"}}},
        {"updatePhoneNumber",
         [](ZVAccountUtil& a, ZVError* e) { return a.updatePhoneNumber4Morvicke(kMobile, e); },
         {{"phoneNumber", kMobile}}},
        {"updateDefaultCustomer",
         [](ZVAccountUtil& a, ZVError* e) { return a.changeDefaultCustomer("C-9", e); },
         {{"customerID", "C-9"}}},
    };
    for (const Wire& w : wires) {
        SCOPED_TRACE(w.method);
        // A reset maps status 1 to -1, the other operations to 1. The method is wrapped in a
        // std::string so that the characters are compared and not the two pointers.
        const std::pair<Json, int> statuses[] = {
            {0, 0}, {"1", w.method == std::string("setPassword") ? -1 : 1}, {7, -1}, {nullptr, -1}};
        for (const auto& [status, code] : statuses) {
            portal.answerOnce(w.method, reply({{"status", status}, {"errorMessage", "门户"}}));
            ZVError error;
            EXPECT_EQ(w.call(*account, &error), code) << status.dump();
        }
        EXPECT_EQ(sent(w.method), w.params);
        // An object without any member is as unusable as one without a readable status.
        portal.answerOnce(w.method, reply(Json::object()));
        ZVError error;
        EXPECT_EQ(w.call(*account, &error), -1);
    }
    // The reset replaces the message with its own text for status 2, while the code stays the same
    // -1 as for other failures.
    portal.answerOnce("setPassword", reply({{"status", 2}}));
    ZVError error;
    EXPECT_EQ(account->setNewPassword4Morvicke(kMobile, "abc123", 1, "K", &error), -1);
    EXPECT_EQ(error.errorMessage(), Text("Key值错误"));
}

TEST_F(AccountTest, ProfilePhotoIsShrunkOnlyWhenWide) {
    // Only the scale is changed and the other device facts are kept. At scale 2, one point is two
    // pixels, which the image sizes below rely on.
    core::DeviceFacts facts = core::device();
    facts.scale = 2;
    core::setDevice(facts);
    struct Case {
        int pointWidth;
        int wantPixels;
    };
    // 200 points are 400 pixels and stay as they are. 241 points are 482 pixels and come out as
    // 320, so the decision depends on the width in points and lies between these two.
    const Case cases[] = {{200, 400}, {241, 320}};
    for (const Case& c : cases) {
        // The picture is square, so the height check below also proves that shrinking keeps the
        // proportions.
        auto image = ui::Image::solid(c.pointWidth * 2, c.pointWidth * 2, {200, 30, 30, 255}, 2);
        ZVError error;
        portal.answerOnce("uploadPhoto", reply({{"status", 0}}));
        EXPECT_EQ(account->uploadPhoto4Morvicke(image, &error), 0);
        std::string photo = sent("uploadPhoto")["photo"].get<std::string>();
        // The photo travels as base64 in lines of at most 64 characters, parted by CR LF. The
        // breaks are removed before decoding.
        for (const std::string& line : core::text::split(photo, "\r\n")) EXPECT_LE(line.size(), 64u);
        auto bytes = core::text::base64Decode(core::text::replaceAllLiteral(photo, "\r\n", ""));
        ASSERT_TRUE(bytes.has_value());
        ASSERT_GE(bytes->size(), 2u);
        // The cast is needed because plain char may be signed, in which case the byte would
        // compare as -1 and not as 0xFF.
        EXPECT_EQ(static_cast<unsigned char>((*bytes)[0]), 0xFF);  // a JPEG stream
        EXPECT_EQ(static_cast<unsigned char>((*bytes)[1]), 0xD8);
        // Decodes what was sent, so the size is measured on the uploaded picture and not on the
        // source image.
        auto decoded = ui::Image::fromData(*bytes);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->pixelWidth(), c.wantPixels);
        EXPECT_EQ(decoded->pixelHeight(), c.wantPixels);
    }
}

}  // namespace
}  // namespace accounttest
