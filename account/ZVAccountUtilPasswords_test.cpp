// Registration, the name check, SMS codes and the password operations.
#include <gtest/gtest.h>

#include "account/testing/AccountTestFixture.h"
#include "foundation/NSError+ZVError.h"
#include "platform/core/Dates.h"

namespace accounttest {
namespace {

using core::Json;

// Eleven digits starting with 1. The invalid numbers in these tests differ from it in length or
// first digit.
const char* const kMobile = "13800138000";

// ---- registration --------------------------------------------------------------------------

struct RegistrationInput {
    // The defaults form a request that passes every check, so a test can alter a single field and
    // know what caused the result. The e-mail, apIp and apMac are left empty or missing because
    // they are optional.
    Text user = "alice01";
    Text password = "abc123";
    Text confirm = "abc123";
    Text email = "";
    Text apIp = std::nullopt;
    Text apMac = "";
    Text phone = kMobile;
    Text code = "654321";
};

int registerWith(ZVAccountUtil& account, const RegistrationInput& in, ZVError* error) {
    return account.regist4Kostrel(in.user, in.password, in.confirm, in.email, in.apIp, in.apMac, in.phone, in.code,
                                  error);
}

TEST_F(AccountTest, RegistrationChecksTheFormInOrder) {
    // Starts from a fresh valid form each time, so no change leaks from one case into the next.
    auto with = [](auto change) {
        RegistrationInput in;
        change(in);
        return in;
    };
    struct Case {
        const char* what;
        RegistrationInput input;
        int code;
    };
    const std::string email33 = std::string(26, 'a') + "@qq.com";  // 33 characters, matching
    const Case cases[] = {
        {"no user", with([](auto& i) { i.user = std::nullopt; }), 11},
        {"no password", with([](auto& i) { i.password = ""; }), 11},
        {"no confirmation", with([](auto& i) { i.confirm = std::nullopt; }), 11},
        {"no SMS code", with([](auto& i) { i.code = ""; }), 11},
        {"no phone", with([](auto& i) { i.phone = std::nullopt; }), 11},
        {"ten-digit phone before a bad password", with([](auto& i) {
             // Both fields are invalid. Getting 22 rather than a password code shows that the
             // phone is tested first.
             i.phone = "1380013800";
             i.password = "1";
         }),
         22},
        {"bad e-mail", with([](auto& i) { i.email = "not mail"; }), 31},
        {"long e-mail", with([email33](auto& i) { i.email = email33; }), 32},
        {"confirmation differs", with([](auto& i) { i.confirm = "abc124"; }), 43},
        {"digits only", with([](auto& i) { i.password = i.confirm = "12345678"; }), 54},
        {"too short", with([](auto& i) { i.password = i.confirm = "ab12"; }), 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVError error;
        EXPECT_EQ(registerWith(*account, c.input, &error), c.code);
    }
    // Counted after the loop, so it covers every case: none of the refused forms may have caused a
    // request.
    EXPECT_EQ(portal.requestCount(), 0u);
}

// Compares the whole form, so an extra key fails the test just as a missing or wrong one does.
TEST_F(AccountTest, RegistrationSendsTheFormWithTheAccessPointRule) {
    // The time zone outlives this test's local state, so it is saved here and put back at the end.
    // Fixing it makes the expected effDate independent of the machine.
    const std::string zone = core::dates::deviceTimeZone();
    core::dates::setDeviceTimeZone("Asia/Shanghai");
    struct Case {
        Text apIp, apMac, email;
    };
    // A missing apIp and an empty one must both drop the key, while the third case sends it. The
    // apMac and email keys are expected in all three, even when empty.
    const Case cases[] = {
        {std::nullopt, "", ""},
        {"", "aa:bb:cc:dd:ee:ff", ""},
        {"10.0.0.9", "", "a.b@c-d.com"},
    };
    for (const Case& c : cases) {
        RegistrationInput in;
        in.apIp = c.apIp;
        in.apMac = c.apMac;
        in.email = c.email;
        // The space is deliberate: this registration refuses digits-only and wrongly sized
        // passwords but has no rule about other characters.
        in.password = in.confirm = "pass word";
        ZVError error;
        registerWith(*account, in, &error);
        Json want = {{"user", "alice01"}, {"email", *c.email}, {"password", digest("pass word")}};
        if (c.apIp && !c.apIp->empty()) want["apIp"] = *c.apIp;
        want["apMac"] = *c.apMac;
        // Shanghai is eight hours ahead of UTC, so 08:00 there corresponds to midnight UTC on 1
        // January.
        want["effDate"] = "20260101080000";  // the virtual clock's start, in the device's zone
        want["expDate"] = "20991231235959";
        want["phoneNumber"] = kMobile;
        want["token"] = "654321";
        EXPECT_EQ(sent("registered"), want);
    }
    // The loop uses EXPECT, which does not leave the function on a mismatch, so the zone is
    // restored even when a comparison fails.
    core::dates::setDeviceTimeZone(zone);
}

TEST_F(AccountTest, RegistrationMapsTheReply) {
    struct Case {
        Answer answer;
        int code;
        Text message;
    };
    // A status may be a number or a numeric string. The message must survive when the reply's own
    // is absent, empty or null, and also when the status is null, even though that reply does
    // carry a text.
    const Case cases[] = {
        {reply({{"status", 0}, {"errorMessage", "注册成功"}}), 0, "注册成功"},
        {reply({{"status", "1"}, {"errorMessage", "失败了"}}), 1, "失败了"},
        {reply({{"status", 2}}), 12, "keep"},
        {reply({{"status", 3}, {"errorMessage", ""}}), 53, "keep"},
        {reply({{"status", 4}, {"errorMessage", nullptr}}), 60, "keep"},
        {reply({{"status", 5}}), -1, "keep"},
        {reply({{"status", nullptr}, {"errorMessage", "x"}}), -1, "keep"},
        {reply(Json::object()), -1, "keep"},
        {reply(Json::array()), -1, "keep"},
        {Answer::rawReturn("x"), -1, "keep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        portal.answerOnce("registered", c.answer);
        ZVError error;
        // A known starting text makes an unwanted write visible; with an empty error, "not
        // touched" and "cleared" could look alike.
        error.setErrorMessage("keep");
        EXPECT_EQ(registerWith(*account, RegistrationInput{}, &error), c.code);
        EXPECT_EQ(error.errorMessage(), c.message);
    }
}

// ---- name check and SMS code -------------------------------------------------------------------

TEST_F(AccountTest, NameCheckAndSmsCodeMapTheReply) {
    // The same answer is given to both operations, with a separate expected code for each, because
    // they read the status differently.
    struct Case {
        Answer answer;
        int name;
        int sms;
    };
    // Status 1 means 12 for the name check but 1 for the SMS code, and status 2 gives -1 and 59.
    // For replies that cannot be used, the name check falls back to -1 and the SMS request to 1.
    const Case cases[] = {
        {reply({{"status", 0}, {"errorMessage", "m"}}), 0, 0},
        {reply({{"status", "1"}, {"errorMessage", "m"}}), 12, 1},
        {reply({{"status", 2}, {"errorMessage", "m"}}), -1, 59},
        {reply({{"status", 9}, {"errorMessage", "m"}}), -1, 1},
        {reply({{"status", nullptr}}), -1, 1},
        {reply(Json::array()), -1, 1},
        {Answer::rawReturn("x"), -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal.answerOnce("checkNameExists", c.answer);
        portal.answerOnce("getToken", c.answer);
        ZVError nameError, smsError;
        EXPECT_EQ(account->checkNameExists("alice01", &nameError), c.name);
        EXPECT_EQ(account->getToken4Kostrel(kMobile, "alice01", &smsError), c.sms);
        // The object test comes first so that the key is looked up only in objects. A message is
        // expected for any non-null status, even 0 or the unlisted 9.
        bool usable = c.answer.json.is_object() && !c.answer.json["status"].is_null();
        EXPECT_EQ(nameError.errorMessage(), usable ? Text("m") : std::nullopt);
        EXPECT_EQ(smsError.errorMessage(), usable ? Text("m") : std::nullopt);
    }
    EXPECT_EQ(sent("checkNameExists"), Json({{"user", "alice01"}}));
    // The phone number is expected under "user" and the account name under "userName".
    EXPECT_EQ(sent("getToken"), Json({{"user", kMobile}, {"userName", "alice01"}}));
}

TEST_F(AccountTest, SmsCodeRequestSendsTheUserNameOnlyWhenGiven) {
    ZVError error;
    // An empty name must behave like a missing one. The call to getToken below passes no name at
    // all and has to produce the same form.
    account->getToken4Kostrel(kMobile, "", &error);
    EXPECT_EQ(sent("getToken"), Json({{"user", kMobile}}));
    account->getToken(kMobile, &error);
    EXPECT_EQ(sent("getToken"), Json({{"user", kMobile}}));
}

TEST_F(AccountTest, NameCheckAndSmsCodeRefuseMissingInput) {
    ZVError error;
    EXPECT_EQ(account->checkNameExists("", &error), 11);
    EXPECT_EQ(account->checkNameExists(std::nullopt, &error), 11);
    // In order: missing, empty, one digit too short, wrong first digit, and one digit too long.
    // All share code 22.
    for (Text phone : {Text(), Text(""), Text("1380013800"), Text("23800138000"), Text("138001380001")})
        EXPECT_EQ(account->getToken4Kostrel(phone, "alice", &error), 22) << phone.value_or("<none>");
    EXPECT_EQ(portal.requestCount(), 0u);
}

// ---- password change or reset --------------------------------------------------------------------

TEST_F(AccountTest, ModifyPasswordChecksInOrder) {
    // The reset field becomes isFindBack and so decides which of the other fields are required.
    struct Case {
        const char* what;
        Text user, phone, oldPassword, newPassword, confirm, code;
        bool reset;
        int result;
    };
    // The fourth row has no old password and still gets as far as 43, which proves that a reset
    // does not ask for it. The change rows leave user, phone and code empty and are refused for
    // other reasons, so those fields are not required there.
    const Case cases[] = {
        {"reset needs the user", "", kMobile, std::nullopt, "new123", "new123", "654321", true, 11},
        {"reset needs the phone", "alice", std::nullopt, std::nullopt, "new123", "new123", "654321", true, 11},
        {"reset needs the code", "alice", kMobile, std::nullopt, "new123", "new123", "", true, 11},
        {"reset needs no old password", "alice", kMobile, std::nullopt, "new1", "new2", "654321", true, 43},
        {"change needs the old password", "", "", "", "new123", "new123", "", false, 11},
        {"change needs the confirmation", "", "", "old123", "new123", std::nullopt, "", false, 11},
        {"digits only", "", "", "old123", "123456", "123456", "", false, 54},
        {"three letters", "", "", "old123", "abc", "abc", "", false, 41},
        {"33 characters", "", "", "old123", std::string(33, 'x'), std::string(33, 'x'), "", false, 41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZVError error;
        EXPECT_EQ(
            account->modifyPassword(c.user, c.phone, c.oldPassword, c.newPassword, c.confirm, c.code, c.reset, &error),
            c.result);
    }
    EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(AccountTest, ModifyPasswordSendsTheOldPasswordForm) {
    struct Case {
        Text oldPassword;
        std::string want;
    };
    // Missing and empty are different inputs on the wire: the first is sent as the digest of an
    // empty string, the second as a plain empty string.
    const Case cases[] = {
        {std::nullopt, digest("")},
        {"", ""},
        {"old 123", digest("old 123")},
    };
    for (const Case& c : cases) {
        ZVError error;
        // Runs as a reset, because a change would refuse the first two cases with 11 before
        // anything was sent. "new1" has exactly the minimum of four characters.
        account->modifyPassword("alice", kMobile, c.oldPassword, "new1", "new1", "654321", true, &error);
        Json want = {{"user", "alice"},
                     {"phoneNumber", kMobile},
                     {"oldPassword", c.want},
                     {"newPassword", digest("new1")},
                     {"token", "654321"}};
        EXPECT_EQ(sent("modifyPassword"), want);
    }
}

TEST_F(AccountTest, ModifyPasswordMapsTheReply) {
    struct Case {
        Answer answer;
        int code;
    };
    // Covers each listed status once, one given as a string, then an unlisted one, a null status
    // and two empty replies, which all give -1.
    const Case cases[] = {
        {reply({{"status", 0}}), 0},        {reply({{"status", "1"}}), 1}, {reply({{"status", 2}}), 55},
        {reply({{"status", 3}}), 13},       {reply({{"status", 4}}), 53},  {reply({{"status", 5}}), -1},
        {reply({{"status", nullptr}}), -1}, {reply(Json::object()), -1},   {reply(Json::array()), -1},
    };
    for (const Case& c : cases) {
        portal.answerOnce("modifyPassword", c.answer);
        ZVError error;
        // Runs as a change with user, phone and code empty, so it also shows that such a form is
        // accepted and sent.
        EXPECT_EQ(account->modifyPassword("", "", "old123", "new123", "new123", "", false, &error), c.code)
            << c.answer.json.dump();
    }
}

// ---- plain password change ---------------------------------------------------------------------------

TEST_F(AccountTest, PlainPasswordChangeRules) {
    struct Case {
        Text oldPassword, newPassword, confirm;
        int code;
    };
    // Each row passes the checks before the one it targets. The second has a valid new password,
    // so its 41 can only come from the three-character old one.
    const Case cases[] = {
        {std::nullopt, "abcdef", "abcdef", 11},
        {"abc", "abcdef", "abcdef", 41},
        {"old123", "abcdef", "abcdeg", 43},
        // The character rule (6 to 32) is tested before the length rule.
        {"old123", "abc", "abc", 42},
        {"old123", "abc-def", "abc-def", 42},
    };
    for (const Case& c : cases) {
        core::ErrorPtr error;
        EXPECT_EQ(account->changePassword(c.oldPassword, c.newPassword, c.confirm, &error), c.code);
        // ASSERT stops the test here if no error was set; the lines below dereference it.
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain, kZVAccountErrorDomain);
        // The error object must carry the same code as the return value when the form is refused
        // locally.
        EXPECT_EQ(error->code, c.code);
    }
    EXPECT_EQ(portal.requestCount(), 0u);
}

TEST_F(AccountTest, PlainPasswordChangeReply) {
    struct Case {
        Answer answer;
        int code;
        long errorCode;  // 0: no error
        const char* description;
    };
    // The return value and the error code are separate: status "2" returns 1 but leaves 2 in the
    // error. A null status gives -1 in both, and an array reply returns -1 without an error
    // object.
    const Case cases[] = {
        {reply({{"status", 0}}), 0, 0, ""},
        {reply({{"status", "2"}, {"errorMessage", "原密码错误"}}), 1, 2, "原密码错误"},
        {reply({{"status", nullptr}}), -1, -1, "未知错误"},
        {reply(Json::array()), -1, 0, ""},
    };
    for (const Case& c : cases) {
        portal.answerOnce("changePassword", c.answer);
        core::ErrorPtr error;
        // The old password contains a space because only its length is checked, while the new one
        // has to meet the character rule.
        EXPECT_EQ(account->changePassword("old 123", "new_123", "new_123", &error), c.code);
        if (c.errorCode == 0) {
            EXPECT_EQ(error, nullptr);
        } else {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->code, c.errorCode);
            EXPECT_EQ(error->localizedDescription, c.description);
        }
    }
    // There is no user name in this form. Every case sends the same input, so one comparison after
    // the loop is enough.
    EXPECT_EQ(sent("changePassword"),
              Json({{"oldPassword", digest("old 123")}, {"newPassword", digest("new_123")}, {"protected", "1"}}));
}

// ---- plain registration --------------------------------------------------------------------------------

TEST_F(AccountTest, PlainRegistrationRulesAndWire) {
    struct Case {
        Text user, email, password, confirm;
        int code;
    };
    // The long address has 28 letters plus the five characters of "@b.cn", 33 in all, one over the
    // limit. In the last row "abc12" is too short, yet the code is 42, because the password
    // pattern includes the length and runs before the length test.
    const Case cases[] = {
        {"alice", "", "abc123", "abc123", 11},
        {"abc", "a@b.cn", "abc123", "abc123", 21},
        {"ali ce", "a@b.cn", "abc123", "abc123", 22},
        {"alice", "a@b", "abc123", "abc123", 31},
        {"alice", std::string(28, 'a') + "@b.cn", "abc123", "abc123", 32},
        {"alice", "a@b.cn", "abc123", "abc124", 43},
        {"alice", "a@b.cn", "abc-123", "abc-123", 42},
        {"alice", "a@b.cn", "abc12", "abc12", 42},
    };
    for (const Case& c : cases) {
        core::ErrorPtr error;
        EXPECT_EQ(
            account->regist(c.user, std::nullopt, c.email, c.password, c.confirm, std::nullopt, std::nullopt, &error),
            c.code);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code, c.code);
    }
    // Must come before the accepted form below, which does send a request.
    EXPECT_EQ(portal.requestCount(), 0u);

    core::ErrorPtr error;
    // The phone is empty and the card password is missing; neither may appear as a key in the
    // form. The card number is present and is sent as it is.
    account->regist("alice", "", "a@b.cn", "abc_123", "abc_123", "8812", std::nullopt, &error);
    EXPECT_EQ(sent("register"), Json({{"user", "alice"},
                                      {"email", "a@b.cn"},
                                      {"password", digest("abc_123")},
                                      {"cardNumber", "8812"},
                                      {"protected", "1"}}));
}

TEST_F(AccountTest, PlainRegistrationRefusalIsNoSuccess) {
    struct Case {
        Answer answer;
        int code;
        long errorCode;  // 0: none
    };
    // Statuses 1 and 5001 both return 1, and only the error code tells them apart. The string "0"
    // counts as success, and its message must not create an error. Replies without a usable status
    // give -1 in both places.
    const Case cases[] = {
        {reply({{"status", 0}}), 0, 0},
        {reply({{"status", "0"}, {"errorMessage", "ok"}}), 0, 0},
        {reply({{"status", 1}, {"errorMessage", "用户名重复"}}), 1, 1},
        {reply({{"status", 5001}, {"errorMessage", "用户名重复"}}), 1, 5001},
        {reply({{"errorMessage", "no status"}}), -1, -1},
        {reply(Json::array()), -1, -1},
        {Answer::rawReturn("x"), -1, -1},
    };
    for (const Case& c : cases) {
        portal.answerOnce("register", c.answer);
        core::ErrorPtr error;
        EXPECT_EQ(
            account->regist("alice", std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt, std::nullopt, &error),
            c.code)
            << c.answer.json.dump();
        if (c.errorCode == 0) {
            EXPECT_EQ(error, nullptr);
        } else {
            // Guards the dereferences that follow, as a null error would otherwise crash the run
            // instead of failing this test.
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain, kZVAccountErrorDomain);
            EXPECT_EQ(error->code, c.errorCode);
        }
    }
    // From here the portal cannot be reached. This comes last because the cases above need its
    // answers.
    portalGone();
    core::ErrorPtr error;
    EXPECT_EQ(account->regist("alice", std::nullopt, "a@b.cn", "abc123", "abc123", std::nullopt, std::nullopt, &error),
              -1);
    ASSERT_NE(error, nullptr);
    // The code is the transport's own, not one of the account codes, which shows that a network
    // error is passed through unchanged while the return value is the general -1.
    EXPECT_EQ(error->code, core::urlerror::CannotConnectToHost);
}

TEST_F(AccountTest, Validators) {
    // Six characters with an underscore pass, five do not and neither do 33, so this validator
    // checks the length along with the characters.
    EXPECT_TRUE(account->isEnglishOrNumberOr_("abc_12"));
    EXPECT_FALSE(account->isEnglishOrNumberOr_("abc12"));
    EXPECT_FALSE(account->isEnglishOrNumberOr_(std::string(33, 'a')));
    // A missing text is refused rather than treated as an error by the caller.
    EXPECT_FALSE(account->isEnglishOrNumberOr_(std::nullopt));
    // Not anchored: surrounding text is allowed.
    EXPECT_TRUE(account->validateUserEmail("mail: a.b@c.com, thanks"));
    EXPECT_FALSE(account->validateUserEmail("a@b"));
    // Only the start has to be a digit: "1abc" passes and "a1" does not. An empty text has no
    // first digit and fails.
    EXPECT_TRUE(account->isNumber("1abc"));
    EXPECT_FALSE(account->isNumber("a1"));
    EXPECT_FALSE(account->isNumber(""));
}

}  // namespace
}  // namespace accounttest
