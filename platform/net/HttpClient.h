#pragma once
// Synchronous HTTP on libcurl. Every call uses its own handle, so calls from
// any number of threads are independent; a transport failure comes back as an
// error in the URL-loading domain, never as an exception.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Error.h"

namespace net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// URL-loading codes this client also reports, beyond the shared list in
// platform/core/Error.h.
namespace urlcode {
inline constexpr long HTTPTooManyRedirects = -1007;
inline constexpr long DataLengthExceedsMaximum = -1103;
inline constexpr long CannotDecodeContentData = -1015;
inline constexpr long SecureConnectionFailed = -1200;
inline constexpr long ServerCertificateUntrusted = -1202;
}  // namespace urlcode

// Set to true from any thread to give up a call in flight; the call then
// fails with core::urlerror::Cancelled.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
inline CancelFlag makeCancelFlag() { return std::make_shared<std::atomic<bool>>(false); }

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HeaderList headers;
    std::string body;
    // The whole exchange, redirects included; 0 or less: the default.
    double timeoutSeconds = 60;
    bool followRedirects = true;
    // Called for the first request and for each Location; return false to
    // stop there. Stopping on a Location makes that redirect the response
    // (its status and Location header); stopping before the first request
    // fails the call as cancelled.
    std::function<bool(const std::string& url)> onRedirect;
    CancelFlag cancel;
    // Most bytes of reply body held, counted after inflation while they
    // arrive; a longer reply stops there and fails with
    // DataLengthExceedsMaximum and no body. 0 or less: the setting
    // "net.maxReplyBytes" (16 MiB).
    int64_t maxBodyBytes = 0;
};

struct HttpResponse {
    int status = 0;
    // The final response's headers, in arrival order.
    HeaderList headers;
    std::string body;  // already inflated when the server sent it compressed
    std::string effectiveUrl;
    core::ErrorPtr error;  // URL-loading domain on transport failure

    // First header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
    // A reply arrived with a 2xx status.
    bool ok() const { return !error && status >= 200 && status < 300; }
};

struct MultipartPart {
    std::string name;
    std::string data;
    std::string filename;     // empty: a plain form field
    std::string contentType;  // empty: none for a field, application/octet-stream for a file
};

// A part of a resource: `length` bytes from `offset` (a segment of a
// programme kept in one file).
struct ByteWindow {
    int64_t offset = 0;
    int64_t length = 0;
    // Not empty, and its last byte has a position.
    bool valid() const { return offset >= 0 && length > 0 && offset <= INT64_MAX - length; }
    bool operator==(const ByteWindow&) const = default;
};

// What a download leaves beside its partial file so it can go on later, even
// after the process was killed: the partial file and the URL it came from.
// It is written when the first byte reaches the file and kept current while
// the transfer runs. Kept as JSON text by callers.
struct ResumeRecord {
    std::string url;
    std::string partialPath;
    // Bytes known to be safely on disk (flushed) when the record was written;
    // pendingResume() reports the partial file's size instead.
    int64_t bytesOnDisk = 0;
    // The server's ETag or Last-Modified, sent back as If-Range.
    std::string validator;
    // The whole file's length as the server announced it (the window's
    // length for a window); -1 unknown.
    int64_t totalBytes = -1;
    // The part of the resource the partial file holds the start of; none:
    // the whole resource. A partial continues only the same window.
    std::optional<ByteWindow> window;

    std::string toData() const;
    static std::optional<ResumeRecord> fromData(std::string_view data);
};

struct DownloadOptions {
    // Go on from the bytes of an earlier partial file of the same URL.
    bool resume = true;
    // received and total so far; total is -1 while unknown. Called on the
    // downloading thread after each write and now and then while the body
    // stalls (with the same values again).
    std::function<void(int64_t received, int64_t total)> progress;
    // Longest wait for the connection or for the next bytes.
    double timeoutSeconds = 60;
    CancelFlag cancel;
    HeaderList headers;
    // Flush the file to the disk before it is moved into place. A caller that
    // fetches many small files in a row turns this off and makes them durable
    // in batches with syncFiles(); their write-out is started at once.
    bool durable = true;
    // A file already at destPath (and no partial) is taken as the start of
    // the body and continued by Range; the server's answer then tells whether
    // it is whole. Only for a caller that knows the file came from this URL.
    bool continueExistingFile = false;
    // Write the body straight to destPath (no partial, no record, no rename
    // on success) when no partial of an earlier attempt is pending. A pause
    // or a failure still leaves a partial and its record, as without it; a
    // killed process leaves a short file under destPath, so this is only for
    // a caller that continues such files (continueExistingFile) on its next
    // run. With resume only.
    bool inPlace = false;
    // Only these bytes of the resource, asked for by Range; the file holds
    // the window alone, and a partial of it continues from offset + the
    // bytes written. The server must answer 206 with exactly the range
    // asked: a whole file (200), another range, a longer body or 416 fail
    // the call with the reason and are never written as the file. A file
    // that already holds the whole window is finished from the disk.
    std::optional<ByteWindow> window;
};

struct DownloadResult {
    bool ok = false;
    int status = 0;
    int64_t bytes = 0;     // size of the file (final or partial)
    bool resumed = false;  // the server continued a partial file
    std::string path;      // the final path when ok
    core::ErrorPtr error;
    // Set when a partial file was kept for a later resume.
    std::optional<ResumeRecord> resumeRecord;
};

// The limit a request gets when it names none.
int64_t defaultMaxReplyBytes();

class HttpClient {
public:
    // Only http and https are spoken (anything else is UnsupportedURL), so a
    // URL from outside cannot make the client read local files. Redirects to
    // another host or port leave Authorization and Cookie headers behind.
    static HttpResponse perform(const HttpRequest& request);

    // application/x-www-form-urlencoded, in the given order.
    static std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);
    static std::string makeBoundary();
    static std::string multipartBody(const std::vector<MultipartPart>& parts, const std::string& boundary);
    // Sets the body and its Content-Type (with a fresh boundary).
    static void setMultipartBody(HttpRequest& request, const std::vector<MultipartPart>& parts);

    // Writes to "<destPath>.part" (its record beside it) and renames it to
    // destPath only when the body is complete; nothing appears under destPath
    // on failure.
    static DownloadResult download(const std::string& url, const std::string& destPath,
                                   const DownloadOptions& options = {});
    // The partial file and record a download of destPath left, if any.
    static std::optional<ResumeRecord> pendingResume(const std::string& destPath);
    // Removes the partial file and its record.
    static void discardPartial(const std::string& destPath);

    // Closes the connections this thread keeps open for its next download,
    // without waiting for their idle time to run out.
    static void closeIdleConnections();

    // Flushes each file's data to the disk (and the folders they are in); true
    // when every one that exists was flushed.
    static bool syncFiles(const std::vector<std::string>& paths);
};

}  // namespace net
