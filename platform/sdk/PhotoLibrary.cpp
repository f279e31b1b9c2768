/*
 * Serves a folder on disk as the phone's photo library: files directly in the root are the saved
 * photos, and its subfolders are the albums. Reading goes through mayRead, which settles the
 * authorisation, and then through assetAt, which decides whether a path is an asset at all. An
 * asset's id is its path relative to the root, and its URL wraps that id so that assetForURL can
 * find the file again. The callback versions do the same work on the calling thread and deliver
 * the outcome on the main queue. Images come from the image decoder or, for videos, from FFmpeg,
 * and are shrunk by averaging pixels. The mutex guards the root and the authorisation state, not
 * the files.
 */
#include "platform/sdk/PhotoLibrary.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/core/DeviceFacts.h"
#include "platform/core/Dispatch.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Settings.h"
#include "platform/core/Text.h"

namespace sdk {
namespace {

namespace fs = std::filesystem;

// PhotoAsset::url puts this in front of the escaped id, and assetForURL requires and strips it, so
// both must use the same text.
constexpr const char* kUrlPrefix = "photo-library://asset?id=";

// Goes by the extension alone, in either case: "A.JPG" is a photo. Without a type a file is no
// asset and stays out of every listing.
std::optional<PhotoAssetType> typeForName(const std::string& name) {
    std::string ext = core::text::toLowerAscii(fs::path(name).extension().string());
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif") return PhotoAssetType::Photo;
    if (ext == ".mov" || ext == ".mp4" || ext == ".m4v") return PhotoAssetType::Video;
    return std::nullopt;
}

// Gives 0 when the file cannot be opened or its length is unknown. FFmpeg counts in units of
// 1/AV_TIME_BASE second, so a duration of 2500000 becomes 2.5.
double videoDuration(const std::string& path) {
    AVFormatContext* ctx = nullptr;
    // A failed open frees the context itself, so there is nothing to close on this path.
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) != 0) return 0;
    double seconds = 0;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
        seconds = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    avformat_close_input(&ctx);
    return seconds;
}

// Compares whole path components, so "/a/lib2/x" is not within "/a/lib", as a plain string prefix
// test would claim. Both paths must be canonical, or a ".." or a link would defeat the comparison.
// The folder counts as within itself.
bool within(const fs::path& real, const fs::path& folder) {
    auto [f, r] = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    return f == folder.end();
}

// The asset behind a path below the canonical root, when it is one.
std::optional<PhotoAsset> assetAt(const fs::path& root, const fs::path& relative) {
    // Refuses hidden names and any step up or sideways before the disk is touched. A trailing
    // slash gives an empty last part and is refused too.
    for (const auto& part : relative)
        if (part.empty() || part == "." || part == ".." || part.string().front() == '.') return std::nullopt;
    std::error_code ec;
    // canonical() resolves links, so a link inside the library that leads out of it fails the test
    // below.
    fs::path real = fs::canonical(root / relative, ec);
    if (ec || !within(real, root) || !fs::is_regular_file(real, ec)) return std::nullopt;
    auto type = typeForName(relative.filename().string());
    if (!type) return std::nullopt;
    PhotoAsset a;
    // The id uses forward slashes and the name as listed, not the link's target, so the same path
    // can be rebuilt from it.
    a.id = relative.generic_string();
    a.type = *type;
    a.filePath = (root / relative).string();
    a.fileName = relative.filename().string();
    a.size = static_cast<long long>(fs::file_size(real, ec));
    if (ec) a.size = 0;
    struct stat sb {};
    // The modification time serves as the creation date; it stays at its default if stat fails.
    if (::stat(real.c_str(), &sb) == 0)
        a.creationDate = static_cast<double>(sb.st_mtim.tv_sec) + sb.st_mtim.tv_nsec / 1e9;
    if (a.type == PhotoAssetType::Video) a.duration = videoDuration(real.string());
    return a;
}

// Subfolders and files of other types drop out here, because assetAt accepts only regular files
// with a known extension.
std::vector<PhotoAsset> assetsIn(const fs::path& root, const fs::path& relativeFolder) {
    std::vector<PhotoAsset> out;
    for (const auto& name : core::files::list((root / relativeFolder).string()))
        if (auto a = assetAt(root, relativeFolder / name)) out.push_back(std::move(*a));
    // Oldest first; the file name settles equal dates, so the order does not depend on how the
    // folder was listed.
    std::stable_sort(out.begin(), out.end(), [](const PhotoAsset& x, const PhotoAsset& y) {
        if (x.creationDate != y.creationDate) return x.creationDate < y.creationDate;
        return x.fileName < y.fileName;
    });
    return out;
}

core::ErrorPtr makeError(long code, const std::string& text) {
    return std::make_shared<core::Error>(PhotoLibrary::kErrorDomain, code, text);
}

// The first picture of a video, as the library shows for its videos.
ui::ImagePtr posterFrame(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return nullptr;
    // FFmpeg's release functions take the address of the pointer, so each guard holds that
    // address. Guards run in reverse order: frame, packet, decoder, and the file last.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> fmtGuard(&fmt, avformat_close_input);
    if (avformat_find_stream_info(fmt, nullptr) < 0) return nullptr;
    const AVCodec* codec = nullptr;
    int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) return nullptr;
    AVCodecContext* dec = avcodec_alloc_context3(codec);
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> decGuard(&dec, avcodec_free_context);
    if (!dec || avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) < 0 ||
        avcodec_open2(dec, codec, nullptr) < 0)
        return nullptr;
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetGuard(&packet, av_packet_free);
    AVFrame* frame = av_frame_alloc();
    std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameGuard(&frame, av_frame_free);
    if (!packet || !frame) return nullptr;
    bool got = false, flushed = false;
    // A broken file must not keep the reader busy: a bounded number of packets.
    for (int reads = 0; !got && reads < 500;) {
        int rc = avcodec_receive_frame(dec, frame);
        if (rc == 0) {
            got = true;
            break;
        }
        if (rc != AVERROR(EAGAIN) || flushed) break;
        if (av_read_frame(fmt, packet) < 0) {
            // At the end of the file an empty packet makes the decoder give out the frames it
            // still holds back, which a very short video may need. After that, a further request
            // for input ends the loop.
            avcodec_send_packet(dec, nullptr);
            flushed = true;
            continue;
        }
        ++reads;
        if (packet->stream_index == stream) avcodec_send_packet(dec, packet);
        av_packet_unref(packet);
    }
    if (!got || frame->width <= 0 || frame->height <= 0) return nullptr;
    // The size stays the same; only the pixel format changes, from whatever the decoder produced
    // to BGRA.
    SwsContext* sws =
        sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                       frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    auto image = std::make_shared<ui::Image>(frame->width, frame->height, 1.0);
    // Opaque BGRA bytes are the same as premultiplied native-endian ARGB32 on this (little-endian) platform.
    uint8_t* dst[4] = {image->mutableData(), nullptr, nullptr, nullptr};
    int dstStride[4] = {image->stride(), 0, 0, 0};
    int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    return rows > 0 ? image : nullptr;
}

ui::ImagePtr photoImage(const PhotoAsset& asset) {
    if (asset.type == PhotoAssetType::Video) return posterFrame(asset.filePath);
    auto bytes = core::files::readFile(asset.filePath);
    return bytes ? ui::Image::fromData(*bytes) : nullptr;
}

// The image fitted inside maxW × maxH pixels, never enlarged.
ui::ImagePtr fitted(const ui::ImagePtr& image, int maxW, int maxH) {
    if (!image) return nullptr;
    int w = image->pixelWidth(), h = image->pixelHeight();
    // An image that already fits is returned as the same object, not a copy.
    if (w <= maxW && h <= maxH) return image;
    // The tighter side sets the factor. For 4000 × 3000 inside 640 × 1136 it is min(0.16, 0.379) =
    // 0.16, which gives 640 × 480. The lower bound of 1 keeps a very thin image from losing a side
    // altogether.
    double f = std::min(static_cast<double>(maxW) / w, static_cast<double>(maxH) / h);
    int tw = std::max(1, static_cast<int>(w * f + 0.5)), th = std::max(1, static_cast<int>(h * f + 0.5));
    return PhotoLibrary::scaled(*image, 0, 0, w, h, tw, th);
}

}  // namespace

std::string PhotoLibrary::savedPhotosName() {
    std::string language = core::text::toLowerAscii(core::settings::text("device.language", "zh-Hans"));
    auto is = [&](const char* prefix) { return language.rfind(prefix, 0) == 0; };
    // The traditional variants must be tested before plain "zh", which is a prefix of them all.
    if (is("zh-hant") || is("zh-tw") || is("zh-hk") || is("zh-mo")) return "相機膠卷";
    if (is("zh")) return "相机胶卷";
    return "Camera Roll";
}

std::string PhotoAsset::url() const { return kUrlPrefix + core::text::percentEscape(id, "&=#?/+"); }

PhotoLibrary& PhotoLibrary::shared() {
    static PhotoLibrary instance;
    return instance;
}

// The first that is not empty wins: the folder given to setRoot, the setting, then "PhotoLibrary"
// in the home folder. Setting an empty root therefore brings back the other two.
std::string PhotoLibrary::root() const {
    std::lock_guard lock(mutex_);
    if (!root_.empty()) return root_;
    std::string configured = core::settings::text("sdk.photoLibraryDir");
    return configured.empty() ? core::files::join(core::files::home(), "PhotoLibrary") : configured;
}

void PhotoLibrary::setRoot(const std::string& folder) {
    std::lock_guard lock(mutex_);
    root_ = folder;
}

PhotoAuthorization PhotoLibrary::authorizationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorization status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void PhotoLibrary::setRequestAnswer(PhotoAuthorization answer) {
    std::lock_guard lock(mutex_);
    answer_ = answer;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorization)> completion) {
    PhotoAuthorization status;
    {
        std::lock_guard lock(mutex_);
        // Only an undecided status takes the prepared answer; once decided, asking again just
        // reports it.
        if (status_ == PhotoAuthorization::NotDetermined) status_ = answer_;
        status = status_;
    }
    // The status is captured by value, so the completion gets the one decided here even if it
    // changes before the main queue runs. It is not called before this method returns unless the
    // main queue runs on another thread.
    if (completion) core::dispatch::main().async([completion = std::move(completion), status] { completion(status); });
}

// A first read settles an undecided status just as requestAuthorization does, so reading without
// asking first also works. Any status other than Authorized is reported as access denied.
bool PhotoLibrary::mayRead(core::ErrorPtr* error) {
    std::lock_guard lock(mutex_);
    if (status_ == PhotoAuthorization::NotDetermined) status_ = answer_;
    if (status_ == PhotoAuthorization::Authorized) return true;
    if (error) *error = makeError(kErrorAccessDenied, "User denied access");
    return false;
}

std::vector<PhotoGroup> PhotoLibrary::groups(unsigned typeMask, core::ErrorPtr* error) {
    // Cleared first, so an error left from an earlier call is not mistaken for one of this call.
    if (error) error->reset();
    if (!mayRead(error)) return {};
    std::error_code ec;
    fs::path top = fs::canonical(root(), ec);
    // A missing library folder gives an empty list without an error; only denied access sets one.
    if (ec || !fs::is_directory(top, ec)) return {};
    std::vector<PhotoGroup> out;
    // The saved photos are listed even when there are none, and so are empty albums.
    if (typeMask & static_cast<unsigned>(PhotoGroupType::SavedPhotos))
        out.push_back({savedPhotosName(), PhotoGroupType::SavedPhotos, assetsIn(top, {})});
    if (typeMask & static_cast<unsigned>(PhotoGroupType::Album)) {
        for (const auto& name : core::files::list(top.string())) {
            if (name.empty() || name.front() == '.') continue;
            // The album folder is resolved as well, so a link to a folder outside the library is
            // not offered as an album.
            fs::path real = fs::canonical(top / name, ec);
            if (ec || !within(real, top) || !fs::is_directory(real, ec)) continue;
            out.push_back({name, PhotoGroupType::Album, assetsIn(top, name)});
        }
    }
    return out;
}

std::optional<PhotoAsset> PhotoLibrary::assetForURL(const std::string& url, core::ErrorPtr* error) {
    if (error) error->reset();
    if (!mayRead(error)) return std::nullopt;
    std::optional<PhotoAsset> found;
    std::error_code ec;
    fs::path top = fs::canonical(root(), ec);
    if (!ec && url.starts_with(kUrlPrefix)) {
        std::string id = core::text::percentUnescape(std::string_view(url).substr(std::string_view(kUrlPrefix).size()));
        // Only the two levels the library has: the saved photos and its albums.
        fs::path relative(id);
        // Counts path parts: "a.jpg" has 1 and "Trip/a.jpg" has 2, while "x/y/a.jpg" has 3 and is
        // refused.
        auto depth = std::distance(relative.begin(), relative.end());
        // An absolute id would replace the root when the two paths are joined, and a zero byte
        // would cut the name short in system calls, so both are refused here.
        if (!id.empty() && id.find('\0') == std::string::npos && relative.is_relative() && depth <= 2)
            found = assetAt(top, relative);
    }
    if (!found && error) *error = makeError(kErrorAssetNotFound, "Asset not found");
    return found;
}

void PhotoLibrary::enumerateGroups(unsigned typeMask, std::function<void(const PhotoGroup*)> each,
                                   std::function<void(const core::ErrorPtr&)> failure) {
    core::ErrorPtr error;
    // The groups are shared with the queued block, which keeps them alive while `each` gets
    // pointers into them. A callback that needs a group later must copy it.
    auto found = std::make_shared<std::vector<PhotoGroup>>(groups(typeMask, &error));
    core::dispatch::main().async([found, error, each = std::move(each), failure = std::move(failure)] {
        if (error) {
            if (failure) failure(error);
            return;
        }
        if (!each) return;
        for (const auto& g : *found) each(&g);
        // A null group marks the end, also when there were no groups. After an error only
        // `failure` is called and no null follows.
        each(nullptr);
    });
}

void PhotoLibrary::assetForURL(const std::string& url, std::function<void(const PhotoAsset&)> result,
                               std::function<void(const core::ErrorPtr&)> failure) {
    core::ErrorPtr error;
    // The other overload sets an error whenever it finds nothing, so `failure` gets a filled one.
    auto found = assetForURL(url, &error);
    core::dispatch::main().async([found, error, result = std::move(result), failure = std::move(failure)] {
        if (found) {
            if (result) result(*found);
        } else if (failure) {
            failure(error);
        }
    });
}

ui::ImagePtr PhotoLibrary::fullResolutionImage(const PhotoAsset& asset) { return photoImage(asset); }

ui::ImagePtr PhotoLibrary::fullScreenImage(const PhotoAsset& asset) {
    // The screen size is multiplied by the scale to get pixels: 375 × 667 at scale 2 allows 750 ×
    // 1334.
    const auto& d = core::device();
    int w = std::max(1, static_cast<int>(d.screenWidth * d.scale)),
        h = std::max(1, static_cast<int>(d.screenHeight * d.scale));
    return fitted(photoImage(asset), w, h);
}

ui::ImagePtr PhotoLibrary::thumbnail(const PhotoAsset& asset) {
    auto image = photoImage(asset);
    if (!image) return nullptr;
    int w = image->pixelWidth(), h = image->pixelHeight(), side = std::min(w, h);
    // Cuts the largest centred square: 400 × 300 gives side 300 at x = 50, y = 0. Unlike
    // aspectRatioThumbnail, this also enlarges an image smaller than the thumbnail.
    return scaled(*image, (w - side) / 2, (h - side) / 2, side, side, kThumbnailPixels, kThumbnailPixels);
}

ui::ImagePtr PhotoLibrary::aspectRatioThumbnail(const PhotoAsset& asset) {
    return fitted(photoImage(asset), kThumbnailPixels, kThumbnailPixels);
}

// Averages the block of source pixels behind each target pixel. Returns null when nothing of the
// requested area lies inside the image or the target size is not positive.
ui::ImagePtr PhotoLibrary::scaled(const ui::Image& image, int x, int y, int width, int height, int toWidth,
                                  int toHeight) {
    // The origin is clamped first, because the room left for width and height depends on it.
    x = std::clamp(x, 0, image.pixelWidth());
    y = std::clamp(y, 0, image.pixelHeight());
    width = std::clamp(width, 0, image.pixelWidth() - x);
    height = std::clamp(height, 0, image.pixelHeight() - y);
    if (width == 0 || height == 0 || toWidth <= 0 || toHeight <= 0) return nullptr;
    auto out = std::make_shared<ui::Image>(toWidth, toHeight, 1.0);
    const uint8_t* src = image.data();
    uint8_t* dst = out->mutableData();
    for (int ty = 0; ty < toHeight; ++ty) {
        // Neighbouring blocks meet without gap or overlap: 5 rows into 2 give rows 0-1 and 2-4.
        // The product is formed in 64 bits so that large images do not overflow.
        int y0 = y + static_cast<int>(static_cast<long long>(ty) * height / toHeight);
        // When enlarging, a block could come out empty, so it gets at least one row: 2 rows into 4
        // use 0, 0, 1, 1. This also keeps the divisor `n` above zero.
        int y1 = std::max(y0 + 1, y + static_cast<int>(static_cast<long long>(ty + 1) * height / toHeight));
        for (int tx = 0; tx < toWidth; ++tx) {
            int x0 = x + static_cast<int>(static_cast<long long>(tx) * width / toWidth);
            int x1 = std::max(x0 + 1, x + static_cast<int>(static_cast<long long>(tx + 1) * width / toWidth));
            // Premultiplied channels average correctly as they are.
            unsigned long long sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const uint8_t* row = src + static_cast<size_t>(sy) * image.stride();
                for (int sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < 4; ++c) sum[c] += row[sx * 4 + c];
            }
            unsigned long long n = static_cast<unsigned long long>(y1 - y0) * (x1 - x0);
            uint8_t* p = dst + static_cast<size_t>(ty) * out->stride() + tx * 4;
            // Adding half the count rounds to the nearest value: a sum of 7 over 4 pixels gives (7
            // + 2) / 4 = 2.
            for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

void PhotoLibrary::resetForTests() {
    std::lock_guard lock(mutex_);
    root_.clear();
    status_ = PhotoAuthorization::NotDetermined;
    // With this answer the first read or request grants access, so a test that wants a refusal has
    // to set it.
    answer_ = PhotoAuthorization::Authorized;
}

}  // namespace sdk
