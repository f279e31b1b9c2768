/*
 * Turns loosely typed portal replies into values the account operations can branch on. An
 * operation first narrows the result to an object, then reads its status, and copies the message
 * meant for the user. Output slots may be null, in which case writing to them does nothing.
 */
#include "account/ZVAccountReply.h"

#include "foundation/NSError+ZVError.h"
#include "foundation/ZVCommonUtil.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Text.h"

namespace zvaccount {

bool present(const Text& text) { return text && !text->empty(); }

std::string orEmpty(const Text& text) { return text ? *text : std::string(); }

size_t length(const Text& text) { return text ? core::text::utf16Length(*text) : 0; }

std::string digest(const Text& password, bool removeBlanks) {
    // Blanks are removed from the finished digest, not from the typed password.
    std::string d = ZVCommonUtil::getPasswdAddDwelKeyFromMD5(orEmpty(password));
    return removeBlanks ? core::text::replaceAllLiteral(d, " ", "") : d;
}

const core::Json* replyObject(const ZVNetworkResult& result) {
    const core::Json* json = result.json();
    return json && json->is_object() ? json : nullptr;
}

bool isNonEmptyObject(const core::Json* value) { return value && value->is_object() && !value->empty(); }

std::optional<long long> usableStatus(const core::Json& reply) {
    const core::Json* status = core::json::find(reply, "status");
    if (!status) return std::nullopt;
    if (status->is_number()) return core::json::integerValue(*status);
    if (!status->is_string()) return std::nullopt;
    std::string text = core::text::trim(status->get<std::string>());
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Rejects an empty text and a lone sign. " -1 " is trimmed and gives -1, while "1.5" fails
    // below at the point.
    if (i == text.size()) return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
    return core::text::integerValue(text);
}

bool isStatusZero(const core::Json& reply) {
    const core::Json* status = core::json::find(reply, "status");
    if (!status) return false;
    // No trimming here: "0" passes, " 0" and "00" do not, and neither does a floating-point 0.0.
    if (status->is_string()) return status->get<std::string>() == "0";
    if (status->is_number_integer()) return status->get<long long>() == 0;
    return false;
}

Text errorMessageOf(const core::Json& reply) {
    const core::Json* m = core::json::find(reply, "errorMessage");
    if (!m || m->is_null()) return std::nullopt;
    // An empty string still counts as a message here; objects and arrays give none.
    if (m->is_string()) return m->get<std::string>();
    if (m->is_number() || m->is_boolean()) return core::json::stringValue(*m);
    return std::nullopt;
}

void copyErrorMessage(ZVError* slot, const core::Json& reply) {
    // A reply without a message overwrites the slot with nullopt, so text from an earlier call
    // does not remain.
    if (slot) slot->setErrorMessage(errorMessageOf(reply));
}

void copyPresentErrorMessage(ZVError* slot, const core::Json& reply) {
    if (!slot) return;
    // An older message in the slot stays when the reply has no text to offer.
    if (auto m = core::json::presentText(reply, "errorMessage")) slot->setErrorMessage(*m);
}

void setMessage(ZVError* slot, const std::string& message) {
    if (slot) slot->setErrorMessage(message);
}

void setError(core::ErrorPtr* slot, core::ErrorPtr error) {
    if (slot) *slot = std::move(error);
}

core::ErrorPtr accountError(long code) { return NSError_ZVError::accountErrorWithErrorCode(code); }

core::ErrorPtr accountError(long code, const std::string& description) {
    return std::make_shared<core::Error>(kZVAccountErrorDomain, code, description);
}

}  // namespace zvaccount
