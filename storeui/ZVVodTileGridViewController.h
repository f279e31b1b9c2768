#pragma once
// What the favourites and history screens share: a grid of poster tiles in
// rows of three, the back and edit items, tap handling that edit mode turns
// off, and leaving the screen.
#include <functional>
#include <memory>
#include <vector>

#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "platform/ui/ScrollView.h"
#include "shell/ZVLogoAndRemoteViewController.h"
#include "vod/ZVVodInfoView.h"

class ZVVodTileGridViewController : public ZVLogoAndRemoteViewController, public ZVShakeAndDelateAnimaDelegate {
public:
    static constexpr double kTileGap = 11;

    using ZVLogoAndRemoteViewController::ZVLogoAndRemoteViewController;

    void backAction();
    void onHitEditButton();
    void onHitEditStopButton();
    void atomViewShakingStart() override;
    void atomViewShakingStop() override;

    ui::BarButtonItemPtr editButton, editStopButton;

protected:
    // Back and edit items, the grid at `frame`, this screen as edit-mode delegate.
    void buildGrid(ui::Rect frame);
    // Removes the old tiles and lays these out, three a row; an empty list
    // leaves the content size as it was.
    void layoutTiles(const std::vector<std::shared_ptr<ZVVodInfoView>>& tiles);
    void attachTap(ZVVodInfoView& tile);
    void detachTap(ZVVodInfoView& tile);
    std::vector<std::shared_ptr<ZVVodInfoView>> gridTiles() const;
    virtual bool isGridTile(const ui::View& view) const = 0;
    virtual void onTileTapped(ZVVodInfoView& tile) = 0;

    std::shared_ptr<ui::ScrollView> grid_;
};
