/*
 * Hands out one process-wide signer, held behind a mutex and replaceable at run time. Callers get
 * their own shared_ptr, so a signer replaced during a request lives until its last holder lets go.
 */
#include "pay/ZVGatewaySigner.h"

#include <mutex>

#include "foundation/NSString+HMAC.h"
#include "platform/core/Settings.h"

namespace {
std::mutex& signerMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<ZVGatewaySigner>& installedSigner() {
    static std::shared_ptr<ZVGatewaySigner> signer;
    return signer;
}
}  // namespace

std::shared_ptr<ZVGatewaySigner> ZVGatewaySigner::shared() {
    std::lock_guard lock(signerMutex());
    // Also runs after install(nullptr), which only empties the slot.
    if (!installedSigner()) installedSigner() = std::make_shared<ZVMerchantKeySigner>();
    return installedSigner();
}

void ZVGatewaySigner::install(std::shared_ptr<ZVGatewaySigner> signer) {
    std::lock_guard lock(signerMutex());
    installedSigner() = std::move(signer);
}

bool ZVMerchantKeySigner::ready() const { return !core::settings::text(kKeySetting).empty(); }

std::string ZVMerchantKeySigner::sign(std::string_view signedText) const {
    // The key is read on each call, so a changed setting applies without a new signer.
    return NSString_HMAC::HMACWithSecret(signedText, core::settings::text(kKeySetting));
}
