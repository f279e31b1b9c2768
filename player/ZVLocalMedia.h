#pragma once
// Which play URLs are downloaded programmes of this device. Such media play
// without a play right and leave no play record, so the rule is strict: a URL
// of the running loopback server, or an existing file inside the download or
// photo folders. "127.0.0.1:" elsewhere in a URL does not make it local.
#include <string>
#include <string_view>

namespace zvlocal {

// The port of the loopback server of downloaded programmes: the running
// server's, else the configured one.
int localHlsPort();
// "http://127.0.0.1:<port>" exactly, followed by nothing, a path or a query.
bool isLoopbackUrlOfPort(std::string_view url, int port);
bool isLocalHttpUrl(std::string_view url);
// An absolute path that exists and whose canonical path lies inside
// <caches>/download, <caches>/DownloadHLSVideos or the photo library's folder.
bool isLocalFilePath(const std::string& path);

}  // namespace zvlocal
