/*
 * Supplies the parameter tests and reply filters that pay operations run in a fixed order: check
 * or default the texts, send, pass the result through usableReply, then read status, error message
 * or data. The object test, status test and message copy are forwarded to zvaccount, so pay and
 * account replies are judged by the same rules. Nothing is stored between calls.
 */
#include "pay/ZVPayFrame.h"

#include <stdexcept>

#include "account/ZVAccountReply.h"
#include "platform/core/JsonUtil.h"

namespace zvpay {

bool present(const Text& text) { return text && !text->empty(); }

std::string orEmpty(const Text& text) { return present(text) ? *text : std::string(); }

const std::string& unchecked(const Text& text) {
    if (!text) throw std::invalid_argument("a request parameter is absent");
    return *text;
}

void putIfPresent(core::Json& params, const char* key, const Text& text) {
    if (present(text)) params[key] = *text;
}

bool isNonEmptyObject(const core::Json* value) { return zvaccount::isNonEmptyObject(value); }

bool isStatusZero(const core::Json& reply) { return zvaccount::isStatusZero(reply); }

// A reply that arrived but is empty or no object also gives null, with the slot untouched, so null
// does not imply a message.
const core::Json* usableReply(const ZVNetworkResult& result, ZVError* slot, const char* timeoutText) {
    if (result.isError()) {
        if (slot) slot->setErrorMessage(std::string(timeoutText));
        return nullptr;
    }
    const core::Json* reply = result.json();
    return isNonEmptyObject(reply) ? reply : nullptr;
}

const core::Json* usableReply(const ZVNetworkResult& result, core::ErrorPtr* slot) {
    if (result.isError()) {
        if (slot) *slot = result.error();
        return nullptr;
    }
    const core::Json* reply = result.json();
    return isNonEmptyObject(reply) ? reply : nullptr;
}

void copyErrorMessage(ZVError* slot, const core::Json& reply) { zvaccount::copyErrorMessage(slot, reply); }

const core::Json* dataObject(const core::Json& reply) {
    const core::Json* data = core::json::find(reply, "data");
    return isNonEmptyObject(data) ? data : nullptr;
}

}  // namespace zvpay
