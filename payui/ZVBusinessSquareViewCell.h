#pragma once
// A row of the business hall: up to three squares side by side between thin
// rules, the square that adds services last.
#include <memory>
#include <vector>

#include "model/ZVBusinessInfoItem.h"
#include "payui/ZVBusinessSquareView.h"
#include "platform/ui/TableView.h"

class ZVBusinessSquareCellDelegate {
public:
    virtual ~ZVBusinessSquareCellDelegate() = default;
    virtual void onHitBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& /*item*/) {}
    // The add square carries no record: `item` is null.
    virtual void onHitAddBusinessSquareInBusinessCell(const ZVBusinessInfoItemPtr& /*item*/) {}
};

class ZVBusinessSquareViewCell : public ui::TableViewCell {
public:
    static constexpr double kViewCategoryHeight = 107;
    static constexpr long long kPerCategoryOneCell = 3;

    static std::shared_ptr<ZVBusinessSquareViewCell> initWithCellHeight(double cellHeight);

    ZVBusinessSquareViewCell() : ui::TableViewCell(Style::Default) {}
    std::string className() const override { return "ZVBusinessSquareViewCell"; }

    // Rebuilds the rules and, for one to three records, the squares.
    void refreshCellWithBusinessList(const std::vector<ZVBusinessInfoItemPtr>& list);
    void onHitBusinessView(ZVBusinessSquareView& square);
    void onhitAddBusinessSquareView(ZVBusinessSquareView& square);

    // The squares of the row, left to right.
    std::vector<std::shared_ptr<ZVBusinessSquareView>> squares() const;

    double cellHeight = 0;
    double viewCategoryHeight = kViewCategoryHeight;
    long long perCategoryOneCell = kPerCategoryOneCell;
    std::weak_ptr<ZVBusinessSquareCellDelegate> delegate;
};
