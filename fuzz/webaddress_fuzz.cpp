// Web addresses from outside (partner sites, adverts, configured services)
// go through one escape and one openability rule, and the comments page
// builds its address from a configured service address, a programme id and a
// user name. Escaping must be idempotent and leave only printable ASCII; an
// ASCII host keeps its scheme and host; a comments address is empty or has
// the service's form with exactly its five parameters.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/ZVWebView.h"
#include "vodui/ZVVodDiscussViewController.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
    std::abort();
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// "http://host" or "https://host" with an ASCII host name, as a prefix.
std::string schemeAndAsciiHost(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s(scheme);
        if (url.compare(0, s.size(), s) != 0) continue;
        size_t end = s.size();
        while (end < url.size() && isHostChar(url[end])) ++end;
        if (end == s.size()) return {};
        if (end < url.size() && std::string_view("/?#:").find(url[end]) == std::string_view::npos) return {};
        return url.substr(0, end);
    }
    return {};
}

void checkEscape(const std::string& text) {
    const std::string once = ZVWebView::escapeAddress(text);
    if (ZVWebView::escapeAddress(once) != once) fail("escaped twice differs", text);
    for (unsigned char c : once)
        if (c <= 0x20 || c >= 0x7f) fail("escaped address holds a blank, control or non-ASCII byte", text);
    const std::string prefix = schemeAndAsciiHost(text);
    if (!prefix.empty() && once.compare(0, prefix.size(), prefix) != 0) fail("escape changed scheme or host", text);
    (void)ZVWebView::isOpenableAddress(text);
    (void)ZVWebView::isOpenableAddress(once);
}

void checkComments(const std::string& sns, const std::string& programId, const std::string& user) {
    const std::string url = ZVVodDiscussViewController::commentsAddress(sns, programId, user);
    if (url.empty()) return;
    const std::string scheme = "http://", path = "/Murmelon/getVODComments.action?";
    if (url.compare(0, scheme.size(), scheme) != 0) fail("comments address without http://", url);
    const size_t pathAt = url.find(path);
    if (pathAt == std::string::npos) fail("comments address without its path", url);
    const std::string host = url.substr(scheme.size(), pathAt - scheme.size());
    if (host.empty() || host.find_first_of("/@?#") != std::string::npos) fail("comments host", url);
    const std::string query = url.substr(pathAt + path.size());
    size_t amps = 0, equals = 0;
    for (char c : query) {
        amps += c == '&';
        equals += c == '=';
        if (c == '#') fail("comments address with a fragment", url);
    }
    if (amps != 4 || equals != 5) fail("comments address without exactly five parameters", url);
    if (!ZVWebView::isOpenableAddress(url)) fail("comments address not openable", url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkEscape(text);
    // Three fields at newlines: the group-service address, the programme id and the user.
    const size_t a = text.find('\n');
    const size_t b = a == std::string::npos ? std::string::npos : text.find('\n', a + 1);
    const std::string sns = text.substr(0, a);
    const std::string programId =
        a == std::string::npos ? "" : text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    const std::string user = b == std::string::npos ? "" : text.substr(b + 1);
    checkComments(sns, programId, user);
    return 0;
}
