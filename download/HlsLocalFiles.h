#pragma once
// Where downloaded HLS programmes live and how their local playlists read.
//
// Every programme has one folder under <caches>/DownloadHLSVideos. The folder
// name comes from the video id, which the portal (or a channel id) supplies:
// an id that is not one plain, short path component is mapped to a hashed
// name, so no id can reach outside the folder, and no id can inject lines into
// a playlist or parts into a URL. The same name is used for the folder and
// for the local URLs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace download {

// [A-Za-z0-9._-]{1,128}, but not "." or "..".
bool isSafePathComponent(std::string_view name);
// The id itself when it is safe, else "~" and 32 hex digits of its SHA-256.
std::string safeVideoFolderName(std::string_view vid);
std::string sha256Hex(std::string_view data);

// <caches>/DownloadHLSVideos (not created).
std::string hlsRoot();
// The folder of a video (not created).
std::string videoFolder(std::string_view vid);
// Creates the folder (and its parents) when missing; nullopt with an error
// when that fails.
std::optional<std::string> ensureVideoFolder(std::string_view vid, core::ErrorPtr* error = nullptr);
// Deletes the folder tree of the video; only ever a folder inside hlsRoot().
bool removeVideoFolder(std::string_view vid);

inline constexpr int kDefaultLocalHlsPort = 54345;
// The setting "download.localHlsPort", 54345 unless configured.
int configuredLocalHlsPort();
// "http://127.0.0.1:<port>"
std::string localBaseUrl(int port);
// "<base>/<folder name>/<file>"
std::string localFileUrl(std::string_view baseUrl, std::string_view vid, std::string_view file);

struct LocalPlaylistEntry {
    LocalPlaylistEntry() = default;
    LocalPlaylistEntry(double duration, std::string fileName) : duration(duration), fileName(std::move(fileName)) {}

    double duration = 0;
    std::string fileName;  // "id<i>.ts"
    // Files of the same folder the segment needs (empty: none): its
    // initialisation section, and its AES-128 key with the IV in hex.
    std::string mapFile;
    std::string keyFile;
    std::string keyIV;
    // Of the programme's separate audio rendition.
    bool audio = false;
};

// The local VOD playlist: the whole programme, with an end mark and no final newline.
std::string movieM3U8Text(std::string_view baseUrl, std::string_view vid,
                          const std::vector<LocalPlaylistEntry>& finished);
// A programme kept with a separate audio rendition: "movie.m3u8" names the
// pictures' playlist "video.m3u8" and its sound "audio.m3u8" (each a
// movieM3U8Text of its entries), as the source did.
std::string masterM3U8Text(std::string_view baseUrl, std::string_view vid);
inline constexpr const char* kVideoPlaylist = "video.m3u8";
inline constexpr const char* kAudioPlaylist = "audio.m3u8";
// The local live playlist: the 5 latest segments, no end mark.
std::string liveM3U8Text(std::string_view baseUrl, std::string_view vid,
                         const std::vector<LocalPlaylistEntry>& finished);
inline constexpr size_t kLiveWindow = 5;

// "%.2f" whatever the process locale.
std::string formatDuration(double seconds);

}  // namespace download
