#pragma once
// The answer of a play-right check: the result code name, the appendix to add
// to the play URL, the preview's appendix and its length. Empty texts when made.
#include <memory>
#include <string>

class ZVAuthErrorInfo {
public:
    virtual ~ZVAuthErrorInfo() = default;

    const std::string& errorCode() const { return errorCode_; }
    void setErrorCode(std::string v) { errorCode_ = std::move(v); }
    const std::string& strPreviewAppending() const { return strPreviewAppending_; }
    void setStrPreviewAppending(std::string v) { strPreviewAppending_ = std::move(v); }
    const std::string& strPlayAppending() const { return strPlayAppending_; }
    void setStrPlayAppending(std::string v) { strPlayAppending_ = std::move(v); }
    const std::string& previewDuration() const { return previewDuration_; }
    void setPreviewDuration(std::string v) { previewDuration_ = std::move(v); }

private:
    std::string errorCode_;
    std::string strPreviewAppending_;
    std::string strPlayAppending_;
    std::string previewDuration_;
};

using ZVAuthErrorInfoPtr = std::shared_ptr<ZVAuthErrorInfo>;

// The result code names a play-right check can give.
namespace zvauth {
inline constexpr const char* kOk = "authResultOk";
inline constexpr const char* kNeedLogin = "authResultNeedLogin";
inline constexpr const char* kNeedRelogin = "authResultNeedRelogin";
inline constexpr const char* kNoRight = "authResultNoRight";
inline constexpr const char* kFailUnknow = "authResultFailUnknow";
inline constexpr const char* kNeedLoginWithPreview = "authResultNeedLoginWithPreview";
inline constexpr const char* kNeedBuyWithPreview = "authResultNeedBuyWithPreview";
inline constexpr const char* kUserLoginAnotherArea = "authResultUserLoginAnotherArea";
inline constexpr const char* kNeedReBuyForExpire = "needReBuyForExpire";
inline constexpr const char* kNeedReBuyForTimesUseUp = "needReBuyForTimesUseUp";
inline constexpr const char* kProgramUnboundProduct = "programUnboundProduct";
inline constexpr const char* kUserNotExist = "userNotExist";
// The service bits of "acl=".
inline constexpr long long kAclLive = 1;
inline constexpr long long kAclTimeShift = 2;
inline constexpr long long kAclCatchUp = 4;
inline constexpr long long kAclVod = 8;
}  // namespace zvauth
