#pragma once
// What the media library reaches of screens built elsewhere: the player, the
// movie player, the download tile, the section title bar and the remote
// screen's box. One struct of functions the application installs once at
// start-up, owned by the media library; a member left empty falls back to
// the default named beside it, so the library runs without its neighbours.
#include <functional>
#include <memory>
#include <string>

#include "download/ZVVodDownloadItem.h"
#include "liveui/ZVNeighbourScreens.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

// One offline download in the media library's grid. The real tile of the
// download screens derives from this; the default draws the poster, the name,
// the percentage and the state.
class ZVDownloadTile : public ui::Control {
public:
    static constexpr double kWidth = 92;
    static constexpr double kHeight = 186;

    explicit ZVDownloadTile(ZVVodDownloadItemPtr item)
        : ui::Control(ui::Rect{0, 0, kWidth, kHeight}), item_(std::move(item)) {}
    std::string className() const override { return "ZVDownloadTile"; }

    virtual void setImageWithProgramImageUrl(const std::string& url) = 0;
    virtual void setButtonShowWithDownloadStatus(long status) = 0;
    ZVVodDownloadItemPtr getVodDownloadItemInCurView() const { return item_; }
    virtual void removeNotificationObserverInView() = 0;

protected:
    ZVVodDownloadItemPtr item_;
};
using ZVDownloadTilePtr = std::shared_ptr<ZVDownloadTile>;

// The 28-point bar over a section: its name on the left and a button at the right edge.
class ZVColumnTitleView : public ui::View {
public:
    explicit ZVColumnTitleView(ui::Rect frame) : ui::View(frame) {}
    void init() override;
    std::string className() const override { return "ZVColumnTitleView"; }
    std::shared_ptr<ui::Label> labColumnName;
    std::shared_ptr<ui::Button> btInTitleView;
};

struct ZVMediaNeighbours {
    using Controller = std::shared_ptr<ui::ViewController>;

    // The player screen; default: a placeholder that shows the item's movieUrl.
    std::function<ZVPlayerScreenPtr()> makePlayer;
    // Plays a library video full screen from `presenter`; default: a
    // placeholder naming the asset, presented cover-vertical, not animated.
    std::function<void(const std::string& assetUrl, const Controller& presenter)> playAssetFullScreen;
    std::function<ZVDownloadTilePtr(const ZVVodDownloadItemPtr& item)> makeDownloadTile;
    std::function<std::shared_ptr<ZVColumnTitleView>(ui::Rect frame)> makeColumnTitleView;

    static void install(ZVMediaNeighbours neighbours);
    // What is installed now, so an installer can set its own members only.
    static ZVMediaNeighbours current();
    static void reset();

    static ZVPlayerScreenPtr player();
    static void playAsset(const std::string& assetUrl, const Controller& presenter);
    static ZVDownloadTilePtr downloadTile(const ZVVodDownloadItemPtr& item);
    static std::shared_ptr<ZVColumnTitleView> columnTitleView(ui::Rect frame);
    static std::string boxAddress();
    static void startDiscovery();
};

// The placeholder the default full-screen video player presents.
class ZVMoviePlaceholderViewController : public ui::ViewController {
public:
    explicit ZVMoviePlaceholderViewController(std::string url) : url_(std::move(url)) {}
    void viewDidLoad() override;
    const std::string& url() const { return url_; }
    std::shared_ptr<ui::Label> labUrl;

private:
    std::string url_;
};
