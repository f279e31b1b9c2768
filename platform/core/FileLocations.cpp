/*
 * Decides where the app keeps its files and provides the file operations used there. The folder
 * functions build on home(), which takes the override from setHome() or a default from the
 * environment, and create their folder on each call. Path functions work on the text of a path,
 * through a shared split into components. Failures are reported through return values: false, an
 * empty string or list, or nullopt.
 */
#include "platform/core/FileLocations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace core::files {

namespace fs = std::filesystem;

namespace {

std::mutex& homeMutex() {
    static std::mutex m;
    return m;
}

std::string& homeOverride() {
    static std::string h;
    return h;
}

// The first non-empty setting wins: ZV_HOME as it stands, then a folder under HOME, then one under
// the system's temporary folder. A variable set to nothing counts as unset.
std::string defaultHome() {
    if (const char* z = std::getenv("ZV_HOME"); z && *z) return z;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.zvclient";
    return fs::temp_directory_path().string() + "/.zvclient";
}

std::string ensured(const std::string& path, unsigned mode) {
    makeDirs(path, mode);
    return path;
}

// Splits on slashes, drops empty and "." parts and lets ".." cancel the part before it:
// "/a/./b//../c" gives a, c. Whether the path was absolute is lost, so callers must note that
// themselves.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A ".." with nothing left to cancel is kept, so "../../x" stays three parts and
            // callers can see that the path climbs out.
            if (!out.empty() && out.back() != "..") out.pop_back();
            else out.push_back("..");
        } else {
            out.push_back(std::move(part));
        }
        i = j + 1;
    }
    return out;
}

bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        // One call may take only part of the data, so the loop moves on by the count written until
        // nothing is left.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written; the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// An empty path removes the override, and home() goes back to the default.
void setHome(const std::string& path) {
    std::lock_guard lock(homeMutex());
    homeOverride() = path;
}

std::string home() {
    std::string h;
    {
        std::lock_guard lock(homeMutex());
        // Copied under the lock, so the folder is created below without holding it.
        h = homeOverride().empty() ? defaultHome() : homeOverride();
    }
    // Only the user reads what the app keeps; a folder that already exists
    // (one named with --home) keeps the mode its owner gave it.
    return ensured(h, 0700);
}

std::string documents() { return ensured(home() + "/Documents", 0755); }
std::string caches() { return ensured(home() + "/Library/Caches", 0755); }
std::string tmp() { return ensured(home() + "/tmp", 0755); }

std::string privateDir() {
    std::string p = ensured(home() + "/Private", 0700);
    // Tighten a folder someone created with looser bits.
    ::chmod(p.c_str(), 0700);
    return p;
}

std::string makeTempDir(std::string_view prefix) {
    std::error_code ec;
    std::string base = fs::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
    std::string tmpl = base + "/" + std::string(prefix) + "-XXXXXX";
    // mkdtemp() replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return {};
    return std::string(buf.data());
}

std::string normalize(const std::string& path) {
    bool absolute = !path.empty() && path[0] == '/';
    auto parts = components(path);
    if (absolute) {
        // "/.." is "/".
        parts.erase(parts.begin(), std::find_if(parts.begin(), parts.end(), [](auto& p) { return p != ".."; }));
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "/";
        out += parts[i];
    }
    // Parts that cancel out, as in "a/..", leave the current folder, as does an empty path.
    if (out.empty()) out = ".";
    return out;
}

// Puts exactly one slash at the seam: "a/" and "/b" give "a/b". A leading slash in b does not make
// the result absolute, and an empty side returns the other unchanged.
std::string join(std::string_view a, std::string_view b) {
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    std::string out(a);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    size_t skip = 0;
    while (skip < b.size() && b[skip] == '/') ++skip;
    if (out != "/") out += "/";
    out.append(b.substr(skip));
    return out;
}

// Compares whole components, so "/data/ab" is not inside "/data/a", though a plain prefix test
// would say so. A folder counts as inside itself, and relative paths are taken from the current
// folder.
bool isInside(const std::string& path, const std::string& folder) {
    if (path.empty() || folder.empty()) return false;
    // An embedded NUL would cut the name short at the system call.
    if (path.find('\0') != std::string::npos || folder.find('\0') != std::string::npos) return false;
    auto absolute = [](const std::string& p) -> std::string {
        if (!p.empty() && p[0] == '/') return p;
        std::error_code ec;
        return fs::current_path(ec).string() + "/" + p;
    };
    std::string p = absolute(path), f = absolute(folder);
    // Climbing above the root cannot lead anywhere legitimate.
    auto pc = components(p), fc = components(f);
    if (!pc.empty() && pc.front() == "..") return false;
    if (!fc.empty() && fc.front() == "..") return false;
    // Also keeps the comparison below from running past the end of the shorter list.
    if (pc.size() < fc.size()) return false;
    return std::equal(fc.begin(), fc.end(), pc.begin());
}

bool makeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    std::string parent = fs::path(path).parent_path().string();
    // Missing parents get 0755; the requested mode applies to the last folder alone. A failure
    // here shows up in the mkdir() below.
    if (!parent.empty() && parent != path && !fs::is_directory(parent, ec)) makeDirs(parent, 0755);
    if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0) return true;
    // Another thread or process may have made the folder since the check above; that is success,
    // unless the name belongs to something other than a folder.
    return errno == EEXIST && fs::is_directory(path, ec);
}

// Writes a temporary file beside the target and renames it over the old one, so a reader finds
// either the old content or the new, never a part. The same folder keeps both names on one file
// system, which rename() requires.
bool writeFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
    fs::path target(path);
    std::string dir = target.parent_path().string();
    if (dir.empty()) dir = ".";
    if (!makeDirs(dir)) return false;
    std::string tmpl = dir + "/." + target.filename().string() + ".tmp-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return false;
    std::string tmpPath(buf.data());
    // mkstemp() creates the file with 0600, so the wanted mode is set explicitly. The data is
    // synced before the rename, so that the final name does not reach the disk ahead of the
    // content.
    bool ok = writeAll(fd, data) && ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmpPath.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpPath.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is synced.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> readFile(const std::string& path) {
    std::error_code ec;
    // Folders and missing paths end here with nullopt.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // An empty file sets the fail state on ss, not on in, so it comes back as an empty string and
    // not as nullopt.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool removeFile(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    // Success means nothing is left under the name, so removing a missing path returns true.
    // symlink_status() looks at a link itself, so a dangling link still counts as present.
    return !fs::exists(fs::symlink_status(path, ec));
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

std::optional<long long> fileSize(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return static_cast<long long>(n);
}

std::vector<std::string> list(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error code ends the loop instead of an exception; a folder that cannot be opened gives
    // an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    // The directory iterator promises no order, so sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace core::files
