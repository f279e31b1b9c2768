#pragma once
// Helpers shared by the cloud service's source files.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonFwd.h"
#include "platform/core/JsonUtil.h"
#include "portal/ZVNetworkUtil.h"

namespace zvcloud {

// The list under `key` of the reply's "data", or nullptr when the reply is no
// object, has no "data" or no such list.
const core::Json* replyList(const ZVNetworkResult& result, const char* key);

// "(\n    a,\n    b\n)" for the console.
template <class List>
std::string describeList(const List& list) {
    std::string text = "(";
    bool first = true;
    for (const auto& item : list) {
        text += first ? "\n    " : ",\n    ";
        text += item ? item->description() : std::string("(null)");
        first = false;
    }
    return text + "\n)";
}

}  // namespace zvcloud
