#pragma once
// The rows of the VOD tab: up to three square tiles between split lines, one
// cell for columns and one for partner sites (which has no top line).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "vod/ZVVodColumn.h"
#include "vod/ZVVodService.h"
#include "vodui/ZVVodCategorySquareView.h"

class ZVVodCategorySquareCellDelegate {
public:
    virtual ~ZVVodCategorySquareCellDelegate() = default;
    virtual void onHitCategorySquareInCategoryCell(const ZVVodColumnPtr& /*column*/) {}
};

class ZVVodServiceCellDelegate {
public:
    virtual ~ZVVodServiceCellDelegate() = default;
    virtual void onHitServiceSquareInCell(const ZVVodServicePtr& /*service*/) {}
};

// What the two rows share: the lines and the three tile places.
class ZVVodSquareRowCell : public ui::TableViewCell {
public:
    static constexpr double kTileWidth = 105;
    static constexpr double kTileStep = 106;

    ZVVodSquareRowCell(double height, std::string reuseIdentifier)
        : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), cellHeight(height) {}
    void init() override;

    double cellHeight;
    long long perCategoryOneCell = 3;

protected:
    // Removes the earlier lines and tiles and draws the lines again.
    void resetRow(bool topLine);
    std::shared_ptr<ZVVodCategorySquareView> addTile(size_t index, const std::string& name,
                                                     const std::string& imageUrl);
};

class ZVVodCategorySquareCell : public ZVVodSquareRowCell {
public:
    // initWithCellHeight:
    explicit ZVVodCategorySquareCell(double height = 107, std::string reuseIdentifier = {})
        : ZVVodSquareRowCell(height, std::move(reuseIdentifier)) {}
    std::string className() const override { return "ZVVodCategorySquareCell"; }
    void refreshCellWithColumnfoList(const std::vector<ZVVodColumnPtr>& columns);
    void onHitColumnView(ZVVodCategorySquareView& tile);

    double viewCategoryHeight = 107;
    std::weak_ptr<ZVVodCategorySquareCellDelegate> delegateVodCategorySquareCell;
};

class ZVVodServiceViewCell : public ZVVodSquareRowCell {
public:
    explicit ZVVodServiceViewCell(double height = 107, std::string reuseIdentifier = {})
        : ZVVodSquareRowCell(height, std::move(reuseIdentifier)) {}
    std::string className() const override { return "ZVVodServiceViewCell"; }
    void refreshCellWithServiceList(const std::vector<ZVVodServicePtr>& services);
    void onHitColumnView(ZVVodCategorySquareView& tile);

    double viewServiceHeight = 107;
    std::weak_ptr<ZVVodServiceCellDelegate> delegateServiceCell;
};
