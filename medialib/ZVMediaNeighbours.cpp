/*
 * Hands the media library the screens and views it borrows from elsewhere, using an installed
 * factory when there is one and a default built here when there is none. The installed set is one
 * process-wide record behind a mutex. Each lookup copies that record under the lock and calls the
 * copy after the lock is released. An empty factory and a factory that returns null both lead to
 * the default. The box calls bypass the record and go straight to the shared ZVBoxInUse.
 */
#include "medialib/ZVMediaNeighbours.h"

#include <cmath>
#include <mutex>

#include "boxlink/ZVBoxInUse.h"
#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtil.h"
#include "platform/ui/Gesture.h"
#include "liveui/ZVNeighbourPlaceholder.h"
#include "platform/core/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/Theme.h"
#include "shell/UIColor+ZVThemeManager.h"
#include "shell/UIImage+ZVThemeManager.h"

namespace {

// A function-local static is built on first use, and C++ makes that thread-safe, so install can
// run even during another file's static initialisation.
std::mutex& neighboursMutex() {
    static std::mutex m;
    return m;
}
// Hold neighboursMutex while using this reference; both users, snapshot and install, lock first.
ZVMediaNeighbours& installed() {
    static ZVMediaNeighbours n;
    return n;
}
// The return value is copied before the guard unlocks, so callers run the functions without the
// lock. std::mutex is not recursive: a factory that called current() or install() under it would
// deadlock.
ZVMediaNeighbours snapshot() {
    std::lock_guard lock(neighboursMutex());
    return installed();
}

// Shows what the player would play: the first entry's movieUrl.
class PlaceholderPlayer final : public ZVPlayerScreen {
public:
    // The screen is made up front, so controller() hands out the same object on each call and the
    // detail can be set before it is presented.
    PlaceholderPlayer() : screen_(ui::create<ZVNeighbourPlaceholderViewController>(ui::localized("播放器"))) {}
    std::shared_ptr<ui::ViewController> controller() override { return screen_; }
    void setiPhonePlayerWithLiveInfoWithCurEpg(const ZVLiveInfoWithCurrentEpgPtr&, double,
                                               const std::shared_ptr<ui::ViewController>&) override {}
    void setiPhonePlayerWithPlaybackChannelAndPlaybackEpg(const ZVLiveInfoPtr&, const ZVEpgPtr&, std::optional<double>,
                                                          const std::shared_ptr<ui::ViewController>&) override {}
    void setiPhonePlayerWithProgramItemsAndPlayOffsetAndBeginPlayTime(
        const std::vector<std::shared_ptr<ZVVodItem>>& items, long long, double, const ZVVodInfoPtr&,
        const std::shared_ptr<ui::ViewController>&) override {
        // An empty list or a null first entry leaves the detail text as it was. Later entries, the
        // offset and the begin time play no part.
        if (!items.empty() && items.front()) screen_->setDetail(items.front()->movieUrl.dump());
    }
    void hitTimeMoveButtonInEpgPannel(const ZVEpgPtr&) override {}

private:
    std::shared_ptr<ZVNeighbourPlaceholderViewController> screen_;
};

const char* statusText(long status) {
    switch (status) {
        case ZVVodDownloadStatusWaiting: return "等待中";
        case ZVVodDownloadStatusDownloading: return "下载中";
        case ZVVodDownloadStatusPaused: return "已暂停";
        case ZVVodDownloadStatusDownloaded: return "已下载";
        case ZVVodDownloadStatusFailed: return "下载失败";
        default: return "";
    }
}

// Poster, name, percentage and state, until the download screens bring their tile.
class DefaultDownloadTile final : public ZVDownloadTile, public ZVImageUtilDownloadDelegate {
public:
    using ZVDownloadTile::ZVDownloadTile;
    // Members are destroyed after this body, so awaited_ is still alive when it is stopped.
    ~DefaultDownloadTile() override { removeNotificationObserverInView(); }
    std::string className() const override { return "ZVDefaultDownloadTile"; }

    void init() override {
        ZVDownloadTile::init();
        poster = ui::create<ui::ImageView>(ui::Rect{6, 6, kWidth - 12, 120});
        // Keeps the picture from taking touches meant for the control it lies on.
        poster->setUserInteractionEnabled(false);
        addSubview(poster);
        labName = ui::create<ui::Label>(ui::Rect{0, 130, kWidth, 20});
        labName->setFont(ui::Font::systemFont(13));
        labName->setTextAlignment(ui::TextAlignment::Center);
        labName->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
        addSubview(labName);
        labProgress = ui::create<ui::Label>(ui::Rect{0, 150, kWidth, 16});
        labProgress->setFont(ui::Font::systemFont(11));
        labProgress->setTextAlignment(ui::TextAlignment::Center);
        labProgress->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_2"));
        addSubview(labProgress);
        labStatus = ui::create<ui::Label>(ui::Rect{0, 166, kWidth, 16});
        labStatus->setFont(ui::Font::systemFont(11));
        labStatus->setTextAlignment(ui::TextAlignment::Center);
        labStatus->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_2"));
        addSubview(labStatus);
        // Comes last because the status call writes to labProgress and labStatus, which must exist
        // by then. A null item leaves the labels without text. The poster is not loaded here; the
        // owner asks for it through setImageWithProgramImageUrl.
        if (item_) {
            labName->setText(item_->titleName.value_or(""));
            setButtonShowWithDownloadStatus(item_->downloadStatus);
        }
    }
    void setImageWithProgramImageUrl(const std::string& url) override {
        auto placeholder = UIImage_ZVThemeManager::ZVimageNamed("common_default_vod_poster.png");
        if (url.empty()) {
            poster->setImage(placeholder);
            return;
        }
        // The delegate is a second base class, so reaching it from the shared pointer takes a
        // dynamic cast. This needs a tile already owned by a shared_ptr.
        auto self = std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this());
        awaited_.show(self, *poster, url, placeholder);
    }
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override {
        // The wait ends only once deliver accepts the image; a refused one leaves it running.
        if (awaited_.deliver(url, image, *poster)) awaited_.stop();
    }
    // 0.29 * 100 comes out as 28.999999999999996, which floor alone would turn into 28; the added
    // 1e-6 gives 29, while 0.999 still shows 99. The percentage is read from the item at call time
    // but the state comes from the argument, so call this again whenever either changes.
    void setButtonShowWithDownloadStatus(long status) override {
        // Whole percents of a fraction such as 0.35, whose double lies just below it.
        int percent = item_ ? static_cast<int>(std::floor(item_->downloadProgress * 100 + 1e-6)) : 0;
        labProgress->setText(std::to_string(percent) + "%");
        labStatus->setText(ui::localized(statusText(status)));
    }
    void removeNotificationObserverInView() override { awaited_.stop(); }

    std::shared_ptr<ui::ImageView> poster;
    std::shared_ptr<ui::Label> labName, labProgress, labStatus;

private:
    ZVAwaitedImage awaited_;
};

}  // namespace

void ZVColumnTitleView::init() {
    ui::View::init();
    ui::Rect f = frame();
    // The label stops where the 32-point button begins: a 320-point bar gives it 278 points, from
    // 10 to 288. Below 42 points the max keeps the width at zero instead of negative.
    labColumnName = ui::create<ui::Label>(ui::Rect{10, 0, std::max(0.0, f.size.width - 10 - 32), f.size.height});
    labColumnName->setBackgroundColor(ui::Color::clear());
    labColumnName->setTextColor(UIColor_ZVThemeManager::colorwithZVDefine("textcolor_1"));
    labColumnName->setFont(ui::Font::systemFont(14));
    addSubview(labColumnName);
    btInTitleView = ui::create<ui::Button>(ui::Rect{f.size.width - 32, 0, 32, f.size.height});
    addSubview(btInTitleView);
}

void ZVMoviePlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(ui::Color::black());
    labUrl = ui::create<ui::Label>(ui::Rect{10, 200, v->bounds().size.width - 20, 80});
    // Zero means no line limit, so a long address wraps.
    labUrl->setNumberOfLines(0);
    labUrl->setTextColor(ui::Color::whiteColor());
    labUrl->setTextAlignment(ui::TextAlignment::Center);
    labUrl->setText(url_);
    v->addSubview(labUrl);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // The view holds the recognizer and the recognizer holds the lambda. A strong pointer here
    // would close a cycle and keep the controller alive after dismissal.
    std::weak_ptr<ZVMoviePlaceholderViewController> weak =
        std::static_pointer_cast<ZVMoviePlaceholderViewController>(sharedController());
    tap->addTarget(this, [weak](ui::GestureRecognizer&) {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(false);
    });
    v->addGestureRecognizer(tap);
}

// Replaces the whole record, so members left empty in the argument lose what was installed before.
// To change one, start from current(). The lock covers each call and not the pair, so installers
// should run one after another.
void ZVMediaNeighbours::install(ZVMediaNeighbours neighbours) {
    std::lock_guard lock(neighboursMutex());
    installed() = std::move(neighbours);
}

ZVMediaNeighbours ZVMediaNeighbours::current() { return snapshot(); }

void ZVMediaNeighbours::reset() { install({}); }

// Never returns null, and each fallback is a fresh placeholder, so callers share no state through
// it.
ZVPlayerScreenPtr ZVMediaNeighbours::player() {
    auto n = snapshot();
    if (n.makePlayer)
        if (auto p = n.makePlayer()) return p;
    return std::make_shared<PlaceholderPlayer>();
}

void ZVMediaNeighbours::playAsset(const std::string& assetUrl, const Controller& presenter) {
    auto n = snapshot();
    // The installed function receives the presenter unchecked, even when null; the null test below
    // guards only the placeholder, which then isn't shown.
    if (n.playAssetFullScreen) {
        n.playAssetFullScreen(assetUrl, presenter);
        return;
    }
    if (!presenter) return;
    presenter->presentViewController(ui::create<ZVMoviePlaceholderViewController>(assetUrl), false);
}

ZVDownloadTilePtr ZVMediaNeighbours::downloadTile(const ZVVodDownloadItemPtr& item) {
    auto n = snapshot();
    if (n.makeDownloadTile)
        if (auto t = n.makeDownloadTile(item)) return t;
    return ui::create<DefaultDownloadTile>(item);
}

std::shared_ptr<ZVColumnTitleView> ZVMediaNeighbours::columnTitleView(ui::Rect frame) {
    auto n = snapshot();
    if (n.makeColumnTitleView)
        if (auto v = n.makeColumnTitleView(frame)) return v;
    return ui::create<ZVColumnTitleView>(frame);
}

// An empty string means that no address is known.
std::string ZVMediaNeighbours::boxAddress() { return ZVBoxInUse::shared()->address().value_or(""); }

void ZVMediaNeighbours::startDiscovery() { ZVBoxInUse::shared()->startDiscovery(); }
