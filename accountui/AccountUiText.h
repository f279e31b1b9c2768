#pragma once
// Small helpers the account dialogs share.
#include <string>

#include "platform/core/Text.h"

namespace accountui {

// A present text: non-empty (field texts are never null here).
inline bool present(const std::string& s) { return !s.empty(); }
// Lengths as the platform counts them (UTF-16 units).
inline long long length(const std::string& s) { return static_cast<long long>(core::text::utf16Length(s)); }

}  // namespace accountui
