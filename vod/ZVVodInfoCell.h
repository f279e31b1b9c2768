#pragma once
// The programme row of the column lists and the search results: up to three
// poster tiles (tags 100-102) at x 11, 114 and 217, each deciding whether its
// programme carries the "new" mark. A tap reports the tile's programme.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "vod/ZVVodInfo.h"
#include "vod/ZVVodInfoView.h"

class vodInfoCellDelegate {
public:
    virtual ~vodInfoCellDelegate() = default;
    virtual void onHitVodInfoInCell(const ZVVodInfoPtr& /*info*/) {}
};

class ZVVodInfoCell : public ui::TableViewCell {
public:
    static constexpr int kFirstTileTag = 100;
    static constexpr size_t kTilesPerRow = 3;
    // The configuration item holding how many days a programme counts as new.
    static constexpr const char* kNewDaysConfigKey = "205";

    double spaceVodInfoBetCellBotton = 11;
    double spaceVodInfoBetCellLeft = 11;
    double spaceVodInfoBetInfo = 11;
    std::weak_ptr<vodInfoCellDelegate> delegateVodInfoCell;

    explicit ZVVodInfoCell(std::string reuseIdentifier = {})
        : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)) {}
    std::string className() const override { return "ZVVodInfoCell"; }
    void init() override;

    // One to three programmes; an empty or longer list changes nothing.
    void refreshCellWithVodInfoList(const std::vector<ZVVodInfoPtr>& programs);
    void onHitProgramView(ZVVodInfoView& tile);
    std::shared_ptr<ZVVodInfoView> tile(size_t i) const { return i < tiles_.size() ? tiles_[i] : nullptr; }

    // The days of "205" from the configuration the client already holds (the
    // memory cache, else the stored one): text or number, 0 when missing,
    // null or unreadable. Never a request: rows are filled on the main thread.
    static long long newMarkDays();
    // New when updated after now - days; an update time that cannot be read
    // counts as new.
    static bool isNewProgram(const std::optional<std::string>& updateTime, double now, long long days);

private:
    std::vector<std::shared_ptr<ZVVodInfoView>> tiles_;
};
