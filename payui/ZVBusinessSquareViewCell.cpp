/*
 * Builds one table row from a list of services: squares side by side, two upright rules between
 * the columns and one rule along the bottom. Each refresh removes the rules and squares of the one
 * before and creates new ones, so a cell can be filled repeatedly. A tap runs from the square's
 * target to the cell and on to the weakly held delegate, with the square's record as its argument.
 * The row keeps no list of its squares; squares() finds them among the subviews.
 */
#include "payui/ZVBusinessSquareViewCell.h"

#include "platform/core/Localization.h"
#include "platform/ui/ImageView.h"
#include "shell/UIImage+ZVThemeManager.h"

std::shared_ptr<ZVBusinessSquareViewCell> ZVBusinessSquareViewCell::initWithCellHeight(double height) {
    auto cell = ui::create<ZVBusinessSquareViewCell>();
    cell->cellHeight = height;
    cell->setFrame({0, 0, cell->frame().size.width, height});
    cell->setBackgroundColor(ui::Color::clear());
    return cell;
}

void ZVBusinessSquareViewCell::refreshCellWithBusinessList(const std::vector<ZVBusinessInfoItemPtr>& list) {
    // With the default height of 107 a square is 105 wide. The squares start at 0, 106 and 212,
    // and the upright rules fill the gaps at 105 and 211.
    const double w = viewCategoryHeight - 2;
    // A copy: removing a view changes the list being walked.
    const auto children = subviews();
    for (const auto& sub : children) {
        // The rules are plain image views, hence the two casts. Any other image view placed
        // directly in the cell would be removed here too.
        if (std::dynamic_pointer_cast<ui::ImageView>(sub) || std::dynamic_pointer_cast<ZVBusinessSquareView>(sub))
            sub->removeFromSuperview();
    }
    auto rule = [this](ui::Rect r, const char* image) {
        auto line = ui::create<ui::ImageView>(r);
        line->setImage(UIImage_ZVThemeManager::ZVimageNamed(image));
        addSubview(line);
    };
    rule({0, cellHeight - 1, frame().size.width, 1}, "common_split_line_deep_horizontal.png");
    rule({w, 0, 1, viewCategoryHeight}, "common_split_line_deep_vertical.png");
    rule({2 * w + 1, 0, 1, viewCategoryHeight}, "common_split_line_deep_vertical.png");
    // The rules are already in place at this point, so an empty or overlong list still gives a
    // ruled row, only without squares.
    if (list.empty() || list.size() > static_cast<size_t>(perCategoryOneCell)) return;

    // The cell owns the squares and the squares own these handlers; a strong pointer captured here
    // would close the circle and keep the cell alive.
    std::weak_ptr<ZVBusinessSquareViewCell> weak = std::static_pointer_cast<ZVBusinessSquareViewCell>(shared());
    double x = 0;
    for (const auto& item : list) {
        auto square = ui::create<ZVBusinessSquareView>(ui::Rect(x, 0, w, viewCategoryHeight));
        // The count badge is never shown, on the add square neither.
        square->labNumNewShow->setHidden(true);
        // A null entry is treated like the add square. Its curBusinessItem stays unset, which is
        // why the delegate receives null for it.
        if (!item || item->isAddSquare()) {
            square->imgvBusiness->setImage(UIImage_ZVThemeManager::ZVimageNamed("convenience_add.png"));
            square->labBusinessName->setText(core::localized("添加业务"));
            square->addTarget(
                this,
                [weak](ui::Control& c) {
                    if (auto cell = weak.lock())
                        cell->onhitAddBusinessSquareView(static_cast<ZVBusinessSquareView&>(c));
                },
                ui::TouchUpInside);
        } else {
            square->labBusinessName->setText(item->serviceName.value_or(""));
            square->labNumNewShow->setText("512");
            square->setImageWithBusinessItemImageUrl(item->serviceImageUrl.value_or(""));
            square->curBusinessItem = item;
            square->addTarget(
                this,
                [weak](ui::Control& c) {
                    if (auto cell = weak.lock()) cell->onHitBusinessView(static_cast<ZVBusinessSquareView&>(c));
                },
                ui::TouchUpInside);
            // Only a service moves x on, so the add square must be the last entry; whatever
            // followed it would be laid over it.
            x += w + 1;
        }
        addSubview(square);
    }
}

void ZVBusinessSquareViewCell::onHitBusinessView(ZVBusinessSquareView& square) {
    // The delegate is locked anew for each tap, so a tap after its end does nothing.
    if (auto d = delegate.lock()) d->onHitBusinessSquareInBusinessCell(square.curBusinessItem);
}

void ZVBusinessSquareViewCell::onhitAddBusinessSquareView(ZVBusinessSquareView& square) {
    if (auto d = delegate.lock()) d->onHitAddBusinessSquareInBusinessCell(square.curBusinessItem);
}

std::vector<std::shared_ptr<ZVBusinessSquareView>> ZVBusinessSquareViewCell::squares() const {
    std::vector<std::shared_ptr<ZVBusinessSquareView>> out;
    for (auto& sub : subviews())
        if (auto s = std::dynamic_pointer_cast<ZVBusinessSquareView>(sub)) out.push_back(s);
    return out;
}
