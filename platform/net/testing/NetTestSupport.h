#pragma once
// Builders the network tests share (test-only).
#include <cstdint>
#include <string>

#include "platform/net/HttpClient.h"

namespace net::testsupport {

// GCC 12 warns on designated initialisers that leave members out.
inline HttpRequest request(std::string url, std::string method = "GET", std::string body = {},
                           HeaderList headers = {}) {
    HttpRequest r;
    r.url = std::move(url);
    r.method = std::move(method);
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

inline ResumeRecord resumeRecord(std::string url, std::string partial, int64_t bytes) {
    ResumeRecord r;
    r.url = std::move(url);
    r.partialPath = std::move(partial);
    r.bytesOnDisk = bytes;
    return r;
}

}  // namespace net::testsupport
