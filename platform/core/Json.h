#pragma once
// JSON keeps insertion order everywhere: the portal's dictionaries are read "in
// key order" by several rules, and that order must be the one the reply had.
#include <nlohmann/json.hpp>

namespace core {
using Json = nlohmann::ordered_json;
}  // namespace core
