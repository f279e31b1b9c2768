#pragma once
// The probe of the operator's access network: a GET to the configured probe
// address, whose redirects carry the access point's address ("apip=") and MAC
// ("apmac="). Those values travel to the portal as the user's identity, and
// any hop of a redirect chain (or a hostile hotspot) could write them, so only
// a dotted IPv4 address and six hex octets joined by ":" or "-" are taken; a
// malformed value counts as absent.
#include <functional>
#include <string>
#include <string_view>

class ZVOperatorNetworkProbe {
public:
    struct Values {
        std::string apIp;   // "" when absent or malformed
        std::string apMac;  // "" when absent or malformed
        bool operator==(const Values&) const = default;
    };

    // One redirect URL: split at "&", each piece looked at in order; a piece
    // holding "apip=" gives the address only (even when it also holds
    // "apmac="), otherwise one holding "apmac=" gives the MAC. The value is
    // the text after the first name, percent-decoded once. A later piece of
    // the same name replaces what an earlier one gave.
    static Values parseRedirectUrl(std::string_view url);
    // Only well-formed values; "" otherwise.
    static std::string acceptedApIp(std::string_view raw);
    static std::string acceptedApMac(std::string_view raw);
    // Probe addresses are http or https; anything else is never opened.
    static bool isProbeUrl(std::string_view url);

    // The start-up's probe, on the calling thread: follows the redirects to
    // the end; each name keeps the last well-formed or malformed value seen.
    static Values probeSynchronously(const std::string& url, double timeoutSeconds);

    // The dialogs' probe: the request runs on a global queue; each redirect
    // URL, then the final HTTP status (0 when the exchange failed), reach the
    // main queue in order. `stopOnWorker` decides on the worker, from the
    // parsed values of that redirect, whether to stop following (stopped:
    // status is the redirect's own). Nothing runs for a URL that is no
    // probe address; `onFinished` then gets -1.
    static void probe(const std::string& url, double timeoutSeconds,
                      std::function<void(const std::string& redirectUrl)> onRedirectMain,
                      std::function<bool(const Values& values)> stopOnWorker,
                      std::function<void(int status)> onFinishedMain);
};
