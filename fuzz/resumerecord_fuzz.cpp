// The resume record is read back from disk after a crash or a kill, so any
// bytes may stand in it: reading must never throw or crash, a record it
// accepts must hold only counts a file can have, and writing it out again must
// give the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto record = net::ResumeRecord::fromData(text);
    if (!record) return 0;
    if (record->bytesOnDisk < 0 || record->totalBytes < -1) std::abort();
    auto again = net::ResumeRecord::fromData(record->toData());
    if (!again || again->url != record->url || again->partialPath != record->partialPath ||
        again->bytesOnDisk != record->bytesOnDisk || again->validator != record->validator ||
        again->totalBytes != record->totalBytes)
        std::abort();
    return 0;
}
