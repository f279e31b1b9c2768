/*
 * Composes and takes apart the string a device logs in under. The own-device path gathers idiom,
 * identifier and stored nickname and hands them to the builder; splitting reverses that layout,
 * while the device check looks only at the prefix.
 */
#include "xmpp/ZVXmppResource.h"

#include "foundation/UIDevice+IdentifierAddition.h"
#include "foundation/ZVBase64.h"
#include "platform/core/DeviceFacts.h"
#include "shell/ZVPreferenceUtil.h"

std::string ZVXmppResource::build(std::string_view idiom, std::string_view deviceId,
                                  const std::optional<std::string>& nickname) {
    std::string r = idiom == "pad" ? "4" : "3";
    r += "_";
    r += deviceId;
    r += "_";
    // An absent or empty nickname still leaves both separators, as in "3_<id>_".
    if (nickname && !nickname->empty()) r += ZVBase64::encodeBase64String(*nickname);
    return r;
}

std::string ZVXmppResource::own() {
    return build(core::device().idiom, UIDevice_IdentifierAddition::deviceUUIDHashMD5Length32(),
                 ZVPreferenceUtil::getGlobalKey(zvpref::kUserNickname));
}

ZVXmppResourceParts ZVXmppResource::split(std::string_view resource) {
    ZVXmppResourceParts parts;
    auto first = resource.find('_');
    parts.kind = std::string(resource.substr(0, first));
    // Without a separator the whole input becomes the kind, so "admin" gives kind "admin" and two
    // empty parts.
    if (first == std::string_view::npos) return parts;
    auto rest = resource.substr(first + 1);
    auto second = rest.find('_');
    parts.deviceId = std::string(rest.substr(0, second));
    if (second == std::string_view::npos) return parts;
    auto encoded = rest.substr(second + 1);
    if (!encoded.empty())
        if (auto decoded = ZVBase64::decodeBase64String(encoded)) parts.nickname = *decoded;
    return parts;
}

bool ZVXmppResource::isDeviceResource(std::string_view r) {
    if (r.rfind("admin", 0) == 0) return true;
    // "3_x" passes; "3" and "9_x" do not.
    return r.size() >= 2 && r[0] >= '1' && r[0] <= '8' && r[1] == '_';
}
