#pragma once
// File work shared by the two media utilities.
#include <string>

#include "platform/ui/Image.h"

namespace ZVMediaFiles {

// JPEG bytes of the image at a compression quality of 0…1 (1 is best);
// transparent parts come out black. Empty when it cannot be encoded.
std::string jpegData(const ui::Image& image, double quality);

// Writes the JPEG form atomically (a complete temporary file moved into place).
bool writeJpegAtomically(const ui::Image& image, double quality, const std::string& path);

// Truncates (or creates) `dest` and copies `source` into it in pieces of
// kCopyPiece bytes. False when the target cannot be opened or a read or
// write fails; a failed copy leaves no partial file behind.
inline constexpr size_t kCopyPiece = 1u << 20;
bool copyInPieces(const std::string& source, long long sourceSize, const std::string& dest);

// The part of a media file name that may become one file name in a served
// folder: its last path component, with control characters dropped.
std::string safeFileName(const std::string& name);

}  // namespace ZVMediaFiles
