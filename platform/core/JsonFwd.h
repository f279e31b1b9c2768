#pragma once
// The JSON value type by name only, for headers that pass it by reference or
// declare functions over it; the sources that read or build values include
// platform/core/Json.h. The full header is among the costliest to compile.
#include <nlohmann/json_fwd.hpp>

namespace core {
using Json = nlohmann::ordered_json;
}  // namespace core
