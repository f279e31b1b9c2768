#pragma once
// The steps every pay and business operation shares, for the service files.
#include <optional>
#include <string>

#include "foundation/ZVError.h"
#include "platform/core/Error.h"
#include "platform/core/JsonFwd.h"
#include "portal/ZVNetworkUtil.h"

namespace zvpay {

using Text = std::optional<std::string>;

// A required text: non-empty.
bool present(const Text& text);
// "Optional, empty": the text, or "" when it is not present.
std::string orEmpty(const Text& text);
// "Unchecked": the text as given; an absent one cannot go into the request
// and throws, which the operation's guard turns into its empty result.
const std::string& unchecked(const Text& text);
// "Optional, left out": sets the key only when the text is present.
void putIfPresent(core::Json& params, const char* key, const Text& text);

// A non-empty JSON object.
bool isNonEmptyObject(const core::Json* value);
// "status" is "0" or the number 0.
bool isStatusZero(const core::Json& reply);

// The reply when it is a non-empty object. A transport failure writes the
// time-out text into the message slot, or hands the error back.
const core::Json* usableReply(const ZVNetworkResult& result, ZVError* slot, const char* timeoutText);
const core::Json* usableReply(const ZVNetworkResult& result, core::ErrorPtr* slot);
// The reply points into the result: keep the result alive.
const core::Json* usableReply(ZVNetworkResult&& result, ZVError* slot, const char* timeoutText) = delete;
const core::Json* usableReply(ZVNetworkResult&& result, core::ErrorPtr* slot) = delete;
// The reply's "errorMessage", as it came, into the message slot.
void copyErrorMessage(ZVError* slot, const core::Json& reply);
// The reply's "data" when it is a non-empty object.
const core::Json* dataObject(const core::Json& reply);

}  // namespace zvpay
