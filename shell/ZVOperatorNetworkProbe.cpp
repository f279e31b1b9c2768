/*
 * Collects the access point's address and MAC from the URLs of a redirect chain. Both probe forms
 * take only http and https addresses and read redirects through applyRedirect(), which splits a
 * URL and has the decoded values checked before they are stored. probeSynchronously() carries one
 * set of values through the chain, while probe() parses each redirect on its own and reports to
 * the main queue.
 */
#include "shell/ZVOperatorNetworkProbe.h"

#include <memory>

#include "foundation/ZVCommonUtil.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"

namespace {

constexpr std::string_view kApIp = "apip=";
constexpr std::string_view kApMac = "apmac=";

// The key may stand anywhere in the piece, as the first piece of a URL still carries the scheme,
// host and path: "/ap?apip=X" gives "X".
std::string_view after(std::string_view piece, std::string_view key) {
    size_t at = piece.find(key);
    return at == std::string_view::npos ? std::string_view() : piece.substr(at + key.size());
}

// Each piece of one URL, in order.
template <class F>
void eachPiece(std::string_view url, F&& f) {
    // A start equal to the size is still valid for substr(), so an empty URL gives one empty piece
    // and "a&" gives "a" and "".
    size_t start = 0;
    while (start <= url.size()) {
        size_t amp = url.find('&', start);
        f(url.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start));
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
}

// Applies one URL's pieces over what earlier redirects gave.
void applyRedirect(std::string_view url, ZVOperatorNetworkProbe::Values& v) {
    eachPiece(url, [&](std::string_view piece) {
        if (piece.find(kApIp) != std::string_view::npos)
            v.apIp = ZVOperatorNetworkProbe::acceptedApIp(after(piece, kApIp));
        else if (piece.find(kApMac) != std::string_view::npos)
            v.apMac = ZVOperatorNetworkProbe::acceptedApMac(after(piece, kApMac));
    });
}

}  // namespace

std::string ZVOperatorNetworkProbe::acceptedApIp(std::string_view raw) {
    std::string v = core::text::percentUnescape(raw);
    // The pattern admits only four dotted groups of digits, which shuts out IPv6 and trailing
    // characters; a group such as 999 fits it and is left to isValidIPAddress().
    if (!core::text::matchesWhole(v, "^[0-9]{1,3}(\\.[0-9]{1,3}){3}$")) return {};
    return ZVCommonUtil::isValidIPAddress(v) ? v : std::string();
}

std::string ZVOperatorNetworkProbe::acceptedApMac(std::string_view raw) {
    std::string v = core::text::percentUnescape(raw);
    // The back-reference repeats the separator captured after the first octet, so "-" and ":"
    // cannot be mixed. Two octets and then four more make six.
    static const char* kMac = "^[0-9A-Fa-f]{2}([-:])[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$";
    return core::text::matchesWhole(v, kMac) ? v : std::string();
}

bool ZVOperatorNetworkProbe::isProbeUrl(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

ZVOperatorNetworkProbe::Values ZVOperatorNetworkProbe::parseRedirectUrl(std::string_view url) {
    Values v;
    applyRedirect(url, v);
    return v;
}

ZVOperatorNetworkProbe::Values ZVOperatorNetworkProbe::probeSynchronously(const std::string& url,
                                                                          double timeoutSeconds) {
    Values v;
    if (!isProbeUrl(url)) return v;
    net::HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    request.onRedirect = [&v](const std::string& next) {
        applyRedirect(next, v);
        return true;
    };
    // The response is not looked at: values read before a failed hop are still returned.
    net::HttpClient::perform(request);
    return v;
}

void ZVOperatorNetworkProbe::probe(const std::string& url, double timeoutSeconds,
                                   std::function<void(const std::string&)> onRedirectMain,
                                   std::function<bool(const Values&)> stopOnWorker,
                                   std::function<void(int)> onFinishedMain) {
    if (!isProbeUrl(url)) {
        // Queued rather than called here, so the callback does not run inside probe().
        if (onFinishedMain) core::dispatch::main().async([onFinishedMain] { onFinishedMain(-1); });
        return;
    }
    core::dispatch::global().async([url, timeoutSeconds, onRedirectMain = std::move(onRedirectMain),
                                    stopOnWorker = std::move(stopOnWorker),
                                    onFinishedMain = std::move(onFinishedMain)] {
        net::HttpRequest request;
        request.url = url;
        request.timeoutSeconds = timeoutSeconds;
        bool first = true;
        request.onRedirect = [&](const std::string& next) {
            // The first call is the probe address itself, not a redirect.
            if (first) {
                first = false;
                return true;
            }
            // Queued before the stop decision, so the redirect that ends the chain is reported
            // too.
            if (onRedirectMain) core::dispatch::main().async([onRedirectMain, next] { onRedirectMain(next); });
            return !(stopOnWorker && stopOnWorker(parseRedirectUrl(next)));
        };
        net::HttpResponse response = net::HttpClient::perform(request);
        int status = response.error ? 0 : response.status;
        if (onFinishedMain) core::dispatch::main().async([onFinishedMain, status] { onFinishedMain(status); });
    });
}
