/*
 * Decides whether a play URL or path belongs to a downloaded programme. URLs are matched against
 * the loopback server's address and port, and paths are resolved on disk and then tested against
 * the permitted folders. Failures to resolve count as not local.
 */
#include "player/ZVLocalMedia.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "download/HlsLocalFiles.h"
#include "download/ZVHLSDownloader.h"
#include "platform/core/FileLocations.h"
#include "platform/sdk/PhotoLibrary.h"

namespace zvlocal {

int localHlsPort() {
    auto hls = ZVHLSDownloader::sharedHLSDownloadManager();
    if (hls && hls->isHttpServerRunning()) return hls->httpServerPort();
    return download::configuredLocalHlsPort();
}

bool isLoopbackUrlOfPort(std::string_view url, int port) {
    if (port <= 0) return false;
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port);
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = url[i];
        if (i < 4 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    if (url.size() == prefix.size()) return true;
    char next = url[prefix.size()];
    return next == '/' || next == '?' || next == '#';
}

bool isLocalHttpUrl(std::string_view url) { return isLoopbackUrlOfPort(url, localHlsPort()); }

namespace {
bool inside(const std::filesystem::path& file, const std::string& folder) {
    std::error_code ec;
    auto root = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    auto rel = file.lexically_relative(root);
    if (rel.empty()) return false;
    auto first = rel.begin();
    // For root /a/b, /a/b/c gives "c", /a/bc gives "../bc" and the root itself gives ".".
    return first != rel.end() && *first != ".." && *first != ".";
}
}  // namespace

bool isLocalFilePath(const std::string& path) {
    if (path.empty() || path.front() != '/') return false;
    std::error_code ec;
    // Resolves links and "..", so a link inside a permitted folder is judged by its target.
    auto file = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return false;
    const std::vector<std::string> roots = {core::files::caches() + "/download", download::hlsRoot(),
                                            sdk::PhotoLibrary::shared().root()};
    for (const auto& r : roots)
        if (inside(file, r)) return true;
    return false;
}

}  // namespace zvlocal
