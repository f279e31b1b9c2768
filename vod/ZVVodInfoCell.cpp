/*
 * Fills one list row with up to three poster tiles and passes their taps on. init builds the tiles
 * once, hidden; each refresh then reuses them, choosing the marked or plain load by the
 * programme's age and storing the programme in the tile. A tap hands that stored programme to the
 * delegate, if it still exists.
 */
#include "vod/ZVVodInfoCell.h"

#include "foundation/ZVTimeUtil.h"
#include "platform/core/Clock.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVSystemUtil.h"

void ZVVodInfoCell::init() {
    ui::TableViewCell::init();
    setFrame(ui::Rect(0, 0, 320, ZVVodInfoView::kHeight));
    setBackgroundColor(ui::Color::clear());
    // The cell owns the tiles and they own this handler, so a strong pointer would keep the cell
    // alive for ever.
    std::weak_ptr<ZVVodInfoCell> weakSelf = std::static_pointer_cast<ZVVodInfoCell>(shared_from_this());
    double x = spaceVodInfoBetCellLeft;
    for (size_t i = 0; i < kTilesPerRow; ++i) {
        auto tile = ui::create<ZVVodInfoView>(ui::Rect());
        // Set after creation because the tile's own init moves it to the origin.
        tile->setFrame(ui::Rect(x, 0, ZVVodInfoView::kWidth, ZVVodInfoView::kHeight));
        tile->setTag(kFirstTileTag + static_cast<int>(i));
        tile->setHidden(true);
        tile->addTarget(
            this,
            [weakSelf](ui::Control& sender) {
                if (auto self = weakSelf.lock()) self->onHitProgramView(static_cast<ZVVodInfoView&>(sender));
            },
            ui::TouchUpInside);
        contentView()->addSubview(tile);
        tiles_.push_back(tile);
        x += ZVVodInfoView::kWidth + spaceVodInfoBetInfo;
    }
}

long long ZVVodInfoCell::newMarkDays() {
    core::Json config = ZVSystemUtil::sharedSingleton().getConfigAllNoRequest();
    if (!config.contains(kNewDaysConfigKey))
        config = ZVPreferenceUtil::getGlobalDictKey(zvpref::kConfig).value_or(core::Json::object());
    return core::json::integerValue(core::json::find(config, kNewDaysConfigKey));
}

bool ZVVodInfoCell::isNewProgram(const std::optional<std::string>& updateTime, double now, long long days) {
    const auto updated = ZVTimeUtil::fullDateForTimeString(updateTime.value_or(""));
    if (!updated) return true;
    // With 7 days the limit lies 604800 seconds before now, and an update exactly at the limit is
    // no longer new.
    return *updated > now - static_cast<double>(days) * 86400.0;
}

void ZVVodInfoCell::refreshCellWithVodInfoList(const std::vector<ZVVodInfoPtr>& programs) {
    if (programs.empty() || programs.size() > kTilesPerRow) return;
    const long long days = newMarkDays();
    // Read once so that the whole row is judged against the same moment.
    const double now = core::nowWall();
    for (size_t i = 0; i < kTilesPerRow; ++i) {
        const auto& tile = tiles_[i];
        // A null entry in the list hides its tile just as a missing one does.
        const ZVVodInfoPtr program = i < programs.size() ? programs[i] : nullptr;
        tile->setHidden(!program);
        if (!program) continue;
        const std::string name = program->programName.value_or("");
        tile->labProgramName->setText(name);
        tile->labPlayer->setText(name);
        const std::string url = program->imageUrl.value_or("");
        if (isNewProgram(program->updateTime, now, days)) tile->setImageWithProgramImageUrlAndTheLatest(url);
        else tile->setImageWithProgramImageUrl(url);
        tile->curProgram = program;
    }
}

void ZVVodInfoCell::onHitProgramView(ZVVodInfoView& tile) {
    if (auto delegate = delegateVodInfoCell.lock()) delegate->onHitVodInfoInCell(tile.curProgram);
}
