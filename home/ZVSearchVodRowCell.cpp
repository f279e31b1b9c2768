/*
 * Builds the row's poster tiles once in init and from then on only refills them.
 * refreshCellWithVodInfoList fills and shows a tile per programme and hides the rest. Each tile
 * keeps its programme in curProgram, which the tap handler reads at the moment of the tap, so a
 * reused row reports what it shows now.
 */
#include "home/ZVSearchVodRowCell.h"

void ZVSearchVodRowCell::init() {
    ui::TableViewCell::init();
    // A throwaway tile is made just to learn the height, since tiles set their own size.
    const double height = ui::create<ZVVodInfoView>(ui::Rect())->frame().size.height;
    setFrame(ui::Rect(0, 0, 320, height));
    setBackgroundColor(ui::Color::clear());
    selectionStyle = SelectionStyle::None;
    // The handlers live in tiles the cell owns, so a strong pointer would keep the cell alive for
    // good.
    std::weak_ptr<ZVSearchVodRowCell> weakSelf = std::static_pointer_cast<ZVSearchVodRowCell>(shared_from_this());
    double x = kSpace;
    for (size_t i = 0; i < kTilesPerRow; ++i) {
        auto tile = ui::create<ZVVodInfoView>(ui::Rect());
        tile->setFrame(ui::Rect(x, 0, tile->frame().size.width, tile->frame().size.height));
        tile->setTag(kFirstTileTag + static_cast<int>(i));
        tile->setHidden(true);
        tile->addTarget(
            this,
            [weakSelf](ui::Control& sender) {
                auto self = weakSelf.lock();
                if (self && self->onHitVodInfo) self->onHitVodInfo(static_cast<ZVVodInfoView&>(sender).curProgram);
            },
            ui::TouchUpInside);
        contentView()->addSubview(tile);
        tiles_.push_back(tile);
        x += tile->frame().size.width + kSpace;
    }
}

void ZVSearchVodRowCell::refreshCellWithVodInfoList(const std::vector<ZVVodInfoPtr>& programs) {
    if (programs.empty() || programs.size() > kTilesPerRow) return;
    for (size_t i = 0; i < kTilesPerRow; ++i) {
        const auto& tile = tiles_[i];
        const ZVVodInfoPtr program = i < programs.size() ? programs[i] : nullptr;
        tile->setHidden(!program);
        // A hidden tile keeps its old text and programme until it is next filled.
        if (!program) continue;
        const std::string name = program->programName.value_or("");
        tile->labProgramName->setText(name);
        tile->labPlayer->setText(name);
        tile->setImageWithProgramImageUrl(program->imageUrl.value_or(""));
        tile->curProgram = program;
    }
}
