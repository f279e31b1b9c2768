#pragma once
// Reading the account replies and preparing the account requests, shared by
// the service's operation files.
#include <optional>
#include <string>

#include "foundation/ZVError.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "portal/ZVNetworkUtil.h"

namespace zvaccount {

using Text = std::optional<std::string>;

// A non-empty text.
bool present(const Text& text);
// The text, or "" when not given.
std::string orEmpty(const Text& text);
// Length as the forms count it (UTF-16 units).
size_t length(const Text& text);

// The digest the portal expects of a typed password; an absent one is
// digested as the empty text.
std::string digest(const Text& password, bool removeBlanks);

// The reply object of a result, or nullptr when there is none or it is no
// object.
const core::Json* replyObject(const ZVNetworkResult& result);
// An object with at least one member.
bool isNonEmptyObject(const core::Json* value);

// The status when it is usable: a number, or a text of digits with an
// optional sign. Null, absent, or anything else (true, {}, "abc") is not: a
// reply that cannot say what happened never counts as a success.
std::optional<long long> usableStatus(const core::Json& reply);
// Status 0 for the operations that demand it exactly: the text "0", or the
// number 0 that the rest of the portal's replies use as well.
bool isStatusZero(const core::Json& reply);

// The reply's errorMessage as a message (a number in its printed form);
// nullopt when absent or null.
Text errorMessageOf(const core::Json& reply);
// Writes the errorMessage into the caller's slot whatever it holds.
void copyErrorMessage(ZVError* slot, const core::Json& reply);
// Writes it only when it is a non-empty text.
void copyPresentErrorMessage(ZVError* slot, const core::Json& reply);

void setMessage(ZVError* slot, const std::string& message);
void setError(core::ErrorPtr* slot, core::ErrorPtr error);
core::ErrorPtr accountError(long code);
core::ErrorPtr accountError(long code, const std::string& description);

}  // namespace zvaccount
