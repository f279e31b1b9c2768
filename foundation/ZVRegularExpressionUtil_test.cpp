/*
 * Runs the form validators over tables that pair a text, or a missing one, with the expected
 * verdict. One helper walks each table and names the validator and the input when a verdict
 * differs. Many cases sit just inside or just outside a limit, so a pattern that grows or shrinks
 * by one character fails on a named case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/ZVRegularExpressionUtil.h"

namespace {

using V = ZVRegularExpressionUtil;
using Check = std::function<bool(V::Text)>;

struct Case {
    // An owning string, because the validators take only a view and texts such as std::string(20,
    // 'a') are temporaries.
    std::optional<std::string> text;
    bool valid;
};

void expectAll(const char* name, const Check& check, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // The view points into the case, which outlives the call. A missing text stays nullopt and
        // is not turned into an empty one.
        V::Text text = c.text ? V::Text(*c.text) : std::nullopt;
        // EXPECT and not ASSERT, so the later cases still run after a failure.
        EXPECT_EQ(check(text), c.valid) << name << ": " << (c.text ? *c.text : "<missing>");
    }
}

const std::nullopt_t missing = std::nullopt;

TEST(ZVRegularExpressionUtilTest, UserNameAndPassword) {
    // The lambda picks the one-argument overload; the bare overloaded name could not be turned
    // into a Check. The "abcd\n" case is there because $ in many regex engines also matches before
    // a final newline.
    expectAll("userName", [](V::Text t) { return V::validateUserName(t); },
              {{"abcd", true},
               {"abc", false},
               {std::string(20, 'a'), true},
               {std::string(21, 'a'), false},
               {"user_01", true},
               {"user-01", false},
               {"user 01", false},
               {"用户名字", false},
               {"", false},
               {"abcd\n", false},
               {missing, false}});
    expectAll("userName 2..3", [](V::Text t) { return V::validateUserName(t, 2, 3); },
              {{"a", false}, {"ab", true}, {"abc", true}, {"abcd", false}});
    // Reversed bounds refuse even a text whose length lies between them.
    expectAll("userName bad bounds", [](V::Text t) { return V::validateUserName(t, 5, 2); }, {{"abc", false}});
    // The Chinese text has six characters, a permitted length, so only the character set can
    // refuse it.
    expectAll("password", [](V::Text t) { return V::validatePassword(t); },
              {{"12345", false},
               {"123456", true},
               {std::string(20, '9'), true},
               {std::string(21, '9'), false},
               {"pass_word", true},
               {"pass.word", false},
               {"密码密码密码", false},
               {missing, false}});
    expectAll("password 1..1", [](V::Text t) { return V::validatePassword(t, 1, 1); },
              {{"", false}, {"x", true}, {"xy", false}});
}

TEST(ZVRegularExpressionUtilTest, DigitForms) {
    // The full-width digits must fail, since [0-9] covers ASCII digits alone.
    expectAll("number", V::validateNumber,
              {{"0", true},
               {"0123456789", true},
               {"", false},
               {"-1", false},
               {"1.5", false},
               {"１２", false},
               {missing, false}});
    expectAll("verifyCode", V::validateVerifyCode,
              {{"123456", true}, {"12345", false}, {"1234567", false}, {"12345a", false}, {missing, false}});
    // Lengths 14 and 31 lie just outside 15 to 30. Spaces are not stripped, so a grouped number
    // fails.
    expectAll("bankCard", V::validateBankCardNumber,
              {{std::string(14, '6'), false},
               {std::string(15, '6'), true},
               {std::string(30, '6'), true},
               {std::string(31, '6'), false},
               {"6222 0000 0000 0000", false}});
    expectAll("bankCardLast", V::validateBankCardLastNumber, {{"1234", true}, {"123", false}, {"12345", false}});
    expectAll("cvn", V::validateCVNCode, {{"123", true}, {"12", false}, {"1234", false}, {"12a", false}});
    // An x counts towards the length: 14 digits and x make a permitted 15, while 18 digits and x
    // make 19.
    expectAll("identityCard", V::validateIdentityCard,
              {{std::string(15, '1'), true},
               {std::string(18, '1'), true},
               {std::string(17, '1') + "x", true},
               {std::string(17, '1') + "X", true},
               {std::string(14, '1') + "x", true},
               {std::string(16, '1'), false},
               {std::string(17, '1') + "y", false},
               {std::string(19, '1'), false},
               {std::string(18, '1') + "x", false}});
    expectAll("month", V::validateMonth,
              {{"00", true},
               {"01", true},
               {"09", true},
               {"10", true},
               {"12", true},
               {"13", false},
               {"1", false},
               {"001", false}});
    // Exactly two digits from 10 to 39, so 2025 fails on length, and 09 and 40 on range.
    expectAll("year", V::validateYear,
              {{"10", true}, {"25", true}, {"39", true}, {"09", false}, {"40", false}, {"2025", false}});
}

TEST(ZVRegularExpressionUtilTest, MobileEmailBirthday) {
    // 160, 190 and 128 are prefixes outside the pattern, and a country code is not stripped.
    expectAll("mobile", V::validateMobile,
              {{"13812345678", true},
               {"14012345678", true},
               {"15912345678", true},
               {"17012345678", true},
               {"18612345678", true},
               {"16012345678", false},
               {"19012345678", false},
               {"12812345678", false},
               {"1381234567", false},
               {"138123456789", false},
               {"+8613812345678", false},
               {missing, false}});
    expectAll("email", V::validateEmail,
              {{"a.b_c%d+e-f@example.com", true},
               {"x@sub.example.cn", true},
               {"x@example.c", false},
               {"x@example.comcn", false},
               {"x@@example.com", false},
               {"@example.com", false},
               {"x example@a.com", false},
               {"张三@example.com", false}});
    // 1990111 is refused by the length test alone, whereas 1990-1-1 has eight characters and is
    // refused by the pattern.
    expectAll("birthday", V::validateBirthday,
              {{"19900101", true},
               {"20151231", true},
               {"21000930", true},
               {"18991231", false},
               {"22000101", false},
               {"19901301", false},
               {"19900132", false},
               {"1990111", false},
               {"199011011", false},
               {"1990-1-1", false},
               {missing, false}});
}

TEST(ZVRegularExpressionUtilTest, Nickname) {
    // Three different separators are accepted, but only singly and between runs of two or more
    // characters, so a lone character after a separator fails.
    expectAll("nickname", V::validateNickname,
              {{"张三", true},
               {"张三丰", true},
               {"欧阳娜娜娜", true},
               {"张", false},
               {"阿卜杜拉·买买提", true},
               {"阿卜杜拉•买买提", true},
               {"阿卜杜拉.买买提", true},
               {"阿卜杜拉买买提", true},
               {"张三··李四", false},
               {"·张三", false},
               {"张三·", false},
               {"张三·李", false},
               {"张三 李四", false},
               {"zhang", false},
               {"", false},
               {missing, false}});
    // A long near-miss must be refused (and promptly: no backtracking blow-up).
    std::string longName;
    for (int i = 0; i < 200; ++i) longName += "张";
    // The added "a" makes the match fail only after all 200 characters are consumed, the costliest
    // place for a backtracking matcher.
    expectAll("nickname long", V::validateNickname, {{longName, true}, {longName + "a", false}});
}

}  // namespace
