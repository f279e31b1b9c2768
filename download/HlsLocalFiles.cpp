/*
 * Maps video ids to folders and URLs, and writes the playlists a local player reads. Both the disk
 * path and the URL take their folder part from safeVideoFolderName(), so they agree for any id.
 * The movie and live texts share appendEntries() and differ in where they start and whether they
 * end with an end mark; the master text only points at two other playlists. Nothing here keeps
 * state between calls.
 */
#include "download/HlsLocalFiles.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"

namespace download {

bool isSafePathComponent(std::string_view name) {
    if (name.empty() || name.size() > 128 || name == "." || name == "..") return false;
    // Ranges are compared by hand because isalnum() depends on the locale. Bytes above 127, and so
    // non-ASCII letters, fail every comparison.
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xAF becomes "af". The digest is unsigned, so the shift gives
        // an index from 0 to 15.
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

// A mapped name is 33 characters long, the mark and 16 bytes of digest, and depends on the id
// alone, so a later run finds the same folder.
std::string safeVideoFolderName(std::string_view vid) {
    if (isSafePathComponent(vid)) return std::string(vid);
    // '~' is outside the accepted set, so a mapped name never equals a real id.
    return "~" + sha256Hex(vid).substr(0, 32);
}

std::string hlsRoot() { return core::files::join(core::files::caches(), "DownloadHLSVideos"); }

std::string videoFolder(std::string_view vid) { return core::files::join(hlsRoot(), safeVideoFolderName(vid)); }

std::optional<std::string> ensureVideoFolder(std::string_view vid, core::ErrorPtr* error) {
    std::string folder = videoFolder(vid);
    if (core::files::isDirectory(folder) || core::files::makeDirs(folder)) return folder;
    if (error) *error = std::make_shared<core::Error>("NSCocoaErrorDomain", 513, "cannot create " + folder);
    return std::nullopt;
}

bool removeVideoFolder(std::string_view vid) {
    std::string root = hlsRoot();
    std::string folder = videoFolder(vid);
    // Checked before anything is deleted. The second test refuses the root itself, whose removal
    // would take every programme with it.
    if (!core::files::isInside(folder, root) || core::files::normalize(folder) == core::files::normalize(root))
        return false;
    // A folder that is already gone counts as success, so removal can be repeated.
    if (!core::files::exists(folder)) return true;
    return core::files::removeFile(folder);
}

int configuredLocalHlsPort() {
    // Read as a wide integer and checked before narrowing: 70000 falls back to the default instead
    // of wrapping to another port. Zero is accepted.
    long long port = core::settings::integer("download.localHlsPort", kDefaultLocalHlsPort);
    return (port >= 0 && port <= 65535) ? static_cast<int>(port) : kDefaultLocalHlsPort;
}

std::string localBaseUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// Only the id is mapped. The file name is appended as it stands, and the base must come without a
// trailing slash.
std::string localFileUrl(std::string_view baseUrl, std::string_view vid, std::string_view file) {
    std::string url(baseUrl);
    url += '/';
    url += safeVideoFolderName(vid);
    url += '/';
    url += file;
    return url;
}

std::string formatDuration(double seconds) {
    // Infinity and NaN would print as words, which a playlist cannot hold. A finite value too long
    // for the buffer, such as 1e70, ends as "0.00" below.
    if (!std::isfinite(seconds)) seconds = 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, seconds, std::chars_format::fixed, 2);
    return res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("0.00");
}

namespace {

void appendEntries(std::string& out, std::string_view baseUrl, std::string_view vid,
                   const std::vector<LocalPlaylistEntry>& entries, size_t first) {
    for (size_t i = first; i < entries.size(); ++i) {
        const LocalPlaylistEntry& e = entries[i];
        // Null for the first entry written, not just for entry 0. A live window starting at entry
        // 3 therefore repeats the section and key in force there, though entry 2, which the player
        // doesn't see, had the same ones.
        const LocalPlaylistEntry* before = i > first ? &entries[i - 1] : nullptr;
        // The section and key are said where they change, and at the top.
        if (!e.mapFile.empty() && (!before || before->mapFile != e.mapFile))
            out += "#EXT-X-MAP:URI=\"" + localFileUrl(baseUrl, vid, e.mapFile) + "\"\n";
        // A new IV with the same key file also needs a new line, since the tag carries both. Going
        // from an encrypted segment to a clear one writes METHOD=NONE, because a key otherwise
        // stays in force for what follows.
        if (!e.keyFile.empty() && (!before || before->keyFile != e.keyFile || before->keyIV != e.keyIV))
            out += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + localFileUrl(baseUrl, vid, e.keyFile) + "\",IV=0x" + e.keyIV +
                   "\n";
        else if (e.keyFile.empty() && before && !before->keyFile.empty()) out += "#EXT-X-KEY:METHOD=NONE\n";
        out += "#EXTINF:";
        out += formatDuration(entries[i].duration);
        out += ",\n";
        out += localFileUrl(baseUrl, vid, entries[i].fileName);
        out += '\n';
    }
}

// What the source's segments call for: the longest one, rounded to the
// nearest second (at least 1). A fixed figure would make a player reload a
// live window of 2-second segments only every 10 s.
// An initialisation section needs version 6 of the format.
std::string version(const std::vector<LocalPlaylistEntry>& entries) {
    // One segment with a section raises the number for the whole playlist.
    bool map = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return !e.mapFile.empty(); });
    return map ? "6" : "3";
}

std::string targetDuration(const std::vector<LocalPlaylistEntry>& entries) {
    long long target = 1;
    // The cap of 86400 keeps llround() within range. Durations of 1.96 and 2.4 both round to 2,
    // while 0.2 leaves the floor of 1.
    for (const auto& e : entries)
        if (std::isfinite(e.duration) && e.duration > 0)
            target = std::max(target, static_cast<long long>(std::llround(std::min(e.duration, 86400.0))));
    return std::to_string(target);
}

}  // namespace

std::string movieM3U8Text(std::string_view baseUrl, std::string_view vid,
                          const std::vector<LocalPlaylistEntry>& finished) {
    std::string out =
        "#EXTM3U\n#EXT-X-TARGETDURATION:" + targetDuration(finished) + "\n#EXT-X-VERSION:" + version(finished) + "\n";
    appendEntries(out, baseUrl, vid, finished, 0);
    out += "#EXT-X-ENDLIST";
    return out;
}

// The GROUP-ID and the AUDIO attribute must stay equal, as that is what ties the sound to the
// pictures.
std::string masterM3U8Text(std::string_view baseUrl, std::string_view vid) {
    // One variant only: its bandwidth chooses nothing and is said because the format wants it.
    return "#EXTM3U\n#EXT-X-VERSION:4\n"
           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"audio\",DEFAULT=YES,AUTOSELECT=YES,URI=\"" +
           localFileUrl(baseUrl, vid, kAudioPlaylist) + "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1000000,AUDIO=\"audio\"\n" +
           localFileUrl(baseUrl, vid, kVideoPlaylist) + "\n";
}

std::string liveM3U8Text(std::string_view baseUrl, std::string_view vid,
                         const std::vector<LocalPlaylistEntry>& finished) {
    // Eight segments give 8 - 5 = 3, so entries 3 to 7 are listed; five or fewer start at 0. The
    // comparison comes first because the subtraction is unsigned.
    size_t first = finished.size() > kLiveWindow ? finished.size() - kLiveWindow : 0;
    std::string out = "#EXTM3U\n#EXT-X-TARGETDURATION:" + targetDuration(finished) +
                      "\n#EXT-X-VERSION:" + version(finished) + "\n#EXT-X-MEDIA-SEQUENCE:";
    // The sequence number is the index of the first listed segment. It grows as segments leave the
    // window, which lets a player match a reloaded list with the previous one. This needs callers
    // to pass the full list, not a trimmed one.
    out += std::to_string(first);
    out += '\n';
    appendEntries(out, baseUrl, vid, finished, first);
    return out;
}

}  // namespace download
