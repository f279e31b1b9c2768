#pragma once
// Signs the card gateway's requests. The default signs with the merchant key
// of the setting "pay.gateway.merchantKey"; a signer that asks the portal can
// be installed in its place without touching the forms.
#include <memory>
#include <string>
#include <string_view>

class ZVGatewaySigner {
public:
    virtual ~ZVGatewaySigner() = default;
    // False when the signer cannot sign (no key): nothing may be sent then.
    virtual bool ready() const = 0;
    // 32 lower-case hex digits over the UTF-8 bytes of `signedText`.
    virtual std::string sign(std::string_view signedText) const = 0;

    static std::shared_ptr<ZVGatewaySigner> shared();
    // nullptr puts the merchant-key signer back.
    static void install(std::shared_ptr<ZVGatewaySigner> signer);
};

class ZVMerchantKeySigner : public ZVGatewaySigner {
public:
    static constexpr const char* kKeySetting = "pay.gateway.merchantKey";
    bool ready() const override;
    std::string sign(std::string_view signedText) const override;
};
