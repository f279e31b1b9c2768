#pragma once
// Small helpers shared by every subsystem: empty results, percent escapes,
// the password digest, stream choice by resolution and address checks.
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/JsonFwd.h"

class ZVCommonUtil {
public:
    enum class ClassKind { String, Dictionary, Array, Other };

    // The empty value of a JSON-held class: "", {}, [] or null.
    static core::Json getAnyClassNullObject(ClassKind kind);
    // The empty value of a C++ result type: "" for a string, an empty
    // container, a null pointer for a model.
    template <class T>
    static T getAnyClassNullObject() {
        return T{};
    }

    // UTF-8 percent escapes for a URL query value; ";/?:@&=+$," are escaped too.
    static std::string encodeToPercentEscapeString(std::string_view text);

    // Lower-case hex MD5 of the password followed by the build's digest key
    // (setting "security.passwordDigestKey"). Pass "" for an absent password.
    static std::string getPasswdAddDwelKeyFromMD5(std::string_view password);

    // 40 lower-case hex digits.
    static std::string getSha1String(std::string_view text);

    // Picks the entry of `urls` (resolution key → anything) by the level the
    // global preference "supported_resolution" gives each key (0 when absent).
    // With `bitrite`: the first key of that level (out = the level), else the
    // first entry (out untouched). Without: the first key of the highest
    // level (out = the level). nullopt for an empty or non-object dictionary.
    static std::optional<core::Json> getUrlWithStrBitrite(const core::Json& urls,
                                                          const std::optional<std::string>& bitrite,
                                                          std::string* bitriteInUse);
    // The same choice over lists; a new array of the chosen list's elements,
    // empty when nothing was chosen.
    static core::Json getUrlListWithStrBitrite(const core::Json& urls, const std::optional<std::string>& bitrite,
                                               std::string* bitriteInUse);

    // The picture a portal reply offers this device: a text value as it is; a
    // list of one-entry {resolution: URL} objects gives the URL whose level
    // in "supported_resolution" (0 when absent) is strictly highest on a
    // tablet and strictly lowest on a phone, the earlier entry among equals.
    // Entries that are no non-empty object or whose URL is no text are passed
    // over. nullopt for anything else (absent, null, an empty list, …).
    static std::optional<std::string> pictureUrlForDevice(const core::Json* value);

    // An address made fit to load: what may not stand in a URL (blanks,
    // Chinese, quotes) is percent-escaped in UTF-8, the characters that carry
    // meaning in an address stay, and a valid "%XX" is kept as written, so
    // nothing is escaped twice.
    static std::string escapeUrlAddress(const std::string& address);
    // An http or https address with something after the scheme (any case).
    static bool isWebAddress(std::string_view address);

    // A dotted-decimal IPv4 address: four parts 0-255, no leading zeros,
    // nothing around it.
    static bool isValidIPAddress(std::string_view text);
};
