#pragma once
// The tile of one recommended operator service: its icon and its name under
// it, with a hidden third line. It only displays; the row that holds it
// handles the tap.
#include <memory>
#include <string>

#include "model/ZVBusinessInfoItem.h"
#include "vod/ZVIconTile.h"

class ZVBusinessInfoView : public ZVIconTile<ZVBusinessInfoItem> {
public:
    using ZVIconTile::ZVIconTile;
    std::string className() const override { return "ZVBusinessInfoView"; }
    void init() override;
    std::shared_ptr<ui::Label> labDescription() const { return labDescription_; }

protected:
    std::string placeholderName() const override { return "common_default_vod_poster.png"; }

private:
    std::shared_ptr<ui::Label> labDescription_;
};
