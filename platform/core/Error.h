#pragma once
// The platform's error object: a domain, a code and a description, plus typed
// extra information. Services hand it out through an error out-argument.
#include <memory>
#include <string>

#include "platform/core/NotificationCenter.h"

namespace core {

class Error {
public:
    Error() = default;
    Error(std::string domain, long code, std::string description = {}, UserInfo userInfo = {})
        : domain(std::move(domain)),
          code(code),
          localizedDescription(std::move(description)),
          userInfo(std::move(userInfo)) {}
    virtual ~Error() = default;

    std::string domain;
    long code = 0;
    std::string localizedDescription;
    UserInfo userInfo;
};

using ErrorPtr = std::shared_ptr<Error>;

// The URL-loading domain and the codes callers test for.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
namespace urlerror {
inline constexpr long Unknown = -1;
inline constexpr long Cancelled = -999;
inline constexpr long BadURL = -1000;
inline constexpr long TimedOut = -1001;
inline constexpr long UnsupportedURL = -1002;
inline constexpr long CannotFindHost = -1003;
inline constexpr long CannotConnectToHost = -1004;
inline constexpr long NetworkConnectionLost = -1005;
inline constexpr long NotConnectedToInternet = -1009;
inline constexpr long BadServerResponse = -1011;
inline constexpr long CannotWriteToFile = -3003;
}  // namespace urlerror

}  // namespace core
