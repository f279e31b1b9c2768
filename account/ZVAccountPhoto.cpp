/*
 * Encodes a picture as the portal's photo text and uploads it. The upload builds the payload
 * before it sends anything, so a picture that cannot be encoded causes no request. The payload
 * step picks the pixel size, gets JPEG bytes through GdkPixbuf and wraps their base64 text in
 * lines. Failures below the upload are nullopt; the upload turns them into result codes.
 */
#include "account/ZVAccountPhoto.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <vector>

#include "account/ZVAccountReply.h"
#include "account/ZVAccountUtil.h"
#include "foundation/ZVLog.h"
#include "platform/core/DeviceFacts.h"
#include "platform/core/Text.h"
#include "platform/ui/Image.h"
#include "portal/ZVNetworkUtil+Account.h"

namespace zvaccount {

namespace {

struct PixbufDeleter {
    void operator()(GdkPixbuf* p) const {
        if (p) g_object_unref(p);
    }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

}  // namespace

std::optional<std::string> jpegData(const ui::Image& image, int quality, int pixelWidth, int pixelHeight) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    if (w <= 0 || h <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return std::nullopt;
    PixbufPtr source(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
    if (!source) return std::nullopt;
    guchar* rows = gdk_pixbuf_get_pixels(source.get());
    const int stride = gdk_pixbuf_get_rowstride(source.get());
    for (int y = 0; y < h; ++y) {
        // GdkPixbuf may pad its rows, so each one starts at a multiple of the stride, not at y * w
        // * 3.
        guchar* row = rows + static_cast<size_t>(y) * stride;
        for (int x = 0; x < w; ++x) {
            ui::Pixel p = image.pixel(x, y);
            row[x * 3] = p.r;
            row[x * 3 + 1] = p.g;
            row[x * 3 + 2] = p.b;
        }
    }
    PixbufPtr scaled;
    // Borrowed, not owned: both owners are declared outside the branch, so whichever pixbuf this
    // names lives until the save is done.
    GdkPixbuf* toSave = source.get();
    if (pixelWidth != w || pixelHeight != h) {
        scaled.reset(gdk_pixbuf_scale_simple(source.get(), pixelWidth, pixelHeight, GDK_INTERP_BILINEAR));
        if (!scaled) return std::nullopt;
        toSave = scaled.get();
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    std::string q = std::to_string(quality);
    gboolean ok = gdk_pixbuf_save_to_buffer(toSave, &buffer, &size, "jpeg", &error, "quality", q.c_str(),
                                            static_cast<char*>(nullptr));
    if (error) g_error_free(error);
    if (!ok || !buffer) {
        g_free(buffer);
        return std::nullopt;
    }
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

std::optional<std::string> photoPayload(const ui::Image& image) {
    int pw = image.pixelWidth(), ph = image.pixelHeight();
    if (image.width() > 240) {
        double scale = core::device().scale > 0 ? core::device().scale : 1;
        // One value serves both sides, so the result is square whatever the picture's proportions:
        // 320 × 320 pixels at scale 2. A device scale of zero or less counts as 1.
        pw = ph = static_cast<int>(std::lround(160 * scale));
    }
    auto jpeg = jpegData(image, 50, pw, ph);
    if (!jpeg) return std::nullopt;
    std::string plain = core::text::base64Encode(*jpeg);
    std::string lines;
    lines.reserve(plain.size() + plain.size() / 32 + 2);
    // Breaks go between lines, not after the last: 130 characters become lines of 64, 64 and 2,
    // 134 bytes in all.
    for (size_t i = 0; i < plain.size(); i += 64) {
        if (i) lines += "\r\n";
        lines.append(plain, i, 64);
    }
    return lines;
}

}  // namespace zvaccount

int ZVAccountUtil::uploadPhoto4Morvicke(const std::shared_ptr<ui::Image>& image, ZVError* errorCode) {
    return zvGuard("uploadPhoto4Morvicke", -1, [&]() -> int {
        // 69 tells the caller that the picture is missing or cannot be encoded; -1 stands for a
        // failed request or an unusable reply.
        if (!image) return 69;
        auto payload = zvaccount::photoPayload(*image);
        if (!payload) return 69;
        ZVNetworkResult result = ZVNetworkUtil_Account::uploadPhoto(core::Json{{"photo", *payload}});
        if (result.isError()) {
            zvaccount::setMessage(errorCode, "注册网络超时，请稍后重试");
            return -1;
        }
        const core::Json* reply = zvaccount::replyObject(result);
        if (!zvaccount::isNonEmptyObject(reply)) return -1;
        auto status = zvaccount::usableStatus(*reply);
        if (!status) return -1;
        zvaccount::copyPresentErrorMessage(errorCode, *reply);
        return *status == 0 ? 0 : *status == 1 ? 1 : -1;
    });
}
