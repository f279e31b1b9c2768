/*
 * Turns images into JPEG bytes, copies files piece by piece and cuts names down to one path
 * component. The atomic writer builds on the encoder and takes its empty result as failure, so a
 * failed encode leaves an existing file untouched. Nothing is shared between calls except the
 * files they name.
 */
#include "mediapush/ZVMediaFiles.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/FileLocations.h"

namespace ZVMediaFiles {

std::string jpegData(const ui::Image& image, double quality) {
    int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0) return {};
    // Premultiplied ARGB32 (native-endian words) drawn over black is its colour channels as they are.
    std::vector<guchar> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.data() + static_cast<size_t>(y) * image.stride();
        for (int x = 0; x < w; ++x) {
            uint32_t word;
            // Going through a native word lets the shifts pick red, green and blue on either byte
            // order, and the bytewise copy needs no alignment of the row.
            std::copy_n(row + x * 4, 4, reinterpret_cast<uint8_t*>(&word));
            guchar* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
            p[0] = static_cast<guchar>((word >> 16) & 0xFF);
            p[1] = static_cast<guchar>((word >> 8) & 0xFF);
            p[2] = static_cast<guchar>(word & 0xFF);
        }
    }
    // The pixbuf borrows the pixel buffer and is given no destroy callback, so rgb must outlive
    // it; declaration order ensures that.
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> pixbuf(
        gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, w, h, w * 3, nullptr, nullptr),
        g_object_unref);
    if (!pixbuf) return {};
    // Rounds to a whole percentage: 0.456 becomes 46, 1.7 is clamped to 100, and 0 is raised to 1
    // on the next line.
    int q = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    std::string qText = std::to_string(std::max(q, 1));
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* err = nullptr;
    std::string out;
    if (gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", &err, "quality", qText.c_str(), nullptr))
        out.assign(buffer, size);
    g_free(buffer);
    if (err) g_error_free(err);
    return out;
}

bool writeJpegAtomically(const ui::Image& image, double quality, const std::string& path) {
    std::string bytes = jpegData(image, quality);
    return !bytes.empty() && core::files::writeFileAtomic(path, bytes);
}

bool copyInPieces(const std::string& source, long long sourceSize, const std::string& dest) {
    int out = ::open(dest.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return false;
    bool ok = true;
    // A size of 0 yields an empty target without opening the source. Any other value is no limit:
    // reading goes on to end of file.
    if (sourceSize != 0) {
        int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        ok = in >= 0;
        std::vector<char> buffer(ok ? kCopyPiece : 0);
        off_t offset = 0;
        while (ok) {
            ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            // write may accept fewer bytes than asked, so the rest of the piece is retried from
            // done.
            for (ssize_t done = 0; ok && done < n;) {
                ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w <= 0) ok = false;
                else done += w;
            }
            offset += n;
        }
        if (in >= 0) ::close(in);
    }
    // close can report a delayed write error, so its result counts before the decision to delete
    // the target.
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(dest.c_str());
    return ok;
}

std::string safeFileName(const std::string& name) {
    std::string base = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
    std::erase_if(base, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // Tested after the control characters are gone, because dropping one from between two dots
    // would otherwise leave "..".
    if (base == "." || base == "..") base.clear();
    return base;
}

}  // namespace ZVMediaFiles
