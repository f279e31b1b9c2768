/*
 * Formats a caught exception as one line and sends it to the log at info level. Both entry points
 * share writeLine() and swallow whatever is thrown while the line is built, since they run inside
 * catch handlers.
 */
#include "foundation/ZVLog.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "platform/core/Log.h"

namespace {

std::string typeName(const std::type_info& type) {
    int status = 0;
    // The demangler returns a malloc'ed buffer, hence std::free as the deleter. If it fails, the
    // raw type name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

void writeLine(std::string_view functionName, std::string_view name, std::string_view reason) {
    std::string line = "Function:[ ";
    line.append(functionName);
    line += " ] hasException:";
    line.append(name);
    line += ", exeption reason:";
    line.append(reason);
    core::log::info(line);
}

}  // namespace

void ZVLog::printException(const std::exception& exception, std::string_view functionName) {
    try {
        // typeid on the reference yields the thrown object's dynamic type, not std::exception.
        writeLine(functionName, typeName(typeid(exception)), exception.what());
    } catch (...) {
        // Logging must never turn a handled failure into a new one.
    }
}

void ZVLog::printUnknownException(std::string_view functionName) {
    try {
        writeLine(functionName, "unknown exception", "");
    } catch (...) {
    }
}
