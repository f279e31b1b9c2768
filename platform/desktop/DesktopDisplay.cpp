#include "platform/desktop/DesktopDisplay.h"

#include <SDL.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/core/DeviceFacts.h"
#include "platform/core/FileLocations.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/ui/DesktopVideo.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace ui {

// DesktopConnection.cpp: kept apart, as the window system's headers define words like None.
int desktopConnectionFd(SDL_Window* window);

namespace {

constexpr double kWheelStep = 40;  // points a wheel notch scrolls
constexpr double kTapRepeatSeconds = 0.35;
constexpr double kTapRepeatDistance = 20;
constexpr double kNoticeSeconds = 1.5;
// The screenshot key waits until no frame has come for this many refreshes,
// or this many seconds at most.
constexpr int kSettledRefreshes = 4;
constexpr double kScreenshotPatience = 3;

Size deviceSize(const std::string& device) {
    if (device == "tablet") return {768, 1024};
    return {320, 568};
}

// Whether SDL composes premultiplied pixels (cairo's) over what is beneath.
SDL_BlendMode premultipliedBlend() {
    return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Where two rows of `n` pixels first differ from the left; `n` when they are equal.
#ifdef __SSE2__
// Whether 16 pixels from `a` and `b` are all equal: four compares, one test.
inline bool sixteenEqual(const uint32_t* a, const uint32_t* b) {
    auto eq = [&](int k) {
        return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * k)),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * k)));
    };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(eq(0), eq(1)), _mm_and_si128(eq(2), eq(3)))) == 0xffff;
}
#endif

int firstDifference(const uint32_t* a, const uint32_t* b, int n) {
    int i = 0;
#ifdef __SSE2__
    while (i + 16 <= n && sixteenEqual(a + i, b + i)) i += 16;
    for (; i + 4 <= n; i += 4) {
        __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        if (int m = _mm_movemask_epi8(eq); m != 0xffff) return i + __builtin_ctz(~m & 0xffff) / 4;
    }
#endif
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// Where they last differ; -1 when they are equal.
int lastDifference(const uint32_t* a, const uint32_t* b, int n) {
    int i = n;
#ifdef __SSE2__
    while (i >= 16 && sixteenEqual(a + i - 16, b + i - 16)) i -= 16;
    for (; i >= 4; i -= 4) {
        __m128i eq = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i - 4)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 4)));
        if (int m = _mm_movemask_epi8(eq); m != 0xffff) return i - 4 + (31 - __builtin_clz(~m & 0xffff)) / 4;
    }
#endif
    while (i > 0 && a[i - 1] == b[i - 1]) --i;
    return i - 1;
}

// How a row starts and ends: the colour of its first pixel and how many
// pixels in a row have it, and the same from its last pixel backwards.
struct RowEdges {
    uint32_t lead = 0, trail = 0;
    int leadLength = 0, trailLength = 0;
};

#ifdef __SSE2__
// Whether 16 pixels from `a` all have the colour `c` (spread over four lanes).
inline bool sixteenAre(const uint32_t* a, __m128i c) {
    auto eq = [&](int k) { return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * k)), c); };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(eq(0), eq(1)), _mm_and_si128(eq(2), eq(3)))) == 0xffff;
}
#endif

RowEdges rowEdges(const uint32_t* row, int n) {
    RowEdges e;
    if (n <= 0) return e;
    e.lead = row[0];
    e.trail = row[n - 1];
    int i = 0;
#ifdef __SSE2__
    const __m128i lead = _mm_set1_epi32(static_cast<int>(e.lead)), trail = _mm_set1_epi32(static_cast<int>(e.trail));
    while (i + 16 <= n && sixteenAre(row + i, lead)) i += 16;
#endif
    while (i < n && row[i] == e.lead) ++i;
    e.leadLength = i;
    int j = n;
#ifdef __SSE2__
    while (j >= 16 && sixteenAre(row + j - 16, trail)) j -= 16;
#endif
    while (j > 0 && row[j - 1] == e.trail) --j;
    e.trailLength = n - j;
    return e;
}

// Copies into the window's pixels, which hold the last picture byte for byte,
// the span of each row of `now` that differs from them; the rectangle around
// what was copied. `edges` describes the window's rows and is kept so.
//
// Most of a list's rows start and end in its background: where a row's edges
// say where it differs (the two rows' runs of one colour end at different
// places), the window's pixels are not read at all, only the new picture,
// which the renderer has just drawn. The window's own pixels, a frame old,
// are read only where two runs end at the same place.
// Only rows from `rowBegin` to before `rowEnd` are looked at (the rest are known the same).
SDL_Rect copyDifferingSpans(const Image& now, SDL_Surface* s, std::vector<RowEdges>& edges, int rowBegin, int rowEnd) {
    const int w = now.pixelWidth(), h = now.pixelHeight();
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return {0, 0, 0, 0};
    for (int y = std::max(0, rowBegin); y < std::min(h, rowEnd); ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(now.data() + static_cast<size_t>(y) * now.stride());
        auto* rb = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
        RowEdges en = rowEdges(ra, w);
        const RowEdges eo = edges[y];
        edges[y] = en;
        int l = 0;
        if (en.lead == eo.lead) {
            int m = std::min(en.leadLength, eo.leadLength);
            if (en.leadLength != eo.leadLength) l = m;
            else if (m == w) continue;  // one colour throughout, the same
            else l = m + firstDifference(ra + m, rb + m, w - m);
        }
        if (l == w) continue;
        int r = w - 1;
        if (en.trail == eo.trail) {
            int m = std::min(en.trailLength, eo.trailLength);
            if (en.trailLength != eo.trailLength) r = w - 1 - m;
            else r = lastDifference(ra, rb, w - m);
        }
        std::memcpy(rb + l, ra + l, static_cast<size_t>(r - l + 1) * 4);
        x0 = std::min(x0, l);
        x1 = std::max(x1, r);
        y0 = std::min(y0, y);
        y1 = y;
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    if (x1 < x0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The edges of every row of `picture`, for the window's pixels that now hold it.
void pictureEdges(const Image& picture, std::vector<RowEdges>& edges) {
    edges.resize(static_cast<size_t>(picture.pixelHeight()));
    for (int y = 0; y < picture.pixelHeight(); ++y)
        edges[y] =
            rowEdges(reinterpret_cast<const uint32_t*>(picture.data() + static_cast<size_t>(y) * picture.stride()),
                     picture.pixelWidth());
}

// The rows and columns where two same-sized pictures differ; empty when equal.
SDL_Rect differingRect(const Image& a, const Image& b) {
    const int w = a.pixelWidth(), h = a.pixelHeight(), stride = a.stride();
    int y0 = 0, y1 = h - 1;
    auto rowSame = [&](int y) {
        return std::memcmp(a.data() + static_cast<size_t>(y) * stride, b.data() + static_cast<size_t>(y) * stride,
                           static_cast<size_t>(stride)) == 0;
    };
    while (y0 < h && rowSame(y0)) ++y0;
    if (y0 == h) return {0, 0, 0, 0};
    while (y1 > y0 && rowSame(y1)) --y1;
    int x0 = w, x1 = -1;
    // Only the margins outside the columns found so far can widen them; a
    // margin equal in both rows (the common case) costs one memcmp.
    for (int y = y0; y <= y1; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(a.data() + static_cast<size_t>(y) * stride);
        auto* rb = reinterpret_cast<const uint32_t*>(b.data() + static_cast<size_t>(y) * stride);
        if (x0 > 0 && std::memcmp(ra, rb, static_cast<size_t>(x0) * 4) != 0) {
            int l = 0;
            while (ra[l] == rb[l]) ++l;
            x0 = l;
        }
        if (x1 < w - 1 && std::memcmp(ra + x1 + 1, rb + x1 + 1, static_cast<size_t>(w - 1 - x1) * 4) != 0) {
            int r = w - 1;
            while (ra[r] == rb[r]) --r;
            x1 = r;
        }
    }
    if (x1 < x0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void collectVideo(View& v, std::vector<std::pair<View*, VideoFrameSource*>>& out) {
    if (v.isHidden() || v.alpha() <= 0.001) return;
    if (auto* s = dynamic_cast<VideoFrameSource*>(&v)) out.emplace_back(&v, s);
    for (auto& sv : v.subviews()) collectVideo(*sv, out);
}

void collectTextFields(View& v, std::vector<std::shared_ptr<View>>& out) {
    if (v.isHidden() || v.alpha() <= 0.001 || !v.isUserInteractionEnabled()) return;
    if (v.isTextInput() && v.canBecomeFirstResponder()) out.push_back(v.shared());
    for (auto& sv : v.subviews()) collectTextFields(*sv, out);
}

// Presses the close or back button a presented page shows at the left of its
// navigation bar, so the page leaves as its own button makes it leave.
bool pressLeftBarButton(const std::shared_ptr<ViewController>& page) {
    auto shown = page;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(page)) shown = nav->topViewController();
    if (!shown) return false;
    for (auto& item : shown->navigationItem().leftBarButtonItems()) {
        if (!item || !item->enabled) continue;
        if (auto control = std::dynamic_pointer_cast<Control>(item->customView)) {
            if (!control->isEnabled() || control->isHidden()) continue;
            control->sendActionsForControlEvents(TouchUpInside);
            return true;
        }
        if (item->action) {
            item->action();
            return true;
        }
    }
    return false;
}

// What the Escape key does on the shown tree of `vc`: the page on top first
// (its navigation stack goes back a screen, else its own close button), then
// a side panel closes, then a navigation stack goes back. True when something did.
bool escape(const std::shared_ptr<ViewController>& vc) {
    if (!vc) return false;
    if (auto p = vc->presentedViewController()) {
        if (escape(p)) return true;
        return pressLeftBarButton(p);
    }
    if (vc->performEscape()) return true;
    for (auto& child : vc->visibleChildren())
        if (escape(child)) return true;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc); nav && nav->viewControllers().size() > 1) {
        nav->popViewControllerAnimated(true);
        return true;
    }
    return false;
}

std::shared_ptr<Window> touchWindow() {
    auto& app = Application::shared();
    if (auto k = app.keyWindow(); k && k->isVisibleWindow()) return k;
    return app.frontWindow();
}

}  // namespace

struct DesktopDisplay::Impl {
    DesktopDisplayOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* tree = nullptr;        // the view tree's pixels, streamed: one of the two below
    SDL_Texture* alphaTree = nullptr;   // with alpha, for video beneath
    SDL_Texture* opaqueTree = nullptr;  // in the window's own format where cairo's bytes fit it
    SDL_Texture* video = nullptr;       // the last video picture: IYUV, or BGRA at its shown size
    int videoW = 0, videoH = 0;         // the picture's own size
    int videoTexW = 0, videoTexH = 0;   // the texture's size
    // SDL's software renderer converts and scales a YUV picture in plain C for
    // every frame; there one SIMD pass of libswscale makes the shown pixels, and
    // a new picture alone redraws only its own rectangle.
    bool software = false;
    SwsContext* sws = nullptr;
    uint32_t videoFormat = SDL_PIXELFORMAT_ARGB8888;
    std::vector<uint8_t> halved;  // a picture shown at exactly half its size, box-filtered
    // Under that renderer the window's pixels are plain memory: a tree frame is
    // copied there row by row where it differs, and a new picture is blended
    // under the tree's rows there, each told to the window system as rectangles.
    bool surfaceHoldsShown = false;            // the window's pixels show `shown` (written there directly)
    std::vector<RowEdges> surfaceEdges;        // how each row of them starts and ends, while they do
    bool treeStale = false;                    // the tree texture lags behind `shown` (frames went to the window)
    bool treeInPart = false;                   // the last tree frame drew only the rows of `lastDamage_`
    bool wroteDirect = false;                  // the last tree frame went straight to the window's pixels
    bool videoTextureStale = false;            // the last picture went straight to the window's pixels
    std::vector<SDL_Rect> composedVideoRects;  // where the window's pixels show video now
    std::vector<SDL_Rect> treeOverVideo;       // per video rectangle, the rows the tree draws on
    uint64_t videoSerial = 0;
    SDL_Texture* capture = nullptr;  // a target of the window's size for read-backs
    int pixelW = 0, pixelH = 0;
    bool blendPremultiplied = false;
    bool videoShown = false;
    std::shared_ptr<Image> shown;  // what the tree texture holds
    std::shared_ptr<Image> spare;  // the picture before it, drawn over next time
    bool dirty = true;
    // Something besides the block animations under way changed since the last tree frame.
    bool wholeTree = true;
    double lastTreeTime = 0;  // the run loop's time the last tree frame shows
    bool exposed = true;
    bool pictureDirty = false;  // only a video picture changed since the last frame
    // The video views of the last tree drawn: a new picture alone reuses them.
    std::vector<std::pair<std::weak_ptr<View>, VideoFrameSource*>> videoViews;
    uint64_t treeRenders = 0;
    bool drawing = false;
    core::TimerPtr frameTimer;
    double frameDue = 0;  // when it fires
    double lastFrame = -1e9;
    double frameInterval = 1.0 / 60;
    core::RunLoop::WatchId connectionWatch = 0;
    std::atomic<bool> pumpPosted{false};
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    DesktopDisplay* owner = nullptr;
    std::vector<SDL_Rect> videoRects;  // where the last frame put video

    // A picture at `shownW` x `shownH` pixels into the video texture.
    void uploadPicture(const VideoFrameRef& f, int shownW, int shownH) {
        bool scaleHere = software && shownW > 0 && shownH > 0;
        int texW = scaleHere ? shownW : f.width, texH = scaleHere ? shownH : f.height;
        if (!video || texW != videoTexW || texH != videoTexH) {
            if (video) SDL_DestroyTexture(video);
            // In the window's own format where it is XRGB, so the copy is a plain one.
            videoFormat = SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                                     : SDL_PIXELFORMAT_ARGB8888;
            video = SDL_CreateTexture(renderer, scaleHere ? videoFormat : uint32_t{SDL_PIXELFORMAT_IYUV},
                                      SDL_TEXTUREACCESS_STREAMING, texW, texH);
            if (video) SDL_SetTextureBlendMode(video, SDL_BLENDMODE_NONE);
            videoTexW = texW;
            videoTexH = texH;
        }
        videoW = f.width;
        videoH = f.height;
        videoSerial = f.serial;
        if (!video) return;
        if (!scaleHere) {
            SDL_UpdateYUVTexture(video, nullptr, f.planes[0], f.pitches[0], f.planes[1], f.pitches[1], f.planes[2],
                                 f.pitches[2]);
            return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(video, nullptr, &pixels, &pitch) != 0) return;
        // Little-endian BGRA is SDL's ARGB8888, and BGR0 its RGB888.
        convertPicture(f, texW, texH, static_cast<uint8_t*>(pixels), pitch,
                       videoFormat == SDL_PIXELFORMAT_RGB888 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGRA);
        SDL_UnlockTexture(video);
        videoTextureStale = false;
    }

    // The picture converted and scaled to `w` x `h` pixels of `out` at `dst`.
    void convertPicture(const VideoFrameRef& f, int w, int h, uint8_t* dst, int pitch, AVPixelFormat out) {
        const uint8_t* src[4] = {f.planes[0], f.planes[1], f.planes[2], nullptr};
        int srcStride[4] = {f.pitches[0], f.pitches[1], f.pitches[2], 0};
        int srcW = f.width, srcH = f.height;
        // Half size is the common case (720p in a phone's 2x window). Averaging
        // 2x2 blocks first leaves libswscale its unscaled converter, several
        // times faster than its general scaler.
        if (f.width == 2 * w && f.height == 2 * h && w % 2 == 0 && h % 2 == 0) {
            halvePlanes(f, w, h, src, srcStride);
            srcW = w;
            srcH = h;
        }
        sws = sws_getCachedContext(sws, srcW, srcH, AV_PIX_FMT_YUV420P, w, h, out, SWS_AREA, nullptr, nullptr, nullptr);
        if (!sws) return;
        uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
        int dstStride[4] = {pitch, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, srcH, dstPlanes, dstStride);
    }

    // The three planes at half size into `halved`, each output sample the mean of a 2x2 block.
    void halvePlanes(const VideoFrameRef& f, int w, int h, const uint8_t* out[4], int outStride[4]) {
        int cw = w / 2, ch = h / 2;
        halved.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
        uint8_t* dst[3] = {halved.data(), halved.data() + static_cast<size_t>(w) * h,
                           halved.data() + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
        int dims[3][2] = {{w, h}, {cw, ch}, {cw, ch}};
        for (int p = 0; p < 3; ++p) {
            int pw = dims[p][0], ph = dims[p][1];
            for (int y = 0; y < ph; ++y) {
                const uint8_t* a = f.planes[p] + static_cast<size_t>(2 * y) * f.pitches[p];
                const uint8_t* b = a + f.pitches[p];
                uint8_t* o = dst[p] + static_cast<size_t>(y) * pw;
                int x = 0;
#ifdef __SSE2__
                // The decoder wrote these rows on another core: ask for the
                // pair after next while this one is averaged.
                if (y + 2 < ph)
                    for (int k = 0; k < 2 * pw; k += 64) {
                        _mm_prefetch(reinterpret_cast<const char*>(a + 4 * static_cast<size_t>(f.pitches[p]) + k),
                                     _MM_HINT_T0);
                        _mm_prefetch(reinterpret_cast<const char*>(b + 4 * static_cast<size_t>(f.pitches[p]) + k),
                                     _MM_HINT_T0);
                    }
                // Sixteen samples a step: the two rows averaged, then neighbouring pairs.
                const __m128i low = _mm_set1_epi16(0x00ff), one = _mm_set1_epi16(1);
                auto pairs = [&](__m128i v) {
                    __m128i sum = _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
                    return _mm_srli_epi16(_mm_add_epi16(sum, one), 1);
                };
                for (; x + 16 <= pw; x += 16) {
                    auto at = [](const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
                    __m128i v0 = _mm_avg_epu8(at(a + 2 * x), at(b + 2 * x));
                    __m128i v1 = _mm_avg_epu8(at(a + 2 * x + 16), at(b + 2 * x + 16));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packus_epi16(pairs(v0), pairs(v1)));
                }
#endif
                for (; x < pw; ++x)
                    o[x] = static_cast<uint8_t>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
            }
            out[p] = dst[p];
            outStride[p] = pw;
        }
    }

    // The window's pixels when they take cairo's rows as they are (32-bit XRGB,
    // whose unused byte may carry cairo's alpha, at the picture's size).
    SDL_Surface* directSurface() {
        if (!software || SDL_GetRenderTarget(renderer) != nullptr) return nullptr;
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s || !s->pixels || s->w != pixelW || s->h != pixelH || !s->format || s->format->BytesPerPixel != 4 ||
            s->format->Rmask != 0x00ff0000 || s->format->Gmask != 0x0000ff00 || s->format->Bmask != 0x000000ff ||
            s->format->Amask != 0)
            return nullptr;
        return s;
    }

    // The rows `r` of `picture` into the window's pixels.
    static void copyRect(SDL_Surface* s, const Image& picture, const SDL_Rect& r) {
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        for (int y = r.y; y < r.y + r.h; ++y)
            std::memcpy(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + r.x * 4,
                        picture.data() + static_cast<size_t>(y) * picture.stride() + r.x * 4,
                        static_cast<size_t>(r.w) * 4);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    }

    // The tree texture made to hold `shown` again before SDL composes with it.
    void refreshTree() {
        if (!treeStale || !shown || !tree) return;
        SDL_UpdateTexture(tree, nullptr, shown->data(), shown->stride());
        treeStale = false;
    }

    // Whether new pictures can go straight into the window's pixels at
    // `rects`: the tree and the video rectangles are as the window shows them,
    // and each rectangle lies inside, aligned for libswscale's fast paths.
    bool videoDirectPossible(const std::vector<SDL_Rect>& rects) {
        SDL_Surface* s = directSurface();
        if (!s || !shown || rects.empty() || shown->pixelWidth() != s->w || shown->pixelHeight() != s->h ||
            treeOverVideo.size() != rects.size() || !sameRects(rects, composedVideoRects) || s->pitch % 16 != 0)
            return false;
        for (const SDL_Rect& r : rects)
            if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0 || r.x + r.w > s->w || r.y + r.h > s->h || r.x % 4 != 0 ||
                reinterpret_cast<uintptr_t>(s->pixels) % 16 != 0)
                return false;
        return true;
    }

    // A new picture converted straight into the window's pixels at the
    // `index`th video rectangle, then the tree's premultiplied rows over it laid
    // on again where a view lies over the video. The video texture then lags.
    void pictureIntoWindow(const VideoFrameRef& f, size_t index) {
        SDL_Surface* s = directSurface();
        const SDL_Rect& r = videoRects[index];
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
        auto row = [&](int y) {
            return static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + r.x * 4;
        };
        convertPicture(f, r.w, r.h, row(r.y), s->pitch, AV_PIX_FMT_BGR0);
        const SDL_Rect& band = treeOverVideo[index];
        for (int y = std::max(band.y, r.y); y < std::min(band.y + band.h, r.y + r.h); ++y)
            blendOver(row(y), shown->data() + static_cast<size_t>(y) * shown->stride() + r.x * 4, row(y), r.w);
        if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
        videoW = f.width;
        videoH = f.height;
        videoSerial = f.serial;
        videoTextureStale = true;
        surfaceHoldsShown = false;
    }

    // `n` pixels of premultiplied `over` laid on opaque `under` into `out` (which
    // may be `under`): out = over + under × (255 − over's alpha) / 255, rounded
    // per byte as pixman rounds, so the window agrees with the renderer's own
    // drawing of a picture under a view.
    static void blendOver(uint8_t* out, const uint8_t* over, const uint8_t* under, int n) {
        int i = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(128),
                      div = _mm_set1_epi16(257);
        // Each pixel's alpha spread over its four 16-bit lanes.
        auto alphas = [&](__m128i px) {
            return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        };
        auto half4 = [&](__m128i o, __m128i u) {
            __m128i k = _mm_sub_epi16(full, alphas(o));
            __m128i p = _mm_add_epi16(_mm_mullo_epi16(u, k), half);
            return _mm_mulhi_epu16(p, div);
        };
        for (; i + 4 <= n; i += 4) {
            __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(over + i * 4));
            __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i * 4));
            __m128i lo = half4(_mm_unpacklo_epi8(o, zero), _mm_unpacklo_epi8(u, zero));
            __m128i hi = half4(_mm_unpackhi_epi8(o, zero), _mm_unpackhi_epi8(u, zero));
            __m128i sum = _mm_adds_epu8(o, _mm_packus_epi16(lo, hi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), sum);
        }
#endif
        for (; i < n; ++i) {
            unsigned k = 255u - over[i * 4 + 3];
            for (int c = 0; c < 4; ++c) {
                unsigned p = under[i * 4 + c] * k + 128;
                unsigned v = over[i * 4 + c] + ((p + (p >> 8)) >> 8);
                out[i * 4 + c] = static_cast<uint8_t>(std::min(255u, v));
            }
        }
    }

    static bool sameRects(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](const SDL_Rect& x, const SDL_Rect& y) {
                   return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h;
               });
    }

    // Only the video rectangles again, when the tree and the rectangles are as the
    // window shows them. The software renderer draws straight into the window's
    // pixels, which keep the rest; other renderers swap buffers and redraw all.
    bool composeVideoOnly() {
        if (!software || !video || videoRects.empty() || SDL_GetRenderTarget(renderer) != nullptr) return false;
        if (!sameRects(videoRects, composedVideoRects)) return false;
        refreshTree();
        for (size_t i = 0; i < videoRects.size(); ++i) {
            const SDL_Rect& rect = videoRects[i];
            SDL_RenderSetClipRect(renderer, &rect);
            SDL_RenderCopy(renderer, video, nullptr, &rect);
            if (const SDL_Rect& band = treeOverVideo[i]; band.h > 0) SDL_RenderCopy(renderer, tree, &band, &band);
        }
        SDL_RenderSetClipRect(renderer, nullptr);
        return true;
    }

    // Only the rows `rows` (picture pixels) of a tree frame drawn in part, when
    // the window's pixels hold the last composition and no video is shown:
    // under the software renderer the rest of them stay as they are, and only
    // those rows, scaled as the window shows them, go to the window system.
    bool composeRowsOnly(const SDL_Rect& rows) {
        if (!software || video || !videoRects.empty() || !composedVideoRects.empty() ||
            SDL_GetRenderTarget(renderer) != nullptr || rows.w <= 0 || rows.h <= 0)
            return false;
        refreshTree();
        SDL_RenderSetClipRect(renderer, &rows);
        SDL_RenderCopy(renderer, tree, &rows, &rows);
        SDL_RenderSetClipRect(renderer, nullptr);
        // Batched drawing reaches the window's pixels now, not at a present.
        SDL_RenderFlush(renderer);
        SDL_Rect viewport{};
        float sx = 1, sy = 1;
        SDL_RenderGetViewport(renderer, &viewport);
        SDL_RenderGetScale(renderer, &sx, &sy);
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer, &outW, &outH);
        // A pixel more each way for the smoothing of a scaled picture.
        int y0 = static_cast<int>(std::floor((viewport.y + rows.y) * sy)) - 1;
        int y1 = static_cast<int>(std::ceil((viewport.y + rows.y + rows.h) * sy)) + 1;
        SDL_Rect out{0, std::max(0, y0), outW, std::min(outH, y1) - std::max(0, y0)};
        if (out.h > 0) SDL_UpdateWindowSurfaceRects(window, &out, 1);
        return true;
    }

    // Black, the video pictures, then the tree over them.
    void compose() {
        refreshTree();
        // Without video, in a window of the picture's own size, the tree is copied
        // over every pixel: nothing to clear first (a larger window has bars to clear).
        int outW = 0, outH = 0;
        SDL_GetRendererOutputSize(renderer, &outW, &outH);
        bool covers = videoRects.empty() && tree == opaqueTree && SDL_GetRenderTarget(renderer) == nullptr &&
                      outW == pixelW && outH == pixelH;
        if (!covers) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
        }
        if (video)
            for (auto& rect : videoRects) SDL_RenderCopy(renderer, video, nullptr, &rect);
        SDL_RenderCopy(renderer, tree, nullptr, nullptr);
        if (SDL_GetRenderTarget(renderer) == nullptr) {
            surfaceHoldsShown = false;
            composedVideoRects = videoRects;
            treeOverVideo.clear();
            for (auto& rect : videoRects) treeOverVideo.push_back(rowsDrawnOn(rect));
        }
    }

    // The rows of `rect` where the tree's last picture is not wholly transparent
    // (a play bar over the video, say): only those need the tree blended again.
    SDL_Rect rowsDrawnOn(const SDL_Rect& rect) const {
        if (!shown) return rect;
        int x0 = std::max(0, rect.x), x1 = std::min(shown->pixelWidth(), rect.x + rect.w);
        int y0 = std::max(0, rect.y), y1 = std::min(shown->pixelHeight(), rect.y + rect.h);
        auto drawn = [&](int y) {
            const uint8_t* row = shown->data() + static_cast<size_t>(y) * shown->stride();
            for (int x = x0; x < x1; ++x)
                if (row[x * 4 + 3] != 0) return true;
            return false;
        };
        int first = y0, last = y1 - 1;
        while (first <= last && !drawn(first)) ++first;
        while (last >= first && !drawn(last)) --last;
        if (first > last) return SDL_Rect{rect.x, rect.y, rect.w, 0};
        return SDL_Rect{rect.x, first, rect.w, last - first + 1};
    }

    // The log tells when video first shows a picture and when its pictures
    // have moved on (a few new ones), once each until no video is shown.
    bool videoPictureLogged = false, videoMovingLogged = false;
    uint64_t firstVideoSerial = 0;
    void followVideo(const VideoFrameRef* frame) {
        if (!frame) {
            videoPictureLogged = videoMovingLogged = false;
            return;
        }
        if (!videoPictureLogged) {
            videoPictureLogged = true;
            firstVideoSerial = frame->serial;
            core::log::info("display: a video picture is shown");
        } else if (!videoMovingLogged && frame->serial >= firstVideoSerial + kMovingPictures) {
            videoMovingLogged = true;
            core::log::info("display: the video moves");
        }
    }
    static constexpr uint64_t kMovingPictures = 10;

    // The touch in progress (one, or two for a pinch).
    std::vector<TouchPtr> touches;
    std::shared_ptr<Window> touchWindow;
    bool pinch = false;
    Point pointer;  // last pointer position in points
    Point lastTapPoint{-1000, -1000};
    double lastTapTime = -1000;
    int tapCount = 0;

    ~Impl() {
        if (noticeTimer) noticeTimer->invalidate();
        if (screenshotTimer) screenshotTimer->invalidate();
        if (notice) notice->removeFromSuperview();
        sws_freeContext(sws);
        if (video) SDL_DestroyTexture(video);
        if (capture) SDL_DestroyTexture(capture);
        dropTrees();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }

    void dropTrees() {
        if (opaqueTree && opaqueTree != alphaTree) SDL_DestroyTexture(opaqueTree);
        if (alphaTree) SDL_DestroyTexture(alphaTree);
        tree = opaqueTree = alphaTree = nullptr;
    }

    bool makeTargets(std::string* error) {
        dropTrees();
        if (capture) SDL_DestroyTexture(capture);
        alphaTree = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pixelW, pixelH);
        capture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pixelW, pixelH);
        if (!alphaTree) {
            if (error) *error = std::string("cannot make the window's texture: ") + SDL_GetError();
            return false;
        }
        blendPremultiplied = SDL_SetTextureBlendMode(alphaTree, premultipliedBlend()) == 0;
        if (!blendPremultiplied) SDL_SetTextureBlendMode(alphaTree, SDL_BLENDMODE_BLEND);
        // Cairo's ARGB32 rows are XRGB8888 rows when alpha does not matter: a window
        // in that format copies them as they are instead of converting every pixel.
        if (SDL_GetWindowPixelFormat(window) == SDL_PIXELFORMAT_RGB888)
            opaqueTree =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pixelW, pixelH);
        if (!opaqueTree) opaqueTree = alphaTree;
        else SDL_SetTextureBlendMode(opaqueTree, SDL_BLENDMODE_NONE);
        tree = videoShown ? alphaTree : opaqueTree;
        if (tree == opaqueTree) SDL_SetTextureBlendMode(tree, SDL_BLENDMODE_NONE);
        SDL_RenderSetLogicalSize(renderer, pixelW, pixelH);
        shown.reset();
        return true;
    }

    Point toPoints(int x, int y, double scale) const { return {x / scale, y / scale}; }

    // Gives the window `w` x `h` pixels, or less in the same shape where the
    // display's usable area (less the window's borders) is smaller, and keeps
    // it inside that area, its centre where it was as far as it can.
    void fitWindow(int w, int h) {
        int oldW = 0, oldH = 0, x = 0, y = 0;
        SDL_GetWindowSize(window, &oldW, &oldH);
        SDL_GetWindowPosition(window, &x, &y);
        SDL_Rect usable{};
        int display = SDL_GetWindowDisplayIndex(window);
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
            SDL_SetWindowSize(window, w, h);
            return;
        }
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
            usable.x += left;
            usable.y += top;
            usable.w = std::max(1, usable.w - left - right);
            usable.h = std::max(1, usable.h - top - bottom);
        }
        double k = std::min({1.0, static_cast<double>(usable.w) / w, static_cast<double>(usable.h) / h});
        int fw = std::max(1, static_cast<int>(std::floor(w * k))),
            fh = std::max(1, static_cast<int>(std::floor(h * k)));
        SDL_SetWindowSize(window, fw, fh);
        int cx = x + oldW / 2, cy = y + oldH / 2;
        int nx = std::clamp(cx - fw / 2, usable.x, std::max(usable.x, usable.x + usable.w - fw));
        int ny = std::clamp(cy - fh / 2, usable.y, std::max(usable.y, usable.y + usable.h - fh));
        SDL_SetWindowPosition(window, nx, ny);
    }

    Event makeEvent() const {
        Event e;
        e.timestamp = core::RunLoop::main().now();
        e.allTouches = touches;
        return e;
    }

    void send(TouchPhase phase) {
        if (!touchWindow || touches.empty()) return;
        double now = core::RunLoop::main().now();
        for (auto& t : touches) {
            t->phase = phase;
            t->timestamp = now;
        }
        auto keep = touchWindow;
        keep->sendTouches(touches, makeEvent());
    }

    std::vector<Point> fingers(Point p) const {
        if (!pinch) return {p};
        Rect b = Application::shared().screenBounds();
        return {p, {b.width() - p.x, b.height() - p.y}};
    }

    void touchBegan(Point p, bool withPinch) {
        if (!touches.empty()) touchCancelled();
        Application::shared().layoutAll();
        touchWindow = ui::touchWindow();
        if (!touchWindow) return;
        pinch = withPinch;
        double now = core::RunLoop::main().now();
        bool repeat = now - lastTapTime < kTapRepeatSeconds &&
                      std::hypot(p.x - lastTapPoint.x, p.y - lastTapPoint.y) < kTapRepeatDistance;
        tapCount = repeat ? tapCount + 1 : 1;
        for (Point f : fingers(p)) {
            auto t = std::make_shared<Touch>();
            t->locationInWindow = t->previousLocationInWindow = touchWindow->convertPointFromView(f, nullptr);
            t->beganTimestamp = now;
            t->tapCount = tapCount;
            touches.push_back(t);
        }
        send(TouchPhase::Began);
    }

    void touchMoved(Point p) {
        if (touches.empty()) return;
        auto pts = fingers(p);
        for (size_t i = 0; i < touches.size() && i < pts.size(); ++i) {
            touches[i]->previousLocationInWindow = touches[i]->locationInWindow;
            touches[i]->locationInWindow = touchWindow->convertPointFromView(pts[i], nullptr);
        }
        send(TouchPhase::Moved);
    }

    void touchEnded(Point p) {
        if (touches.empty()) return;
        if (!(touches.front()->locationInWindow == touchWindow->convertPointFromView(p, nullptr))) touchMoved(p);
        lastTapPoint = p;
        lastTapTime = core::RunLoop::main().now();
        send(TouchPhase::Ended);
        touches.clear();
        touchWindow.reset();
    }

    void touchCancelled() {
        if (touches.empty()) return;
        send(TouchPhase::Cancelled);
        touches.clear();
        touchWindow.reset();
        tapCount = 0;
    }

    // The wheel moves the scroll view under the pointer as a finger would.
    void wheel(double dx, double dy) {
        auto w = ui::touchWindow();
        if (!w) return;
        Application::shared().layoutAll();
        auto hit = w->hitTest(w->convertPointFromView(pointer, nullptr), nullptr);
        for (auto v = hit; v; v = v->superview()) {
            auto sv = std::dynamic_pointer_cast<ScrollView>(v);
            if (!sv || !sv->isScrollEnabled()) continue;
            bool vertical = dy != 0 && sv->canScrollVertically();
            bool horizontal = dx != 0 && sv->canScrollHorizontally();
            if (!vertical && !horizontal) continue;
            Point lo = sv->minimumOffset(), hi = sv->maximumOffset(), o = sv->contentOffset();
            if (vertical) o.y = std::clamp(o.y - dy * kWheelStep, lo.y, std::max(lo.y, hi.y));
            if (horizontal) o.x = std::clamp(o.x + dx * kWheelStep, lo.x, std::max(lo.x, hi.x));
            sv->setContentOffset(o);
            return;
        }
    }

    void tabToNextField() {
        auto w = ui::touchWindow();
        if (!w) return;
        std::vector<std::shared_ptr<View>> fields;
        collectTextFields(*w, fields);
        if (fields.empty()) return;
        auto current = Application::shared().firstResponder();
        size_t next = 0;
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == current) next = (i + 1) % fields.size();
        fields[next]->becomeFirstResponder();
    }

    // The frontmost window whose screens have something to close; the key
    // window may be a passing one (a toast's, an overlay's) with none.
    void back() {
        auto windows = Application::shared().windows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (escape((*it)->rootViewController())) return;
    }

    void rotate() {
        static const Orientation order[] = {Orientation::Portrait, Orientation::LandscapeLeft,
                                            Orientation::PortraitUpsideDown, Orientation::LandscapeRight};
        auto& app = Application::shared();
        Orientation start = app.statusBarOrientation();
        size_t i = 0;
        while (order[i] != start) ++i;
        // The screens' own rules may refuse a way round; the next one is tried.
        for (size_t step = 1; step < 4 && app.statusBarOrientation() == start; ++step)
            app.setOrientation(order[(i + step) % 4]);
        if (app.statusBarOrientation() == start)
            showNotice(isLandscape(start) ? "此画面仅支持横屏" : "此画面仅支持竖屏");
    }

    // A short line over the screen that goes by itself, as a phone's toast.
    std::shared_ptr<Label> notice;
    core::TimerPtr noticeTimer;
    bool screenshotWanted = false;
    double screenshotAsked = 0;
    core::TimerPtr screenshotTimer;
    void showNotice(const std::string& text) {
        auto w = ui::touchWindow();
        if (!w) return;
        core::log::step("display: " + text);
        if (!notice) {
            notice = create<Label>();
            notice->setTextColor(Color::whiteColor());
            notice->setBackgroundColor(Color::rgba(0, 0, 0, 0.75));
            notice->setTextAlignment(TextAlignment::Center);
            notice->setFont(Font::systemFont(15));
            notice->setCornerRadius(6);
            notice->setClipsToBounds(true);
            notice->setUserInteractionEnabled(false);
            notice->setIdentifier("display-notice");
        }
        notice->setText(text);
        Rect b = w->bounds();
        double width = std::min(b.width() - 40, measureText(text, notice->font(), Size{b.width(), 40}).width + 32);
        notice->setFrame(Rect((b.width() - width) / 2, b.height() * 0.75, width, 34));
        w->addSubview(notice);
        if (noticeTimer) noticeTimer->invalidate();
        std::weak_ptr<Label> weak = notice;
        noticeTimer = core::RunLoop::main().schedule(kNoticeSeconds, false, [weak](core::Timer&) {
            if (auto n = weak.lock()) n->removeFromSuperview();
        });
    }
};

DesktopDisplayOptions DesktopDisplayOptions::fromSettings() {
    DesktopDisplayOptions o;
    o.device = core::settings::text("display.device", o.device);
    o.scale = core::settings::number("display.scale", o.scale);
    o.screenshotDir = core::settings::text("display.screenshotDir", o.screenshotDir);
    return o;
}

std::unique_ptr<DesktopDisplay> DesktopDisplay::open(const DesktopDisplayOptions& options, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    if (options.device != "phone" && options.device != "tablet")
        return fail("display.device must be \"phone\" or \"tablet\", not \"" + options.device + "\"");
    if (!(options.scale >= 1 && options.scale <= 4)) return fail("display.scale must be between 1 and 4");
    SDL_SetHint(SDL_HINT_POLL_SENTINEL, "0");
    // The application decides what SIGINT and SIGTERM do (SDL's own handlers
    // only mark a quit that the next event read would find).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("cannot start the video driver: ") + SDL_GetError());

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    Size points = deviceSize(options.device);
    auto facts = core::device();
    facts.screenWidth = points.width;
    facts.screenHeight = points.height;
    facts.scale = options.scale;
    core::setDevice(facts);
    Rect screen = Application::shared().screenBounds();
    impl->pixelW = static_cast<int>(std::lround(screen.width() * options.scale));
    impl->pixelH = static_cast<int>(std::lround(screen.height() * options.scale));

    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    impl->pixelW, impl->pixelH, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl->window) {
        std::string why = std::string("cannot open the window: ") + SDL_GetError();
        impl.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why);
    }
    // Scaled pictures stay smooth; letter-boxing keeps the device's shape.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // A device taller than the display (the tablet at twice its points) shows smaller.
    SDL_SetWindowPosition(impl->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    impl->fitWindow(impl->pixelW, impl->pixelH);
    impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (SDL_RendererInfo info{}; impl->renderer && SDL_GetRendererInfo(impl->renderer, &info) == 0)
        impl->software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    std::string why;
    if (!impl->renderer || !impl->makeTargets(&why)) {
        if (why.empty()) why = std::string("cannot draw into the window: ") + SDL_GetError();
        impl.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why);
    }
    double rate = options.refreshRate;
    SDL_DisplayMode mode;
    if (rate <= 0 && SDL_GetWindowDisplayMode(impl->window, &mode) == 0 && mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    impl->frameInterval = 1.0 / (rate > 0 ? rate : 60);

    std::unique_ptr<DesktopDisplay> display(new DesktopDisplay(std::move(impl)));
    display->scale_ = options.scale;
    return display;
}

int DesktopDisplay::queueWatch(void* userData, SDL_Event* event) {
    auto* self = static_cast<Impl*>(userData);
    // The marker SDL queues on every read is no news (and would bring us straight back).
    if (event->type == SDL_POLLSENTINEL) return 1;
    self->owner->pumpSoon();
    return 1;
}

DesktopDisplay::DesktopDisplay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    for (auto& w : Application::shared().windows()) w->setFrame(Application::shared().screenBounds());
    VideoFrameSource::setDisplayComposites(true);
    // Typing is on the computer's keyboard: no panel covers the screen.
    Keyboard::shared().setOnScreen(false);
    setDisplayChangeHook([this] { noteChange(); });
    VideoFrameSource::setPictureChangeHook([this] { notePictureChange(); });
    auto& loop = core::RunLoop::main();
    // Whatever enters SDL's queue, from any thread, brings the main loop round to read it.
    impl_->owner = this;
    SDL_AddEventWatch(&DesktopDisplay::queueWatch, impl_.get());
    // The window system's connection wakes the loop when it has something to say.
    if (int fd = desktopConnectionFd(impl_->window); fd >= 0) {
        impl_->connectionWatch = loop.watchFd(fd, core::RunLoop::Readable, [this](int, int) { processEvents(); });
    }
    std::weak_ptr<bool> alive = impl_->alive;
    loop.post([this, alive] {
        if (alive.lock()) processEvents();
    });
    scheduleFrame();
}

DesktopDisplay::~DesktopDisplay() {
    *impl_->alive = false;
    Keyboard::shared().setOnScreen(true);
    setDisplayChangeHook({});
    VideoFrameSource::setPictureChangeHook({});
    VideoFrameSource::setDisplayComposites(false);
    SDL_DelEventWatch(&DesktopDisplay::queueWatch, impl_.get());
    if (impl_->frameTimer) impl_->frameTimer->invalidate();
    if (impl_->connectionWatch) core::RunLoop::main().unwatchFd(impl_->connectionWatch);
    impl_.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Size DesktopDisplay::pixelSize() const {
    return {static_cast<double>(impl_->pixelW), static_cast<double>(impl_->pixelH)};
}

uint32_t DesktopDisplay::windowId() const { return SDL_GetWindowID(impl_->window); }

void DesktopDisplay::noteChange() {
    if (impl_->drawing) return;
    impl_->dirty = impl_->wholeTree = true;
    scheduleFrame();
}

void DesktopDisplay::notePictureChange() {
    impl_->pictureDirty = true;
    scheduleFrame();
}

uint64_t DesktopDisplay::treeRenders() const { return impl_->treeRenders; }

void DesktopDisplay::scheduleFrame() {
    auto& loop = core::RunLoop::main();
    double wait = std::max(0.0, impl_->lastFrame + impl_->frameInterval - loop.now());
    // A frame put off until a slow motion moves a pixel comes sooner for a change.
    if (impl_->frameTimer && impl_->frameTimer->isValid()) {
        if (impl_->frameDue <= loop.now() + wait) return;
        impl_->frameTimer->invalidate();
    }
    impl_->frameDue = loop.now() + wait;
    std::weak_ptr<bool> alive = impl_->alive;
    impl_->frameTimer = loop.schedule(wait, false, [this, alive](core::Timer&) {
        if (!alive.lock()) return;
        impl_->frameTimer.reset();
        drawFrame(false);
    });
}

void DesktopDisplay::processEvents() {
    impl_->pumpPosted = false;
    auto& impl = *impl_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
            impl.pointer = impl.toPoints(e.button.x, e.button.y, scale_);
            impl.touchBegan(impl.pointer, (SDL_GetModState() & KMOD_CTRL) != 0);
            break;
        case SDL_MOUSEMOTION:
            impl.pointer = impl.toPoints(e.motion.x, e.motion.y, scale_);
            if (e.motion.state & SDL_BUTTON_LMASK) impl.touchMoved(impl.pointer);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            impl.pointer = impl.toPoints(e.button.x, e.button.y, scale_);
            impl.touchEnded(impl.pointer);
            break;
        case SDL_MOUSEWHEEL: {
            double dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            impl.wheel(e.wheel.preciseX * dir, e.wheel.preciseY * dir);
            break;
        }
        case SDL_TEXTINPUT:
            if (auto fr = Application::shared().firstResponder(); fr && fr->isTextInput()) fr->insertText(e.text.text);
            break;
        case SDL_KEYDOWN: {
            auto fr = Application::shared().firstResponder();
            bool text = fr && fr->isTextInput();
            // A held key repeats only as deleting does; a held F2 is one turn.
            if (e.key.repeat && e.key.keysym.sym != SDLK_BACKSPACE) break;
            switch (e.key.keysym.sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (text) fr->pressReturn();
                break;
            case SDLK_BACKSPACE:
                if (text) fr->deleteBackward();
                break;
            case SDLK_TAB: impl.tabToNextField(); break;
            case SDLK_ESCAPE: impl.back(); break;
            case SDLK_F2: impl.rotate(); break;
            case SDLK_F12: requestScreenshot(); break;
            default: break;
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_LEAVE) impl.touchCancelled();
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                impl.exposed = true;
                scheduleFrame();
            }
            break;
        case SDL_QUIT: core::RunLoop::main().stop(); break;
        default: break;
        }
    }
}

bool DesktopDisplay::drawNow() { return drawFrame(false); }

void DesktopDisplay::requestScreenshot() {
    auto& impl = *impl_;
    auto& loop = core::RunLoop::main();
    if (!impl.screenshotWanted) impl.screenshotAsked = loop.now();
    impl.screenshotWanted = true;
    // Once no frame has come for a few refreshes, what the window shows is
    // what it keeps showing: the picture then matches what a grab of the
    // window sees. A screen that keeps moving is taken after a while anyway.
    double quietFor = kSettledRefreshes * impl.frameInterval;
    double wait = std::max(0.0, impl.lastFrame + quietFor - loop.now());
    // A change not drawn yet (a key just pressed may have started one) is no rest either.
    bool pending = impl.dirty || impl.pictureDirty || (impl.frameTimer && impl.frameTimer->isValid()) ||
                   Animator::inFlight(loop.now()) || transitionUnderway();
    if (pending) wait = std::max(wait, quietFor);
    if (wait <= 0 || loop.now() - impl.screenshotAsked >= kScreenshotPatience) {
        impl.screenshotWanted = false;
        char name[64];
        std::snprintf(name, sizeof name, "/screenshot-%03llu.png", static_cast<unsigned long long>(frames_));
        std::string dir = impl.options.screenshotDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string path = dir + name;
        if (writeScreenshot(path)) {
            lastScreenshot_ = path;
            core::log::step("display: wrote " + path);
        } else {
            core::log::error("display: could not write " + path);
        }
        return;
    }
    if (impl.screenshotTimer) impl.screenshotTimer->invalidate();
    std::weak_ptr<bool> alive = impl.alive;
    impl.screenshotTimer = loop.schedule(wait, false, [this, alive](core::Timer&) {
        if (alive.lock()) requestScreenshot();
    });
}

// Renders the tree, uploads what differs from the last picture, and names the
// video views in it. True when the tree's pixels changed.
bool DesktopDisplay::drawTree(std::vector<std::pair<std::shared_ptr<View>, VideoFrameSource*>>& videos,
                              bool anyChange) {
    auto& impl = *impl_;
    impl.drawing = true;
    std::vector<std::pair<View*, VideoFrameSource*>> found;
    for (auto& win : Application::shared().windows()) collectVideo(*win, found);
    // Without video, under the software renderer, the frame goes straight into
    // the window's pixels, only the spans of rows that differ from what they
    // show: no texture in between, and one picture drawn over and over.
    SDL_Surface* direct = found.empty() ? impl.directSurface() : nullptr;
    if (direct) impl.spare.reset();
    RenderOptions moving;
    moving.animationsInFlight = true;
    const double now = core::RunLoop::main().now();
    // When only animations moved views since the last frame, the rows they
    // cross (where they were and where they are) are drawn again over the last
    // picture, a point more above and below for what text draws past its frame.
    bool rows = false;
    int rowBegin = 0, rowEnd = 0;
    if (!anyChange && found.empty() && impl.videoViews.empty() && impl.shown && (direct || !impl.treeStale))
        if (auto area = Animator::movingArea(impl.lastTreeTime, now)) {
            const Rect screen = Application::shared().screenBounds();
            const Rect band = area->isEmpty() ? Rect() : Rect(0, area->minY() - 1, screen.width(), area->height() + 2);
            moving.only = band.intersection(screen);
            rows = true;
            rowBegin = std::clamp(static_cast<int>(std::floor(moving.only->minY() * scale_)), 0, impl.pixelH);
            rowEnd = std::clamp(static_cast<int>(std::ceil(moving.only->maxY() * scale_)), rowBegin, impl.pixelH);
        }
    const Image* drawnOver = rows ? impl.shown.get() : nullptr;
    auto picture = Renderer::renderScreen(scale_, std::move(direct || rows ? impl.shown : impl.spare), moving);
    // A picture that could not be drawn over is drawn whole.
    if (picture.get() != drawnOver) rows = false;
    impl.treeInPart = rows;
    impl.drawing = false;
    impl.dirty = false;
    impl.lastTreeTime = now;
    impl.wholeTree = false;
    ++impl.treeRenders;
    impl.videoViews.clear();
    for (auto& [view, source] : found) {
        videos.emplace_back(view->shared(), source);
        impl.videoViews.emplace_back(videos.back().first, source);
    }

    bool withVideo = !videos.empty();
    bool changed = false;
    if (withVideo != impl.videoShown) {
        impl.videoShown = withVideo;
        impl.shown.reset();
        impl.tree = withVideo ? impl.alphaTree : impl.opaqueTree;
        if (withVideo)
            SDL_SetTextureBlendMode(impl.tree, impl.blendPremultiplied ? premultipliedBlend() : SDL_BLENDMODE_BLEND);
        else SDL_SetTextureBlendMode(impl.tree, SDL_BLENDMODE_NONE);
    }
    if (direct && (picture->pixelWidth() != direct->w || picture->pixelHeight() != direct->h)) direct = nullptr;
    const SDL_Rect whole{0, 0, picture->pixelWidth(), picture->pixelHeight()};
    // Pixels that are not the last picture, or a texture behind it, take all of it.
    bool comparable = direct ? impl.surfaceHoldsShown && !impl.exposed
                             : impl.shown && !impl.treeStale && impl.shown->pixelWidth() == picture->pixelWidth() &&
                                   impl.shown->pixelHeight() == picture->pixelHeight();
    SDL_Rect damage = whole;
    impl.wroteDirect = direct != nullptr;
    if (direct) {
        // A scrolled list differs in most rows but only in part of each: the
        // spans alone are copied.
        if (comparable && impl.surfaceEdges.size() == static_cast<size_t>(picture->pixelHeight())) {
            damage = copyDifferingSpans(*picture, direct, impl.surfaceEdges, rows ? rowBegin : 0,
                                        rows ? rowEnd : picture->pixelHeight());
        } else {
            Impl::copyRect(direct, *picture, damage);
            pictureEdges(*picture, impl.surfaceEdges);
        }
        if (damage.w > 0 && damage.h > 0) {
            impl.treeStale = true;
            changed = true;
        }
        impl.surfaceHoldsShown = true;
        lastDamage_ = changed ? Rect(damage.x, damage.y, damage.w, damage.h) : Rect();
    } else if ((damage = rows         ? SDL_Rect{0, rowBegin, picture->pixelWidth(), rowEnd - rowBegin}
                         : comparable ? differingRect(*impl.shown, *picture)
                                      : whole)
                       .w > 0 &&
               damage.h > 0) {
        impl.treeStale = false;
        const uint8_t* src = picture->data() + static_cast<size_t>(damage.y) * picture->stride() + damage.x * 4;
        if (withVideo && !impl.blendPremultiplied) {
            // Plain blending wants straight alpha: undo cairo's premultiplication.
            std::vector<uint8_t> straight(static_cast<size_t>(damage.w) * damage.h * 4);
            for (int y = 0; y < damage.h; ++y)
                for (int x = 0; x < damage.w; ++x) {
                    const uint8_t* p = src + static_cast<size_t>(y) * picture->stride() + x * 4;
                    uint8_t* q = straight.data() + (static_cast<size_t>(y) * damage.w + x) * 4;
                    unsigned a = p[3];
                    for (int c = 0; c < 3; ++c)
                        q[c] = a ? static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a)) : 0;
                    q[3] = p[3];
                }
            SDL_UpdateTexture(impl.tree, &damage, straight.data(), damage.w * 4);
        } else {
            SDL_UpdateTexture(impl.tree, &damage, src, picture->stride());
        }
        lastDamage_ = Rect(damage.x, damage.y, damage.w, damage.h);
        changed = true;
    } else {
        lastDamage_ = Rect();
    }
    if (!direct && !rows) impl.spare = std::move(impl.shown);
    impl.shown = picture;
    return changed;
}

bool DesktopDisplay::drawFrame(bool force) {
    bool presented = drawFrameOnce(force);
    keepAnimating();
    // Drawing talks to the window system, whose library then reads the input
    // waiting on the connection into its own queue: the connection no longer
    // wakes the loop for it. A read after every frame takes it in, so a click
    // or a key pressed while frames are drawn is not left until the next one.
    pumpSoon();
    return presented;
}

void DesktopDisplay::pumpSoon() {
    if (impl_->pumpPosted.exchange(true)) return;
    std::weak_ptr<bool> alive = impl_->alive;
    core::RunLoop::main().post([this, alive] {
        if (alive.lock()) processEvents();
    });
}

// Animations take their time on the run loop's clock, so the tree is drawn
// again each refresh until none is on its way. A refresh whose picture did not
// change (an animation in its delay) presents nothing and still comes back.
//
// A slow motion moves no pixel at some refreshes: the next frame comes at the
// first refresh where a moving view is half a pixel (or a step of alpha) away
// from where the last frame showed it, a second ahead at most. Any other change
// draws at once as ever, and an animation's end draws its end values.
void DesktopDisplay::keepAnimating() {
    auto& loop = core::RunLoop::main();
    if (!Animator::inFlight(loop.now())) return;
    impl_->dirty = true;
    if (impl_->frameTimer && impl_->frameTimer->isValid()) return;
    constexpr int kLookAhead = 60;
    int refreshes = 1;
    while (refreshes < kLookAhead &&
           !Animator::movesAPixel(impl_->lastTreeTime, loop.now() + refreshes * impl_->frameInterval, scale_))
        ++refreshes;
    std::weak_ptr<bool> alive = impl_->alive;
    impl_->frameDue = loop.now() + refreshes * impl_->frameInterval;
    impl_->frameTimer = loop.schedule(refreshes * impl_->frameInterval, false, [this, alive](core::Timer&) {
        if (!alive.lock()) return;
        impl_->frameTimer.reset();
        drawFrame(false);
    });
}

bool DesktopDisplay::drawFrameOnce(bool force) {
    auto& impl = *impl_;
    if (impl.frameTimer) {
        impl.frameTimer->invalidate();
        impl.frameTimer.reset();
    }
    // A rotation turns the picture: the window takes the new shape.
    Rect screen = Application::shared().screenBounds();
    int w = static_cast<int>(std::lround(screen.width() * scale_));
    int h = static_cast<int>(std::lround(screen.height() * scale_));
    if (w != impl.pixelW || h != impl.pixelH) {
        impl.pixelW = w;
        impl.pixelH = h;
        impl.fitWindow(w, h);
        if (!impl.makeTargets(nullptr)) return false;
        impl.dirty = impl.exposed = true;
    }
    bool treeChanged = impl.dirty || impl.exposed || force;
    if (!treeChanged && !impl.pictureDirty) return false;
    impl.pictureDirty = false;

    // A new video picture alone leaves the tree's pixels as they are: only the
    // picture is uploaded and the frame composed again.
    std::vector<std::pair<std::shared_ptr<View>, VideoFrameSource*>> videos;
    if (!treeChanged)
        for (auto& [weak, source] : impl.videoViews) {
            auto view = weak.lock();
            if (!view) {
                treeChanged = true;
                break;
            }
            videos.emplace_back(std::move(view), source);
        }
    bool changed = false;
    if (treeChanged) {
        videos.clear();
        changed = drawTree(videos, impl.wholeTree || impl.exposed || force);
    } else {
        lastDamage_ = Rect();
    }

    // Video pictures go beneath the tree, each in its view's rectangle.
    impl.videoRects.clear();
    struct Placed {
        VideoFrameRef frame;
        bool fresh = false;
    };
    std::vector<Placed> placed;
    for (auto& [view, source] : videos) {
        Rect r = view->convertRectToView(view->bounds(), nullptr);
        SDL_Rect dst{static_cast<int>(std::lround(r.x() * scale_)), static_cast<int>(std::lround(r.y() * scale_)),
                     static_cast<int>(std::lround(r.width() * scale_)),
                     static_cast<int>(std::lround(r.height() * scale_))};
        VideoFrameRef frame;
        bool have = source->currentVideoFrame(frame) && frame.width > 0 && frame.height > 0 && frame.planes[0] &&
                    frame.planes[1] && frame.planes[2];
        if (!have) continue;
        // The picture keeps its shape inside the view, bars where it does not fill.
        double fit = std::min(static_cast<double>(dst.w) / frame.width, static_cast<double>(dst.h) / frame.height);
        int vw = static_cast<int>(std::lround(frame.width * fit)),
            vh = static_cast<int>(std::lround(frame.height * fit));
        dst = {dst.x + (dst.w - vw) / 2, dst.y + (dst.h - vh) / 2, vw, vh};
        bool fresh = frame.serial != impl.videoSerial || frame.width != impl.videoW || frame.height != impl.videoH ||
                     (impl.software && (vw != impl.videoTexW || vh != impl.videoTexH));
        placed.push_back({frame, fresh});
        impl.videoRects.push_back(dst);
    }
    // A new picture alone under the software renderer goes straight into the
    // window's pixels; anything SDL composes takes it from the texture.
    bool videoDirect =
        !treeChanged && !force && !impl.exposed && impl.video && impl.videoDirectPossible(impl.videoRects);
    std::vector<SDL_Rect> freshRects;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (videoDirect) {
            if (!placed[i].fresh) continue;
            impl.pictureIntoWindow(placed[i].frame, i);
            freshRects.push_back(impl.videoRects[i]);
        } else if (placed[i].fresh || impl.videoTextureStale) {
            impl.uploadPicture(placed[i].frame, impl.videoRects[i].w, impl.videoRects[i].h);
        }
        if (placed[i].fresh) changed = true;
    }
    if (!impl.video) impl.videoRects.clear();
    impl.followVideo(placed.empty() ? nullptr : &placed.front().frame);
    if (!changed && !impl.exposed && !force) return false;
    bool wasExposed = impl.exposed;
    impl.exposed = false;

    if (treeChanged && impl.wroteDirect) {
        // Only what changed goes to the window system, unless it lost the window's contents.
        SDL_Rect all{0, 0, impl.pixelW, impl.pixelH};
        SDL_Rect damage{static_cast<int>(lastDamage_.x()), static_cast<int>(lastDamage_.y()),
                        static_cast<int>(lastDamage_.width()), static_cast<int>(lastDamage_.height())};
        SDL_UpdateWindowSurfaceRects(impl.window, wasExposed || force || damage.w <= 0 ? &all : &damage, 1);
    } else if (videoDirect) {
        SDL_UpdateWindowSurfaceRects(impl.window, freshRects.data(), static_cast<int>(freshRects.size()));
    } else if (treeChanged && impl.treeInPart && !wasExposed && !force &&
               impl.composeRowsOnly(SDL_Rect{static_cast<int>(lastDamage_.x()), static_cast<int>(lastDamage_.y()),
                                             static_cast<int>(lastDamage_.width()),
                                             static_cast<int>(lastDamage_.height())})) {
        // Drawn and told to the window system in part.
    } else {
        if (treeChanged || !impl.composeVideoOnly()) impl.compose();
        SDL_RenderPresent(impl.renderer);
    }
    // An input method shows its candidates beside the field being typed into.
    if (auto field = std::dynamic_pointer_cast<View>(Application::shared().firstResponder());
        field && field->isTextInput()) {
        Rect r = field->convertRectToView(field->bounds(), nullptr);
        SDL_Rect ime{static_cast<int>(r.x() * scale_), static_cast<int>(r.y() * scale_),
                     static_cast<int>(r.width() * scale_), static_cast<int>(r.height() * scale_)};
        SDL_SetTextInputRect(&ime);
    }
    ++frames_;
    impl.lastFrame = core::RunLoop::main().now();
    return true;
}

std::shared_ptr<Image> DesktopDisplay::capture() {
    auto& impl = *impl_;
    drawFrame(true);
    if (!impl.capture) return nullptr;
    // The same composition into a target of the window's own size, read back.
    SDL_SetRenderTarget(impl.renderer, impl.capture);
    SDL_RenderSetLogicalSize(impl.renderer, 0, 0);
    impl.compose();
    auto img = Image::blank(impl.pixelW, impl.pixelH, scale_);
    int rc = SDL_RenderReadPixels(impl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, img->mutableData(), img->stride());
    SDL_SetRenderTarget(impl.renderer, nullptr);
    SDL_RenderSetLogicalSize(impl.renderer, impl.pixelW, impl.pixelH);
    impl.exposed = true;
    scheduleFrame();
    if (rc != 0) return nullptr;
    return img;
}

bool DesktopDisplay::writeScreenshot(const std::string& path) {
    auto img = capture();
    return img && core::files::writeFileAtomic(path, img->pngData());
}

}  // namespace ui
