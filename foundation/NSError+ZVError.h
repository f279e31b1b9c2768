#pragma once
// The account and pay error domains: a portal code becomes an error whose
// description is the text the user reads.
#include <string>

#include "platform/core/Error.h"

inline constexpr const char* kZVAccountErrorDomain = "com.corvane.accountError";
inline constexpr const char* kZVPayErrorDomain = "com.corvane.payError";

class NSError_ZVError {
public:
    // A code without a row becomes code -1 with the text of -1.
    static core::ErrorPtr accountErrorWithErrorCode(long code);
    // No pay code table is known: the code is kept and the text is that of an
    // unknown error.
    static core::ErrorPtr payErrorWithErrorCode(long code);
    // The text for a portal login result code.
    static std::string errorMessageFromErrorCode(long code);
};
