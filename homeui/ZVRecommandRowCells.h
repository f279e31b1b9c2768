#pragma once
// The home tab's section rows: each shows one list as a horizontally
// scrolling strip of tiles and hands a tapped tile to its delegate. The
// strip is laid out once, when the row is made, from the list it was made
// with; the list setters only store. A strip holds up to twenty tiles while
// the screen shows three, so a tile is built when it first scrolls into view.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "home/ZVRecommendModels.h"
#include "homeui/ZVChannelInfoView.h"
#include "live/ZVLiveInfo.h"
#include "model/ZVBusinessInfoItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "vod/ZVBusinessInfoView.h"
#include "vod/ZVVodInfoView.h"
#include "vod/ZVVodService.h"
#include "vod/ZVVodServicesInfoView.h"

class ZVRecommandChannelViewCellDelegate {
public:
    virtual ~ZVRecommandChannelViewCellDelegate() = default;
    virtual void onHitRecommandChannel(ZVChannelInfoView& tile) = 0;
};
class ZVRecommandBusinessViewCellDelegate {
public:
    virtual ~ZVRecommandBusinessViewCellDelegate() = default;
    virtual void onHitRecommandService(ZVBusinessInfoView& tile) = 0;
};
class ZVRecommandVodServiceViewCellDelegate {
public:
    virtual ~ZVRecommandVodServiceViewCellDelegate() = default;
    virtual void onHitRecommandVodService(ZVVodServicesInfoView& tile) = 0;
};
class ZVRecommandCellDelegate {
public:
    virtual ~ZVRecommandCellDelegate() = default;
    virtual void onHitRecommandColumnProgram(const std::string& programId) = 0;
};

// What the four rows share: the spacing, the scroll view and the layout.
class ZVRecommandRowCell : public ui::TableViewCell {
public:
    static constexpr double spaceImageBetCellBotton = 6;
    static constexpr double spaceImageBetCellLeft = 11;
    static constexpr double spaceImageBetImage = 11;
    static constexpr double kDesignWidth = 320;

    ZVRecommandRowCell() : ui::TableViewCell(Style::Default) {}
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }

protected:
    using TileFactory = std::function<std::shared_ptr<ui::Control>(size_t)>;
    // Lays out the strip of `count` entries: those `shows(i)` accepts stand
    // side by side (an entry not shown leaves no gap), and `makeTile(i)`
    // builds the tile of entry i when it comes into view. Every tile of a row
    // has the size of its first; `emptyRowTileHeight` sizes a row showing none.
    void layOutRow(size_t count, const std::function<bool(size_t)>& shows, TileFactory makeTile,
                   const std::function<double()>& emptyRowTileHeight);

    // layOutRow over the entries of `list` that are not null; `build(row,
    // list, entry)` makes an entry's tile while the row lives. The list is
    // kept as it was, so later tiles come from the same list as the first.
    template <class Row, class Record, class Build>
    void layOutEntries(const std::vector<std::shared_ptr<Record>>& list,
                       const std::function<double()>& emptyRowTileHeight, Build build) {
        std::weak_ptr<Row> weak = std::static_pointer_cast<Row>(shared_from_this());
        layOutRow(
            list.size(), [&list](size_t i) { return list[i] != nullptr; },
            [weak, list, build](size_t i) -> std::shared_ptr<ui::Control> {
                auto row = weak.lock();
                return row ? build(row, list, list[i]) : nullptr;
            },
            emptyRowTileHeight);
    }

private:
    void buildTilesInView();

    std::shared_ptr<ui::ScrollView> scrollView_;
    TileFactory makeTile_;
    // The entry each place of the strip shows, and its tile once built.
    std::vector<size_t> entries_;
    std::vector<std::shared_ptr<ui::Control>> tiles_;
    ui::Size tileSize_;
};

class ZVRecommandChannelViewCell : public ZVRecommandRowCell {
public:
    explicit ZVRecommandChannelViewCell(std::vector<ZVLiveInfoPtr> channels) : arrChannels_(std::move(channels)) {}
    std::string className() const override { return "ZVRecommandChannelViewCell"; }
    void init() override;
    const std::vector<ZVLiveInfoPtr>& arrChannels() const { return arrChannels_; }
    void setArrChannels(std::vector<ZVLiveInfoPtr> list) { arrChannels_ = std::move(list); }
    void setDelegateChannel(std::weak_ptr<ZVRecommandChannelViewCellDelegate> d) { delegate_ = std::move(d); }
    void onHitChannelView(ZVChannelInfoView& tile);

private:
    std::vector<ZVLiveInfoPtr> arrChannels_;
    std::weak_ptr<ZVRecommandChannelViewCellDelegate> delegate_;
};

class ZVRecommandBusinessViewCell : public ZVRecommandRowCell {
public:
    explicit ZVRecommandBusinessViewCell(std::vector<ZVBusinessInfoItemPtr> services)
        : arrServices_(std::move(services)) {}
    std::string className() const override { return "ZVRecommandBusinessViewCell"; }
    void init() override;
    const std::vector<ZVBusinessInfoItemPtr>& arrServices() const { return arrServices_; }
    void setArrServices(std::vector<ZVBusinessInfoItemPtr> list) { arrServices_ = std::move(list); }
    void setDelegateService(std::weak_ptr<ZVRecommandBusinessViewCellDelegate> d) { delegate_ = std::move(d); }
    void onHitServiceView(ZVBusinessInfoView& tile);

private:
    std::vector<ZVBusinessInfoItemPtr> arrServices_;
    std::weak_ptr<ZVRecommandBusinessViewCellDelegate> delegate_;
};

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
    std::vector<ZVRecommendVodItemPtr> arrPrograms_;
    std::weak_ptr<ZVRecommandCellDelegate> delegate_;
};
