/*
 * Fills table rows with up to three tappable tiles, for either VOD columns or services. The two
 * refresh methods share one path: resetRow strips the previous content and draws the lines,
 * addTile places a tile, and the tile keeps its column or service so that a tap can hand it to the
 * row's delegate.
 */
#include "vodui/ZVVodCategorySquareCell.h"

#include "platform/ui/ImageView.h"
#include "vodui/VodUiTheme.h"

void ZVVodSquareRowCell::init() {
    ui::TableViewCell::init();
    setFrame(ui::Rect(0, 0, 320, cellHeight));
    setBackgroundColor(ui::Color::clear());
}

void ZVVodSquareRowCell::resetRow(bool topLine) {
    auto content = contentView();
    // The loop runs over a copy, as removeFromSuperview changes the content view's own list. Other
    // kinds of subview are left in place.
    auto subviews = content->subviews();
    for (const auto& v : subviews)
        if (std::dynamic_pointer_cast<ui::ImageView>(v) || std::dynamic_pointer_cast<ZVVodCategorySquareView>(v))
            v->removeFromSuperview();
    const double w = frame().size.width;
    auto line = [&](const ui::Rect& r, const char* image) {
        auto v = ui::create<ui::ImageView>(r);
        v->setImage(vodui::image(image));
        content->addSubview(v);
    };
    if (topLine) line(ui::Rect(0, 0, w, 1), "common_split_line_deep_horizontal.png");
    line(ui::Rect(0, cellHeight - 1, w, 1), "common_split_line_deep_horizontal.png");
    // The fixed lines at 105 and 211 divide a width of 320 into parts of 105, 105 and 108.
    line(ui::Rect(105, 0, 1, 107), "common_split_line_deep_vertical.png");
    line(ui::Rect(211, 0, 1, 107), "common_split_line_deep_vertical.png");
}

std::shared_ptr<ZVVodCategorySquareView> ZVVodSquareRowCell::addTile(size_t index, const std::string& name,
                                                                     const std::string& imageUrl) {
    auto tile =
        ui::create<ZVVodCategorySquareView>(ui::Rect(static_cast<double>(index) * kTileStep, 0, kTileWidth, 107));
    tile->labVodCategoryName->setText(name);
    tile->setImageWithVodCategoryImageUrl(imageUrl);
    contentView()->addSubview(tile);
    return tile;
}

void ZVVodCategorySquareCell::refreshCellWithColumnfoList(const std::vector<ZVVodColumnPtr>& columns) {
    resetRow(true);
    // Checked after the reset, so a row given none or more than three keeps its lines but shows no
    // tiles; four columns are not cut down to three.
    if (columns.empty() || columns.size() > 3) return;
    // Weak, because the cell's content view holds the tiles, and a shared_ptr in their handlers
    // would keep the cell alive in a cycle.
    std::weak_ptr<ZVVodCategorySquareCell> weak = std::static_pointer_cast<ZVVodCategorySquareCell>(shared_from_this());
    for (size_t i = 0; i < columns.size(); ++i) {
        const auto& c = columns[i];
        // A null column still takes its place, with an empty name and URL, and a tap on it passes
        // null to the delegate.
        auto tile = addTile(i, c ? c->columnName.value_or("") : "", c ? c->imageUrl.value_or("") : "");
        tile->curColumn = c;
        tile->addTarget(
            this,
            [weak](ui::Control& sender) {
                if (auto s = weak.lock()) s->onHitColumnView(static_cast<ZVVodCategorySquareView&>(sender));
            },
            ui::TouchUpInside);
    }
}

void ZVVodCategorySquareCell::onHitColumnView(ZVVodCategorySquareView& tile) {
    // The delegate is held weakly; once it is gone a tap does nothing.
    if (auto d = delegateVodCategorySquareCell.lock()) d->onHitCategorySquareInCategoryCell(tile.curColumn);
}

void ZVVodServiceViewCell::refreshCellWithServiceList(const std::vector<ZVVodServicePtr>& services) {
    // Same steps as for columns, but without the line along the top edge.
    resetRow(false);
    if (services.empty() || services.size() > 3) return;
    std::weak_ptr<ZVVodServiceViewCell> weak = std::static_pointer_cast<ZVVodServiceViewCell>(shared_from_this());
    for (size_t i = 0; i < services.size(); ++i) {
        const auto& s = services[i];
        auto tile = addTile(i, s ? s->serviceName.value_or("") : "", s ? s->serviceImageURL.value_or("") : "");
        tile->curService = s;
        tile->addTarget(
            this,
            [weak](ui::Control& sender) {
                // The cast holds because this handler is attached only to tiles made by addTile.
                if (auto c = weak.lock()) c->onHitColumnView(static_cast<ZVVodCategorySquareView&>(sender));
            },
            ui::TouchUpInside);
    }
}

void ZVVodServiceViewCell::onHitColumnView(ZVVodCategorySquareView& tile) {
    if (auto d = delegateServiceCell.lock()) d->onHitServiceSquareInCell(tile.curService);
}
