#pragma once
// Adapters between a seam's interface and the real screen where the screen
// came first and could not derive from the interface (the library that owns
// the interface sits above it).
#include <memory>
#include <optional>
#include <string>

#include "downloadui/ZVDownloadVodInfoView.h"
#include "homeui/ZVRecommandColumnTitleView.h"
#include "liveui/ZVNeighbourScreens.h"
#include "medialib/ZVMediaNeighbours.h"

// The media library's download tile, carrying the download screens' tile.
// Taps on the tile itself (not on its state buttons) reach the tile's own
// targets, so the library plays a finished download.
class ZVDownloadTileAdapter final : public ZVDownloadTile {
public:
    explicit ZVDownloadTileAdapter(ZVVodDownloadItemPtr item) : ZVDownloadTile(std::move(item)) {}
    void init() override;
    std::string className() const override { return "ZVDownloadTileAdapter"; }

    void setImageWithProgramImageUrl(const std::string& url) override;
    void setButtonShowWithDownloadStatus(long status) override;
    void removeNotificationObserverInView() override;

    std::shared_ptr<ZVDownloadVodInfoView> downloadView() const { return view_; }

private:
    std::shared_ptr<ZVDownloadVodInfoView> view_;
};

// The media library's section title: the home tab's title bar, whose name
// label and button are the ones the library sets.
class ZVColumnTitleViewAdapter final : public ZVColumnTitleView {
public:
    using ZVColumnTitleView::ZVColumnTitleView;
    void init() override;
    std::string className() const override { return "ZVColumnTitleViewAdapter"; }
    std::shared_ptr<ZVRecommandColumnTitleView> titleView() const { return view_; }

private:
    std::shared_ptr<ZVRecommandColumnTitleView> view_;
};
