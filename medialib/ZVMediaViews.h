#pragma once
// The media library's two composite views: a download's tile (the download
// screens' tile inside a control the library arranges and taps) and the
// section title bar (the home tab's bar, whose name label and button the
// library sets).
#include <memory>
#include <string>

#include "download/ZVVodDownloadItem.h"
#include "downloadui/ZVDownloadVodInfoView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "shell/ZVRecommandColumnTitleView.h"

// One offline download in the media library's grid. Taps on the tile itself
// (not on its state buttons) reach the tile's own targets, so the library
// plays a finished download.
class ZVDownloadTile final : public ui::Control {
public:
    static constexpr double kWidth = 92;
    static constexpr double kHeight = 186;

    explicit ZVDownloadTile(ZVVodDownloadItemPtr item)
        : ui::Control(ui::Rect{0, 0, kWidth, kHeight}), item_(std::move(item)) {}
    void init() override;
    std::string className() const override { return "ZVDownloadTile"; }

    void setImageWithProgramImageUrl(const std::string& url);
    void setButtonShowWithDownloadStatus(long status);
    ZVVodDownloadItemPtr getVodDownloadItemInCurView() const { return item_; }
    void removeNotificationObserverInView();

    std::shared_ptr<ZVDownloadVodInfoView> downloadView() const { return view_; }

private:
    ZVVodDownloadItemPtr item_;
    std::shared_ptr<ZVDownloadVodInfoView> view_;
};
using ZVDownloadTilePtr = std::shared_ptr<ZVDownloadTile>;

// The bar over a section: its name on the left and a button at the right edge.
class ZVColumnTitleView final : public ui::View {
public:
    explicit ZVColumnTitleView(ui::Rect frame) : ui::View(frame) {}
    void init() override;
    std::string className() const override { return "ZVColumnTitleView"; }
    std::shared_ptr<ZVRecommandColumnTitleView> titleView() const { return view_; }
    std::shared_ptr<ui::Label> labColumnName;
    std::shared_ptr<ui::Button> btInTitleView;

private:
    std::shared_ptr<ZVRecommandColumnTitleView> view_;
};
