/*
 * Judges form fields by the shape of their text alone; no checksum is computed. The validators
 * hand their text and a pattern to a shared helper, which refuses a missing text before it asks
 * for a match of the whole.
 */
#include "foundation/ZVRegularExpressionUtil.h"

#include <string>

#include "platform/core/Text.h"

namespace {

bool matches(ZVRegularExpressionUtil::Text text, std::string_view pattern) {
    return text && core::text::matchesWhole(*text, pattern);
}

bool wordOfLength(ZVRegularExpressionUtil::Text text, int min, int max) {
    // Checked before the pattern is built, because {5,2} is no valid repeat count. Such bounds
    // refuse every text.
    if (min < 0 || max < min) return false;
    return matches(text, "^[A-Za-z0-9_]{" + std::to_string(min) + "," + std::to_string(max) + "}$");
}

}  // namespace

bool ZVRegularExpressionUtil::validateUserName(Text text) { return matches(text, "^[A-Za-z0-9_]{4,20}+$"); }

bool ZVRegularExpressionUtil::validateUserName(Text text, int min, int max) { return wordOfLength(text, min, max); }

bool ZVRegularExpressionUtil::validatePassword(Text text) { return wordOfLength(text, 6, 20); }

bool ZVRegularExpressionUtil::validatePassword(Text text, int min, int max) { return wordOfLength(text, min, max); }

bool ZVRegularExpressionUtil::validateNumber(Text text) { return matches(text, "^[0-9]+$"); }

bool ZVRegularExpressionUtil::validateVerifyCode(Text text) { return matches(text, "^[0-9]{6}$"); }

// A 1, then 3, 4, 5, 7 or 8, then nine more digits: 13812345678 splits into 138 and 12345678.
bool ZVRegularExpressionUtil::validateMobile(Text text) {
    return matches(text, R"(^((13[0-9])|(14[0-9])|(15[0-9])|(18[0-9])|(17[0-9]))\d{8}$)");
}

// Has no anchors of its own and relies on the whole-text match. The last domain part takes two to
// four letters.
bool ZVRegularExpressionUtil::validateEmail(Text text) {
    return matches(text, R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})");
}

bool ZVRegularExpressionUtil::validateBirthday(Text text) {
    // The pattern lets month and day drop their leading zero, so 1990111 would fit as 1990, 11, 1.
    // The length test is what refuses it.
    return text && core::text::utf16Length(*text) == 8 &&
           matches(text, R"(^(19|20|21)\d{2}(1[0-2]|0?[1-9])(0?[1-9]|[1-2][0-9]|3[0-1])$)");
}

bool ZVRegularExpressionUtil::validateBankCardNumber(Text text) { return matches(text, "^[0-9]{15,30}$"); }

bool ZVRegularExpressionUtil::validateBankCardLastNumber(Text text) { return matches(text, "^[0-9]{4}$"); }

bool ZVRegularExpressionUtil::validateCVNCode(Text text) { return matches(text, "^[0-9]{3}$"); }

bool ZVRegularExpressionUtil::validateIdentityCard(Text text) {
    // The x may stand only in the last place, which makes 15 or 18 characters in all.
    return matches(text, "^([0-9]{14}|[0-9]{17})[0-9xX]$");
}

bool ZVRegularExpressionUtil::validateMonth(Text text) { return matches(text, "^(0[0-9]|1[0-2])$"); }

bool ZVRegularExpressionUtil::validateYear(Text text) { return matches(text, "^[1-3][0-9]$"); }

bool ZVRegularExpressionUtil::validateNickname(Text text) {
    // "2-5 characters, then groups of an optional separator and 2-5 characters"
    // is the same language as "runs of two or more characters joined by single
    // separators". Written that way, with possessive runs, a long nickname that
    // fails cannot make the matcher backtrack through every way of cutting it.
    return matches(text, R"(^[\u4e00-\u9fa5]{2,}+(?:[\u2022\u00b7.][\u4e00-\u9fa5]{2,}+)*+$)");
}
