#pragma once
// Form validators. Each compares the whole text with its pattern; a missing
// text (nullopt) is refused.
#include <optional>
#include <string_view>

class ZVRegularExpressionUtil {
public:
    using Text = std::optional<std::string_view>;

    static bool validateUserName(Text text);  // 4-20 of A-Z a-z 0-9 _
    static bool validateUserName(Text text, int min, int max);
    static bool validatePassword(Text text);  // 6-20 of A-Z a-z 0-9 _
    static bool validatePassword(Text text, int min, int max);
    static bool validateNumber(Text text);
    static bool validateVerifyCode(Text text);  // six digits
    static bool validateMobile(Text text);
    static bool validateEmail(Text text);
    static bool validateBirthday(Text text);  // yyyyMMdd
    static bool validateBankCardNumber(Text text);
    static bool validateBankCardLastNumber(Text text);
    static bool validateCVNCode(Text text);
    static bool validateIdentityCard(Text text);
    static bool validateMonth(Text text);
    static bool validateYear(Text text);
    static bool validateNickname(Text text);
};
