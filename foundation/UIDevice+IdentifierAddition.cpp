/*
 * Derives a fixed-length device identifier and a readable model name from the current device
 * facts. Both read the facts at each call, so a change made through core::setDevice shows in the
 * next result.
 */
#include "foundation/UIDevice+IdentifierAddition.h"

#include <map>

#include "foundation/ZVDigest.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Text.h"

// MD5 gives 16 bytes, hence 32 hex digits. Removing spaces and cutting at 32 guard the format
// without changing plain hex: "abc" yields 900150983cd24fb0d6963f7d28e17f72. Changing the result
// would give existing devices a new identity.
std::string UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32() {
    std::string id =
        core::text::replaceAllLiteral(core::text::hex(ZVDigest::md5(core::device().vendorIdentifier)), " ", "");
    if (id.size() > 32) id.resize(32);
    return id;
}

std::string UIDevice_IdentifierAddition::getCurrentDeviceModel() {
    // Built once and matched on the whole string. The number before the comma is not enough:
    // "iPad4,1" is an iPad Air, but "iPad4,4" an iPad Mini 2. Several strings may share a name, as
    // "iPhone9,1" and "iPhone9,3" do.
    static const std::map<std::string, std::string> kModels = {
        {"iPhone1,1", "iPhone 2G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4"},
        {"iPhone3,2", "iPhone 4"},
        {"iPhone3,3", "iPhone 4"},
        {"iPhone4,1", "iPhone 4S"},
        {"iPhone5,1", "iPhone 5"},
        {"iPhone5,2", "iPhone 5"},
        {"iPhone5,3", "iPhone 5c"},
        {"iPhone5,4", "iPhone 5c"},
        {"iPhone6,1", "iPhone 5s"},
        {"iPhone6,2", "iPhone 5s"},
        {"iPhone7,1", "iPhone 6 Plus"},
        {"iPhone7,2", "iPhone 6"},
        {"iPhone8,1", "iPhone 6s"},
        {"iPhone8,2", "iPhone 6s Plus"},
        {"iPhone8,4", "iPhone SE"},
        {"iPhone9,1", "iPhone 7"},
        {"iPhone9,3", "iPhone 7"},
        {"iPhone9,2", "iPhone 7 Plus"},
        {"iPhone9,4", "iPhone 7 Plus"},
        {"iPod1,1", "iPod Touch 1G"},
        {"iPod2,1", "iPod Touch 2G"},
        {"iPod3,1", "iPod Touch 3G"},
        {"iPod4,1", "iPod Touch 4G"},
        {"iPod5,1", "iPod Touch 5G"},
        {"iPod7,1", "iPod Touch 6G"},
        {"iPad1,1", "iPad"},
        {"iPad2,1", "iPad 2"},
        {"iPad2,2", "iPad 2"},
        {"iPad2,3", "iPad 2"},
        {"iPad2,4", "iPad 2"},
        {"iPad2,5", "iPad Mini"},
        {"iPad2,6", "iPad Mini"},
        {"iPad2,7", "iPad Mini"},
        {"iPad3,1", "iPad 3"},
        {"iPad3,2", "iPad 3"},
        {"iPad3,3", "iPad 3"},
        {"iPad3,4", "iPad 4"},
        {"iPad3,5", "iPad 4"},
        {"iPad3,6", "iPad 4"},
        {"iPad4,1", "iPad Air"},
        {"iPad4,2", "iPad Air"},
        {"iPad4,3", "iPad Air"},
        {"iPad4,4", "iPad Mini 2"},
        {"iPad4,5", "iPad Mini 2"},
        {"iPad4,6", "iPad Mini 2"},
        {"iPad4,7", "iPad Mini 3"},
        {"iPad4,8", "iPad Mini 3"},
        {"iPad4,9", "iPad Mini 3"},
        {"iPad5,1", "iPad Mini 4"},
        {"iPad5,2", "iPad Mini 4"},
        {"iPad5,3", "iPad Air 2"},
        {"iPad5,4", "iPad Air 2"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
    };
    const std::string& hardware = core::device().hardware;
    auto it = kModels.find(hardware);
    // A model without a row, such as "Pixel9,9", keeps its raw string, and an empty one stays
    // empty. The result is a copy, independent of the table and the device facts.
    return it == kModels.end() ? hardware : it->second;
}
