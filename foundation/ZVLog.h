#pragma once
// Exception logging, and the guard every service operation wraps its body in:
// a caught exception is logged with the operation's name and the operation
// answers its empty result instead.
#include <exception>
#include <string_view>
#include <type_traits>
#include <utility>

class ZVLog {
public:
    // One console line naming the operation, the exception's type and its
    // reason. Never throws.
    static void printException(const std::exception& exception, std::string_view functionName);
    // For a thrown value that is no std::exception.
    static void printUnknownException(std::string_view functionName);
};

// Runs `body`; on an exception logs it under `functionName` and returns
// `emptyValue` (for a void body: returns nothing).
template <class R, class F>
R zvGuard(std::string_view functionName, R emptyValue, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        ZVLog::printException(e, functionName);
    } catch (...) {
        ZVLog::printUnknownException(functionName);
    }
    return emptyValue;
}

// The same with the result type's empty (value-initialised) object.
template <class F>
auto zvGuard(std::string_view functionName, F&& body) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    try {
        return std::forward<F>(body)();
    } catch (const std::exception& e) {
        ZVLog::printException(e, functionName);
    } catch (...) {
        ZVLog::printUnknownException(functionName);
    }
    if constexpr (!std::is_void_v<R>) return R{};
}
