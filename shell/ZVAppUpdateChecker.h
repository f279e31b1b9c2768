#pragma once
// The check for a newer version of the client: at most every 12 hours, on
// becoming active, it asks the version lookup (setting "shell.versionLookupUrl";
// no check while it is empty) and offers the update when the published
// version is newer than this one (setting "shell.appVersion").
#include <functional>
#include <optional>
#include <string>

#include "platform/core/JsonFwd.h"

class ZVAppUpdateChecker {
public:
    static constexpr double kCheckInterval = 12 * 3600.0;
    // When the last lookup started (a date preference).
    static constexpr const char* kLastCheckKey = "update_check_last_date";
    static constexpr const char* kDefaultAppVersion = "1.0.0";

    // Numeric dotted comparison: -1, 0 or 1. Missing parts count as 0; a
    // part reads its leading digits only ("2b" is 2), so "1.2" == "1.2.0".
    static int compareVersion(const std::string& a, const std::string& b);

    // The published version and where to get it, read from the lookup's
    // reply ({"version", "url"} or a "results" list of {"version",
    // "trackViewUrl"}); nothing when the reply names no version.
    struct Release {
        std::string version;
        std::string url;
    };
    static std::optional<Release> parseLookupReply(const std::string& body);

    // Starts a lookup on a global queue when 12 hours have passed since the
    // last one (or there was none); true when it started.
    static bool checkIfDue();
    // Told on the main queue when a newer release was found (the default shows an alert).
    static void setNewerReleaseHandler(std::function<void(const Release&)> handler);
    static void resetForTests();
};
