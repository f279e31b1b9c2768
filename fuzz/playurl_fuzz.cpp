// Play URLs and appendices come from the portal and the play-right service.
// Every form built from them must hold its rules for any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/media/UrlRules.h"
#include "player/ZVPlayUrlForms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // URL, appendix and a nested request, split at NULs.
    size_t a = all.find('\0');
    std::string url(all.substr(0, a));
    std::string rest(a == std::string_view::npos ? std::string_view() : all.substr(a + 1));
    size_t b = rest.find('\0');
    std::string appendix = rest.substr(0, b);
    std::string nested = b == std::string::npos ? std::string() : rest.substr(b + 1);

    std::string joined = media::joinAppendix(url, appendix);
    if ((url.empty() || appendix.empty()) && !joined.empty()) std::abort();

    for (const std::string& u : {url, joined}) {
        std::string ts = zvplayurl::timeShiftForm(u, 7200);
        if (!u.empty() && !zvplayurl::isTimeShiftUrl(ts)) std::abort();
        if (zvplayurl::isTimeShiftUrl(zvplayurl::liveForm(ts))) std::abort();
        if (zvplayurl::isTimeShiftUrl(zvplayurl::liveForm(u))) std::abort();
    }
    (void)zvplayurl::singleRecordingUrl(url, std::nullopt, 0, 3600);
    (void)zvplayurl::segmentUrl(url, 100, 0, 3600);

    std::string sent = media::carryAppendix(nested, url, appendix);
    std::string origin = media::originOf(nested);
    if ((origin.empty() || origin != media::originOf(url)) && sent != nested) std::abort();
    (void)media::withoutQuery(sent);
    return 0;
}
