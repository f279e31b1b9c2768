/*
 * Builds the horizontally scrolling rows of the home tab and creates most tiles only as they come
 * into view. Each row's init supplies its list and a tile factory; layOutRow picks the entries to
 * show, measures the first tile and sizes the row, and buildTilesInView adds tiles then and at
 * each scroll. entries_ and tiles_ run in parallel: place p shows list entry entries_[p], and a
 * null in tiles_ means not built yet. Taps go from the tile through the row's hit method to its
 * delegate.
 */
#include "homeui/ZVRecommandRowCells.h"

#include <algorithm>

#include "shell/UIColor+ZVThemeManager.h"

namespace {

// The position of the first entry that is this very record.
template <class T>
int positionOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry) {
    // Compares pointers, not contents. A record listed twice yields its first position both times.
    return static_cast<int>(std::find(list.begin(), list.end(), entry) - list.begin());
}

// The height of a tile of a row that shows none, for the row's own height.
template <class Tile>
std::function<double()> sampleHeight() {
    // Relies on a tile setting its own size when created with an empty rect. Wrapped in a lambda,
    // so the sample is built only when layOutRow has no first tile to measure.
    return [] { return ui::create<Tile>(ui::Rect())->frame().size.height; };
}

// The strip tells its row when it scrolls, so the row can build the tiles
// coming into view.
class ZVRecommandStrip : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;
    std::function<void()> onScroll;

protected:
    void contentOffsetChanged() override {
        if (onScroll) onScroll();
    }
};

// A tap forwards the tile itself; the row may be gone by then.
template <class Row, class Tile>
void onTap(const std::shared_ptr<Tile>& tile, const std::shared_ptr<Row>& row, void (Row::*hit)(Tile&)) {
    // The tile keeps this handler and the row keeps the tile, so a strong pointer would form a
    // cycle and neither would be freed.
    std::weak_ptr<Row> weakRow = row;
    tile->addTarget(
        row.get(),
        [weakRow, hit](ui::Control& sender) {
            if (auto r = weakRow.lock()) ((*r).*hit)(static_cast<Tile&>(sender));
        },
        ui::TouchUpInside);
}

}  // namespace

void ZVRecommandRowCell::layOutRow(size_t count, const std::function<bool(size_t)>& shows, TileFactory makeTile,
                                   const std::function<double()>& emptyRowTileHeight) {
    makeTile_ = std::move(makeTile);
    entries_.clear();
    tiles_.clear();
    // entries_ maps places on the strip to list positions: for a record, a null and a record it
    // becomes 0 and 2, so the second tile takes place 1 with no gap.
    for (size_t i = 0; i < count; ++i)
        if (shows(i)) entries_.push_back(i);
    tiles_.resize(entries_.size());
    // The first tile is on screen in any case; it gives the row its measure.
    if (!tiles_.empty()) tiles_[0] = makeTile_(entries_[0]);
    // The first tile's size serves for the whole row. An empty row gets width 0 and a sample's
    // height, so it stays as high as a filled one.
    tileSize_ = tiles_.empty() || !tiles_[0] ? ui::Size(0, emptyRowTileHeight()) : tiles_[0]->frame().size;
    setFrame(ui::Rect(0, 0, kDesignWidth, tileSize_.height + spaceImageBetCellBotton));
    auto strip = ui::create<ZVRecommandStrip>(bounds());
    std::weak_ptr<ZVRecommandRowCell> weak = std::static_pointer_cast<ZVRecommandRowCell>(shared_from_this());
    strip->onScroll = [weak] {
        if (auto row = weak.lock()) row->buildTilesInView();
    };
    // Must be set before buildTilesInView runs below, which returns at once without a strip.
    scrollView_ = strip;
    scrollView_->showsHorizontalScrollIndicator = false;
    // Three channel tiles of 92 with gaps of 11 give 11 + 3 * 103 = 320, which is not more than
    // the row's width, so the content becomes 321; four give 423 and keep it.
    const double x =
        spaceImageBetCellLeft + static_cast<double>(entries_.size()) * (tileSize_.width + spaceImageBetImage);
    // Every row can be dragged, however few tiles it holds.
    const double contentWidth = x > kDesignWidth ? x : kDesignWidth + 1;
    scrollView_->setContentSize(ui::Size{contentWidth, scrollView_->frame().size.height});
    buildTilesInView();
    addSubview(scrollView_);
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
    selectionStyle = SelectionStyle::None;
}

// Runs at layout and on each scroll, and only adds: a built tile stays on the strip when it leaves
// the view.
void ZVRecommandRowCell::buildTilesInView() {
    if (!scrollView_) return;
    const double left = scrollView_->contentOffset().x;
    const double right = left + scrollView_->bounds().size.width;
    size_t onStrip = 0;  // tiles before this place: the strip keeps them in entry order
    for (size_t place = 0; place < tiles_.size(); ++place) {
        const double x = spaceImageBetCellLeft + static_cast<double>(place) * (tileSize_.width + spaceImageBetImage);
        auto& tile = tiles_[place];
        // Touching an edge does not count: at offset 0 the fourth tile starts at 320, the right
        // edge, and is not built yet.
        if (!tile && x < right && x + tileSize_.width > left) tile = makeTile_(entries_[place]);
        if (!tile) continue;
        // layOutRow made the first tile before there was a strip, so a tile can exist without
        // having been placed.
        if (!tile->superview()) {
            tile->setFrame(ui::Rect(x, 0, tileSize_.width, tileSize_.height));
            // With places 0 to 2 and 9 built, place 3 goes in at index 3, in front of 9, not at
            // the end.
            scrollView_->insertSubview(tile, onStrip);
        }
        ++onStrip;
    }
}

void ZVRecommandChannelViewCell::init() {
    ZVRecommandRowCell::init();
    layOutEntries<ZVRecommandChannelViewCell>(arrChannels_, sampleHeight<ZVChannelInfoView>(),
                                              [](const auto& self, const auto& list, const ZVLiveInfoPtr& channel) {
                                                  auto tile = ui::create<ZVChannelInfoView>(ui::Rect());
                                                  const std::string name = channel->channelName.value_or("");
                                                  tile->labChannelName()->setText(name);
                                                  tile->labPlayer()->setText(name);
                                                  tile->setImageWithChannelImageUrl(channel->imageUrl.value_or(""));
                                                  tile->setCurChannel(channel);
                                                  tile->setTag(500 + positionOf(list, channel));
                                                  onTap(tile, self, &ZVRecommandChannelViewCell::onHitChannelView);
                                                  return tile;
                                              });
    // The strip is created by the layout above, so its colour can only be set afterwards.
    scrollView()->setBackgroundColor(ui::Color::clear());
}

void ZVRecommandChannelViewCell::onHitChannelView(ZVChannelInfoView& tile) {
    // The delegate is held weakly: if none is set or it has gone, the tap is dropped.
    if (auto d = delegate_.lock()) d->onHitRecommandChannel(tile);
}

// Same path as the channel row, but no tag is set, so the delegate tells services apart by the
// record in the tile.
void ZVRecommandBusinessViewCell::init() {
    ZVRecommandRowCell::init();
    layOutEntries<ZVRecommandBusinessViewCell>(
        arrServices_, sampleHeight<ZVBusinessInfoView>(),
        [](const auto& self, const auto&, const ZVBusinessInfoItemPtr& service) {
            auto tile = ui::create<ZVBusinessInfoView>(ui::Rect());
            const std::string name = service->serviceName.value_or("");
            tile->labServiceName()->setText(name);
            tile->labPlayer()->setText(name);
            tile->setImageWithServiceImageUrl(service->serviceImageUrl.value_or(""));
            tile->setCurService(service);
            onTap(tile, self, &ZVRecommandBusinessViewCell::onHitServiceView);
            return tile;
        });
    scrollView()->setBackgroundColor(ui::Color::clear());
}

void ZVRecommandBusinessViewCell::onHitServiceView(ZVBusinessInfoView& tile) {
    if (auto d = delegate_.lock()) d->onHitRecommandService(tile);
}

void ZVRecommandVodServiceViewCell::init() {
    ZVRecommandRowCell::init();
    layOutEntries<ZVRecommandVodServiceViewCell>(
        arrServices_, sampleHeight<ZVVodServicesInfoView>(),
        [](const auto& self, const auto& list, const ZVVodServicePtr& site) {
            auto tile = ui::create<ZVVodServicesInfoView>(ui::Rect());
            const std::string name = site->serviceName.value_or("");
            tile->labServiceName()->setText(name);
            tile->labPlayer()->setText(name);
            tile->setImageWithServiceImageUrl(site->serviceImageURL.value_or(""));
            tile->setCurService(site);
            // Starting at 1500 keeps site tags apart from channel tags, which start at 500, for up
            // to 1000 channels.
            tile->setTag(1500 + positionOf(list, site));
            onTap(tile, self, &ZVRecommandVodServiceViewCell::onHitServiceView);
            return tile;
        });
    scrollView()->setBackgroundColor(ui::Color::clear());
}

void ZVRecommandVodServiceViewCell::onHitServiceView(ZVVodServicesInfoView& tile) {
    if (auto d = delegate_.lock()) d->onHitRecommandVodService(tile);
}

void ZVRecommandColumnCell::init() {
    ZVRecommandRowCell::init();
    layOutEntries<ZVRecommandColumnCell>(arrPrograms_, sampleHeight<ZVVodInfoView>(),
                                         [](const auto& self, const auto&, const ZVRecommendVodItemPtr& program) {
                                             auto tile = ui::create<ZVVodInfoView>(ui::Rect());
                                             tile->labProgramName->setText(program->programName);
                                             tile->labPlayer->setText(program->programName);
                                             tile->setImageWithProgramImageUrl(program->imageUrl);
                                             tile->curProgramId = program->programID;
                                             onTap(tile, self, &ZVRecommandColumnCell::onHitProgramView);
                                             return tile;
                                         });
    scrollView()->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

void ZVRecommandColumnCell::onHitProgramView(ZVVodInfoView& tile) {
    // Passes the programme id rather than the tile, unlike the other three rows, so the delegate
    // gets the id stored when the tile was built.
    if (auto d = delegate_.lock()) d->onHitRecommandColumnProgram(tile.curProgramId);
}
