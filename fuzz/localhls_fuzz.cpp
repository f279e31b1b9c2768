// The player's requests to the loopback HLS server name a file by its path.
// For any path the server may hand out only a regular file that lies inside
// its document root once links are resolved, a playlist or a segment, and
// nothing outside it (reached by "..", an escaped "..", an absolute path or
// a link).
//
// Input: the request path as the server sees it after decoding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "download/LocalHlsServer.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        char base[] = "/tmp/zv-localhls-fuzz-XXXXXX";
        if (!::mkdtemp(base)) std::abort();
        dir = base;
        root = (dir / "docs").string();
        fs::create_directories(dir / "docs" / "ep1");
        fs::create_directories(dir / "docs" / "~0123456789abcdef0123456789abcdef");
        fs::create_directories(dir / "outside");
        std::ofstream(dir / "docs" / "ep1" / "movie.m3u8") << "#EXTM3U\n";
        std::ofstream(dir / "docs" / "ep1" / "id0.ts") << "segment";
        std::ofstream(dir / "docs" / "~0123456789abcdef0123456789abcdef" / "live.m3u8") << "#EXTM3U\n";
        std::ofstream(dir / "outside" / "secret.ts") << "secret";
        fs::create_symlink(dir / "outside" / "secret.ts", dir / "docs" / "ep1" / "link.ts");
        fs::create_directory_symlink(dir / "outside", dir / "docs" / "out");
        fs::create_directories(dir / "docs" / "ep1" / "dir.ts");
        realRoot = fs::canonical(root).string();
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::string root, realRoot;
};

Folder& folder() {
    static Folder f;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Folder& f = folder();
    const std::string path(reinterpret_cast<const char*>(data), size);
    const auto file = download::LocalHlsServer::resolve(f.root, path);
    if (!file) return 0;
    if (file->rfind(f.realRoot + "/", 0) != 0) std::abort();
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) std::abort();
    if (fs::canonical(*file, ec).string() != *file) std::abort();
    const std::string_view name(*file);
    if (!name.ends_with(".ts") && !name.ends_with(".m3u8")) std::abort();
    return 0;
}
