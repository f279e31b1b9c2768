#pragma once
// A row of up to three programme posters for the search tab's programme
// table: three tiles (tags 100-102) at x 11, 114 and 217, the unused ones
// hidden. A poster tap reports the programme.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/TableView.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodInfoView.h"

class ZVSearchVodRowCell : public ui::TableViewCell {
public:
    static constexpr int kFirstTileTag = 100;
    static constexpr size_t kTilesPerRow = 3;
    static constexpr double kSpace = 11;

    ZVSearchVodRowCell() : ui::TableViewCell(Style::Default) {}
    std::string className() const override { return "ZVSearchVodRowCell"; }
    void init() override;

    // One to three programmes; an empty or longer list changes nothing.
    void refreshCellWithVodInfoList(const std::vector<ZVVodInfoPtr>& programs);
    std::function<void(const ZVVodInfoPtr&)> onHitVodInfo;
    std::shared_ptr<ZVVodInfoView> tile(size_t i) const { return i < tiles_.size() ? tiles_[i] : nullptr; }

private:
    std::vector<std::shared_ptr<ZVVodInfoView>> tiles_;
};
