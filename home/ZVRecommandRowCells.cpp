/*
 * Builds the tiles of the four home rows and routes their taps. Each init measures a sample tile
 * for the row height and passes layOutRow a factory that turns entry i into a filled tile or
 * nullptr. The tile carries its record or programme id, so a tap needs no lookup in the list:
 * onTap leads to the row's onHit method, which forwards to the delegate if that still exists. Rows
 * must be owned by a shared_ptr before init runs, because the tap handlers are tied to
 * shared_from_this.
 */
#include "home/ZVRecommandRowCells.h"

#include <algorithm>

#include "shell/UIColor+ZVThemeManager.h"

namespace {

// The position of the first entry that is this very record.
template <class T>
int positionOf(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& entry) {
    // Compares pointers, not contents. A record listed twice gives its first position both times:
    // in [A, B, A] the third tile gets 0. An entry not in the list would give the list's size.
    return static_cast<int>(std::find(list.begin(), list.end(), entry) - list.begin());
}

template <class Tile>
double sampleHeight() {
    // The throwaway tile gets an empty frame and must choose its own size; its height is needed
    // before the first real tile exists, and also when the list is empty.
    return ui::create<Tile>(ui::Rect())->frame().size.height;
}

// A tap forwards the tile itself; the row may be gone by then.
template <class Row, class Tile>
void onTap(const std::shared_ptr<Tile>& tile, const std::shared_ptr<Row>& row, void (Row::*hit)(Tile&)) {
    // The row owns the scroll view, which owns the tile, which owns this handler. A strong pointer
    // back to the row would close that circle and keep it alive.
    std::weak_ptr<Row> weakRow = row;
    tile->addTarget(
        row.get(),
        [weakRow, hit](ui::Control& sender) {
            if (auto r = weakRow.lock()) ((*r).*hit)(static_cast<Tile&>(sender));
        },
        ui::TouchUpInside);
}

}  // namespace

// With three tiles 100 wide the strip places them at 11, 122 and 233 and ends with x at 344, which
// becomes the content width. Two tiles end at 233, so the content is set to 321, one more than the
// row.
void ZVRecommandRowCell::layOutRow(double tileHeight, size_t count,
                                   const std::function<std::shared_ptr<ui::Control>(size_t)>& makeTile) {
    // The frame has to be set before bounds() is read for the scroll view. The extra 6 is the
    // blank strip below the tiles.
    setFrame(ui::Rect(0, 0, kDesignWidth, tileHeight + spaceImageBetCellBotton));
    scrollView_ = ui::create<ui::ScrollView>(bounds());
    scrollView_->showsHorizontalScrollIndicator = false;
    double x = spaceImageBetCellLeft;
    for (size_t i = 0; i < count; ++i) {
        auto tile = makeTile(i);
        // Skipped before x moves on, so the next tile takes this place.
        if (!tile) continue;
        const ui::Size size = tile->frame().size;
        tile->setFrame(ui::Rect(x, 0, size.width, size.height));
        scrollView_->addSubview(tile);
        x += size.width + spaceImageBetImage;
    }
    // Every row can be dragged, however few tiles it holds.
    const double contentWidth = x > kDesignWidth ? x : kDesignWidth + 1;
    scrollView_->setContentSize(ui::Size{contentWidth, scrollView_->frame().size.height});
    addSubview(scrollView_);
    setBackgroundColor(ui::Color::clear());
    contentView()->setBackgroundColor(ui::Color::clear());
    selectionStyle = SelectionStyle::None;
}

void ZVRecommandChannelViewCell::init() {
    ZVRecommandRowCell::init();
    auto self = std::static_pointer_cast<ZVRecommandChannelViewCell>(shared_from_this());
    // The factory captures by reference, which is sound because layOutRow calls it before
    // returning and does not store it.
    layOutRow(sampleHeight<ZVChannelInfoView>(), arrChannels_.size(), [&](size_t i) -> std::shared_ptr<ui::Control> {
        const auto& channel = arrChannels_[i];
        if (!channel) return nullptr;
        auto tile = ui::create<ZVChannelInfoView>(ui::Rect());
        const std::string name = channel->channelName.value_or("");
        tile->labChannelName()->setText(name);
        tile->labPlayer()->setText(name);
        tile->setImageWithChannelImageUrl(channel->imageUrl.value_or(""));
        tile->setCurChannel(channel);
        // The tag counts list positions, not tiles: in [A, null, B] the second tile shown is B
        // with tag 502.
        tile->setTag(500 + positionOf(arrChannels_, channel));
        onTap(tile, self, &ZVRecommandChannelViewCell::onHitChannelView);
        return tile;
    });
    // Only valid after layOutRow, which creates the scroll view; before that the pointer is null.
    scrollView()->setBackgroundColor(ui::Color::clear());
}

void ZVRecommandChannelViewCell::onHitChannelView(ZVChannelInfoView& tile) {
    // A delegate that has gone makes the tap do nothing.
    if (auto d = delegate_.lock()) d->onHitRecommandChannel(tile);
}

// These tiles get no tag; the delegate tells them apart by the service set on the tile.
void ZVRecommandBusinessViewCell::init() {
    ZVRecommandRowCell::init();
    auto self = std::static_pointer_cast<ZVRecommandBusinessViewCell>(shared_from_this());
    layOutRow(sampleHeight<ZVBusinessInfoView>(), arrServices_.size(), [&](size_t i) -> std::shared_ptr<ui::Control> {
        const auto& service = arrServices_[i];
        if (!service) return nullptr;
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
    auto self = std::static_pointer_cast<ZVRecommandVodServiceViewCell>(shared_from_this());
    layOutRow(sampleHeight<ZVVodServicesInfoView>(), arrServices_.size(),
              [&](size_t i) -> std::shared_ptr<ui::Control> {
                  const auto& site = arrServices_[i];
                  if (!site) return nullptr;
                  auto tile = ui::create<ZVVodServicesInfoView>(ui::Rect());
                  const std::string name = site->serviceName.value_or("");
                  tile->labServiceName()->setText(name);
                  tile->labPlayer()->setText(name);
                  tile->setImageWithServiceImageUrl(site->serviceImageURL.value_or(""));
                  tile->setCurService(site);
                  // Starting at 1500 keeps these tags apart from the channel row's, which start at
                  // 500, as long as that row has no more than 1000 entries.
                  tile->setTag(1500 + positionOf(arrServices_, site));
                  onTap(tile, self, &ZVRecommandVodServiceViewCell::onHitServiceView);
                  return tile;
              });
    scrollView()->setBackgroundColor(ui::Color::clear());
}

void ZVRecommandVodServiceViewCell::onHitServiceView(ZVVodServicesInfoView& tile) {
    if (auto d = delegate_.lock()) d->onHitRecommandVodService(tile);
}

// The tile keeps just the programme id, not the record, so this is all the delegate receives.
void ZVRecommandColumnCell::init() {
    ZVRecommandRowCell::init();
    auto self = std::static_pointer_cast<ZVRecommandColumnCell>(shared_from_this());
    layOutRow(sampleHeight<ZVVodInfoView>(), arrPrograms_.size(), [&](size_t i) -> std::shared_ptr<ui::Control> {
        const auto& program = arrPrograms_[i];
        if (!program) return nullptr;
        auto tile = ui::create<ZVVodInfoView>(ui::Rect());
        tile->labProgramName->setText(program->programName);
        tile->labPlayer->setText(program->programName);
        tile->setImageWithProgramImageUrl(program->imageUrl);
        tile->curProgramId = program->programID;
        onTap(tile, self, &ZVRecommandColumnCell::onHitProgramView);
        return tile;
    });
    // Replaces the clear background with a theme colour behind the strip; the cell and its content
    // view stay clear.
    scrollView()->setBackgroundColor(UIColor_ZVThemeManager::colorwithZVDefine("bgcolor_1"));
}

void ZVRecommandColumnCell::onHitProgramView(ZVVodInfoView& tile) {
    if (auto d = delegate_.lock()) d->onHitRecommandColumnProgram(tile.curProgramId);
}
