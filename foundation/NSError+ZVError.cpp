/*
 * Turns numeric result codes into errors or plain texts for the user. Account codes go through a
 * table, pay codes keep their number with one shared text, and login codes use a separate switch,
 * so the same number can mean different things in each.
 */
#include "foundation/NSError+ZVError.h"

#include <map>

#include "platform/core/Localization.h"

namespace {

const char* const kUnknownText = "未知错误";

// Built once, on the first call. Texts may repeat, as for 21 and 22, so a text does not identify
// its code.
const std::map<long, const char*>& accountTable() {
    static const std::map<long, const char*> table = {
        {-1, kUnknownText},
        {0, "成功"},
        {1, "失败"},
        {11, "信息不完整"},
        {12, "用户名已存在"},
        {13, "密码错误"},
        {21, "用户名应为4-32位字母或数字"},
        {22, "用户名应为4-32位字母或数字"},
        {23, "账户ID应为纯数字"},
        {31, "Email格式不正确"},
        {32, "Email长度不正确"},
        {41, "密码应为6-32位字母或数字"},
        {42, "密码应为6-32位字母或数字"},
        {43, "密码输入不一致"},
        {51, "设备受限"},
        {52, "账户ID不存在"},
        {53, "验证码过期，请重新获取"},
        {54, "密码不能为纯数字"},
        {55, "用户名不存在"},
        {56, "有未完成订单"},
        {57, "有未选择商品"},
        {58, "宽带错误"},
        {59, "手机号不匹配"},
        {60, "免费AP注册成功"},
        {66, "昵称无效"},
    };
    return table;
}

}  // namespace

core::ErrorPtr NSError_ZVError::accountErrorWithErrorCode(long code) {
    const auto& table = accountTable();
    auto it = table.find(code);
    if (it == table.end()) {
        // The original number is lost here: code 2 has no row and comes back as -1.
        return std::make_shared<core::Error>(kZVAccountErrorDomain, -1, core::localized(kUnknownText));
    }
    return std::make_shared<core::Error>(kZVAccountErrorDomain, code, core::localized(it->second));
}

core::ErrorPtr NSError_ZVError::payErrorWithErrorCode(long code) {
    return std::make_shared<core::Error>(kZVPayErrorDomain, code, core::localized(kUnknownText));
}

// Unlisted codes, zero included, get the general retry text.
std::string NSError_ZVError::errorMessageFromErrorCode(long code) {
    switch (code) {
    case 693: return "终端绑定设备数量超过限制，请联系客服";
    case 9984: return "用户已注销，请重新注册";
    case 662: return "用户名或密码错误";
    case 669: return "密码错误，请重新输入";
    case 668: return "用户未激活，请联系客服";
    default: return "认证发生错误，请稍候重试";
    }
}
