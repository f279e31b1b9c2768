#pragma once
// A table whose content takes touches at once (no hold-back), while a drag
// that starts on a control inside still scrolls the table.
#include "platform/ui/TableView.h"

class ZVHitFirstUITableView : public ui::TableView {
public:
    using TableView::TableView;
    void init() override;
    std::string className() const override { return "ZVHitFirstUITableView"; }
    bool touchesShouldCancelInContentView(ui::View& view) override;
};
