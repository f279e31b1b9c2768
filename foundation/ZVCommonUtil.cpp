/*
 * Stateless helpers for digests, address escaping and checks, and for choosing among entries keyed
 * by resolution. Both stream getters go through chooseEntry(), which ranks keys by the levels in
 * the "supported_resolution" preference and returns a pointer that the getters copy from. The
 * picture choice reads the same preference but walks a list of objects, and the kind of device
 * decides whether a high or a low level wins. The preference is read afresh on each choice, so a
 * change takes effect at the next call.
 */
#include "foundation/ZVCommonUtil.h"

#include <arpa/inet.h>

#include <cctype>

#include "foundation/ZVDigest.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/JsonUtil.h"
#include "platform/core/Preferences.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"

namespace {

// Characters that already have their meaning in an address stay as written,
// so escaped text and fragments survive; everything else (blanks, Chinese) is escaped.
constexpr const char* kAddressCharacters = "-._~!$&'()*+,;=:@/?#[]";

// isxdigit is undefined for negative values, which the bytes of UTF-8 text can be where char is
// signed; hence the cast.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Escapes what an address may not hold as written; a valid %XX already in it stays.
std::string escapeAddressImpl(const std::string& address) {
    // Text gathers in run and is escaped in one piece, so multi-byte characters are not split; a
    // valid escape is copied between runs. "a b%20%" becomes "a%20b%20%25": the last % starts no
    // escape and is itself escaped.
    std::string out, run;
    auto flush = [&] {
        out += core::text::percentEscapeAllowing(run, kAddressCharacters);
        run.clear();
    };
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size() && isHex(address[i + 1]) && isHex(address[i + 2])) {
            flush();
            out.append(address, i, 3);
            // Two steps here and one from the loop pass over the three characters just copied.
            i += 2;
        } else {
            run += address[i];
        }
    }
    flush();
    return out;
}

// Exactly 17 characters; a deployment sets the key its portal expects.
constexpr const char* kDefaultPasswordDigestKey = "zvclient-pwd-key1";

// The result points into urls, so it is valid only while urls lives unchanged. bitriteInUse may be
// null.
const core::Json* chooseEntry(const core::Json& urls, const std::optional<std::string>& bitrite,
                              std::string* bitriteInUse) {
    if (!urls.is_object() || urls.empty()) return nullptr;
    const core::Json levels =
        core::Preferences::shared().dictionaryForKey("supported_resolution").value_or(core::Json::object());
    auto levelOf = [&](const std::string& key) { return core::json::integerValue(core::json::find(levels, key)); };

    if (bitrite) {
        const long long wanted = core::text::integerValue(*bitrite);
        for (auto it = urls.begin(); it != urls.end(); ++it) {
            // The comparison is by level, not by key: if the preference gives "hd" level 2, a
            // bitrite of "2" picks the "hd" entry.
            if (levelOf(it.key()) == wanted) {
                if (bitriteInUse) *bitriteInUse = std::to_string(wanted);
                return &it.value();
            }
        }
        return &urls.begin().value();
    }

    auto best = urls.begin();
    long long bestLevel = levelOf(best.key());
    for (auto it = std::next(urls.begin()); it != urls.end(); ++it) {
        const long long level = levelOf(it.key());
        // Strictly greater, so the first of equal levels stays: with levels 1, 3, 3 the second
        // entry wins.
        if (level > bestLevel) {
            best = it;
            bestLevel = level;
        }
    }
    if (bitriteInUse) *bitriteInUse = std::to_string(bestLevel);
    return &best.value();
}

}  // namespace

core::Json ZVCommonUtil::getAnyClassNullObject(ClassKind kind) {
    switch (kind) {
    case ClassKind::String: return "";
    case ClassKind::Dictionary: return core::Json::object();
    case ClassKind::Array: return core::Json::array();
    case ClassKind::Other: break;
    }
    return nullptr;
}

std::string ZVCommonUtil::encodeToPercentEscapeString(std::string_view text) {
    return core::text::percentEscape(text, ";/?:@&=+$,");
}

std::string ZVCommonUtil::getPasswdAddDwelKeyFromMD5(std::string_view password) {
    std::string input(password);
    // The key follows the password; swapping the two would change the digest. An empty password
    // hashes the key alone.
    input += core::settings::text("security.passwordDigestKey", kDefaultPasswordDigestKey);
    return core::text::replaceAllLiteral(core::text::hex(ZVDigest::md5(input)), " ", "");
}

std::string ZVCommonUtil::getSha1String(std::string_view text) { return core::text::hex(ZVDigest::sha1(text)); }

std::optional<core::Json> ZVCommonUtil::getUrlWithStrBitrite(const core::Json& urls,
                                                             const std::optional<std::string>& bitrite,
                                                             std::string* bitriteInUse) {
    const core::Json* chosen = chooseEntry(urls, bitrite, bitriteInUse);
    if (!chosen) return std::nullopt;
    return *chosen;
}

core::Json ZVCommonUtil::getUrlListWithStrBitrite(const core::Json& urls, const std::optional<std::string>& bitrite,
                                                  std::string* bitriteInUse) {
    core::Json list = core::Json::array();
    const core::Json* chosen = chooseEntry(urls, bitrite, bitriteInUse);
    // A chosen entry that is no array gives an empty list, though bitriteInUse may already have
    // been set.
    if (chosen && chosen->is_array()) {
        for (const auto& element : *chosen) list.push_back(element);
    }
    return list;
}

bool ZVCommonUtil::isValidIPAddress(std::string_view text) {
    // inet_pton reads a C string; an embedded NUL must not cut the text short.
    if (text.empty() || text.size() > 15 || text.find('\0') != std::string_view::npos) return false;
    // A string_view need not end in a NUL, which inet_pton relies on; the copy supplies it.
    const std::string copy(text);
    in_addr addr{};
    return inet_pton(AF_INET, copy.c_str(), &addr) == 1;
}

std::optional<std::string> ZVCommonUtil::pictureUrlForDevice(const core::Json* value) {
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (!value->is_array() || value->empty()) return std::nullopt;
    const bool pad = core::isPad();
    const core::Json levels =
        core::Preferences::shared().dictionaryForKey("supported_resolution").value_or(core::Json::object());
    std::optional<std::string> chosen;
    long long best = 0;
    for (const core::Json& entry : *value) {
        if (!entry.is_object() || entry.empty()) continue;
        // Just the first member of each object is looked at.
        auto it = entry.begin();
        if (!it.value().is_string()) continue;
        const long long level = core::json::integerValue(core::json::find(levels, it.key()));
        // The first usable entry is taken whatever its level; otherwise a phone could not get
        // below the starting 0 with positive levels. For levels 2, 3, 1 a pad ends with 3 and a
        // phone with 1.
        if (!chosen || (pad ? level > best : level < best)) {
            chosen = it.value().get<std::string>();
            best = level;
        }
    }
    return chosen;
}

std::string ZVCommonUtil::escapeUrlAddress(const std::string& address) { return escapeAddressImpl(address); }

bool ZVCommonUtil::isWebAddress(std::string_view address) {
    const std::string lower = core::text::toLowerAscii(address.substr(0, 8));
    if (lower.rfind("http://", 0) == 0) return address.size() > 7;
    if (lower.rfind("https://", 0) == 0) return address.size() > 8;
    return false;
}
