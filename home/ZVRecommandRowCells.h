/*
 * Declares four parallel row types over one layout base, each paired with a small delegate
 * interface. A row receives its list in the constructor, and init turns it into tiles through the
 * base's layOutRow. Taps come back through the public onHit methods and leave through a weakly
 * held delegate, which may be set before or after init because it is looked up at the moment of
 * the tap.
 */
#pragma once
// The home tab's section rows: each shows one list as a horizontally
// scrolling strip of tiles and hands a tapped tile to its delegate. The
// strip is laid out once, when the row is made; the list setters only store.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/ZVChannelInfoView.h"
#include "home/ZVRecommendModels.h"
#include "live/ZVLiveInfo.h"
#include "pay/ZVBusinessInfoItem.h"
#include "pay/ZVBusinessInfoView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodService.h"
#include "vod/ZVVodServicesInfoView.h"

// The tile passed on carries its channel and a tag of 500 plus the list position. The reference
// gives no ownership; the row's scroll view holds the tile.
class ZVRecommandChannelViewCellDelegate {
public:
    virtual ~ZVRecommandChannelViewCellDelegate() = default;
    virtual void onHitRecommandChannel(ZVChannelInfoView& tile) = 0;
};
// The service is read from the tile, which has no position tag in this row.
class ZVRecommandBusinessViewCellDelegate {
public:
    virtual ~ZVRecommandBusinessViewCellDelegate() = default;
    virtual void onHitRecommandService(ZVBusinessInfoView& tile) = 0;
};
// Here the tag is 1500 plus the position of the site in the list.
class ZVRecommandVodServiceViewCellDelegate {
public:
    virtual ~ZVRecommandVodServiceViewCellDelegate() = default;
    virtual void onHitRecommandVodService(ZVVodServicesInfoView& tile) = 0;
};
// Unlike the other three interfaces this one hands over an id instead of a tile. The text lives in
// the tapped tile, so a delegate that needs it later must copy it.
class ZVRecommandCellDelegate {
public:
    virtual ~ZVRecommandCellDelegate() = default;
    virtual void onHitRecommandColumnProgram(const std::string& programId) = 0;
};

// What the four rows share: the spacing, the scroll view and the layout.
class ZVRecommandRowCell : public ui::TableViewCell {
public:
    // Added to the tile height to give the row height: a tile 90 high makes a row of 96.
    static constexpr double spaceImageBetCellBotton = 6;
    static constexpr double spaceImageBetCellLeft = 11;
    // Also added after the last tile, so a strip wider than the row ends with the same margin it
    // starts with.
    static constexpr double spaceImageBetImage = 11;
    // Fixed width of the row and the threshold for its content width; it does not follow the
    // actual screen.
    static constexpr double kDesignWidth = 320;

    ZVRecommandRowCell() : ui::TableViewCell(Style::Default) {}
    // Null until init has laid out the row.
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }

protected:
    // Lays out the strip: `makeTile(i)` builds the tile of entry i or
    // nullptr for an entry the row does not show (no gap is left).
    void layOutRow(double tileHeight, size_t count, const std::function<std::shared_ptr<ui::Control>(size_t)>& makeTile);

private:
    // A second layOutRow would replace this pointer but leave the earlier scroll view in the cell,
    // so the layout is meant to run once per row.
    std::shared_ptr<ui::ScrollView> scrollView_;
};

class ZVRecommandChannelViewCell : public ZVRecommandRowCell {
public:
    // The list must be complete at this point, since init builds the tiles from it. Null entries
    // are allowed and get no tile.
    explicit ZVRecommandChannelViewCell(std::vector<ZVLiveInfoPtr> channels) : arrChannels_(std::move(channels)) {}
    std::string className() const override { return "ZVRecommandChannelViewCell"; }
    void init() override;
    const std::vector<ZVLiveInfoPtr>& arrChannels() const { return arrChannels_; }
    // The tiles on screen, their records and their tags still belong to the list present at init.
    // Showing another list takes a new row.
    void setArrChannels(std::vector<ZVLiveInfoPtr> list) { arrChannels_ = std::move(list); }
    void setDelegateChannel(std::weak_ptr<ZVRecommandChannelViewCellDelegate> d) { delegate_ = std::move(d); }
    void onHitChannelView(ZVChannelInfoView& tile);

private:
    std::vector<ZVLiveInfoPtr> arrChannels_;
    // Weak, so a page that owns the row can be its delegate without the two keeping each other
    // alive.
    std::weak_ptr<ZVRecommandChannelViewCellDelegate> delegate_;
};

class ZVRecommandBusinessViewCell : public ZVRecommandRowCell {
public:
    explicit ZVRecommandBusinessViewCell(std::vector<ZVBusinessInfoItemPtr> services)
        : arrServices_(std::move(services)) {}
    std::string className() const override { return "ZVRecommandBusinessViewCell"; }
    void init() override;
    const std::vector<ZVBusinessInfoItemPtr>& arrServices() const { return arrServices_; }
    // Changes what arrServices returns and nothing on screen.
    void setArrServices(std::vector<ZVBusinessInfoItemPtr> list) { arrServices_ = std::move(list); }
    void setDelegateService(std::weak_ptr<ZVRecommandBusinessViewCellDelegate> d) { delegate_ = std::move(d); }
    // Public, so a tap can also be triggered directly with a tile, without going through the touch
    // event.
    void onHitServiceView(ZVBusinessInfoView& tile);

private:
    std::vector<ZVBusinessInfoItemPtr> arrServices_;
    std::weak_ptr<ZVRecommandBusinessViewCellDelegate> delegate_;
};

// Differs from the business row in its record and tile types and in tagging its tiles.
class ZVRecommandVodServiceViewCell : public ZVRecommandRowCell {
public:
    explicit ZVRecommandVodServiceViewCell(std::vector<ZVVodServicePtr> sites) : arrServices_(std::move(sites)) {}
    std::string className() const override { return "ZVRecommandVodServiceViewCell"; }
    void init() override;
    const std::vector<ZVVodServicePtr>& arrServices() const { return arrServices_; }
    void setArrServices(std::vector<ZVVodServicePtr> list) { arrServices_ = std::move(list); }
    void setDelegateVodService(std::weak_ptr<ZVRecommandVodServiceViewCellDelegate> d) { delegate_ = std::move(d); }
    void onHitServiceView(ZVVodServicesInfoView& tile);

private:
    std::vector<ZVVodServicePtr> arrServices_;
    std::weak_ptr<ZVRecommandVodServiceViewCellDelegate> delegate_;
};

class ZVRecommandColumnCell : public ZVRecommandRowCell {
public:
    explicit ZVRecommandColumnCell(std::vector<ZVRecommendVodItemPtr> programs) : arrPrograms_(std::move(programs)) {}
    std::string className() const override { return "ZVRecommandColumnCell"; }
    void init() override;
    const std::vector<ZVRecommendVodItemPtr>& arrPrograms() const { return arrPrograms_; }
    void setArrPrograms(std::vector<ZVRecommendVodItemPtr> list) { arrPrograms_ = std::move(list); }
    void setDelegateRecommand(std::weak_ptr<ZVRecommandCellDelegate> d) { delegate_ = std::move(d); }
    void onHitProgramView(ZVVodInfoView& tile);

private:
    // The programme id is copied into the tile at init, so replacing this list does not alter what
    // a tap reports.
    std::vector<ZVRecommendVodItemPtr> arrPrograms_;
    std::weak_ptr<ZVRecommandCellDelegate> delegate_;
};
