#pragma once
// The sheet's list picker for the new-card form: ID type, bank or card type.
// A tapped row's text becomes the receiving button's title, a card type is
// announced (choose_chuzhi_card / choose_credit_card) and the sheet moves
// one page back to the form.
#include <memory>
#include <string>
#include <vector>

#include "payui/ZVPurchasePages.h"
#include "platform/ui/TableView.h"

class ZVPickerView : public ZVPickerPage, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr int kTagCheckMark = 1000;
    static constexpr double kMoveSeconds = 0.5;
    using ZVPickerPage::ZVPickerPage;
    void init() override;
    std::string className() const override { return "ZVPickerView"; }

    void setDataSource(const std::vector<std::string>& rows, const std::shared_ptr<ui::Button>& receivingView,
                       const std::string& title, const std::shared_ptr<ui::ScrollView>& sheetScrollView) override;
    void reloadTableView() override;

    int numberOfRows(ui::TableView&, int section) override;
    ui::TableViewCellPtr cellForRow(ui::TableView& table, ui::IndexPath ip) override;
    std::optional<double> heightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    void didSelectRow(ui::TableView& table, ui::IndexPath ip) override;
    void didDeselectRow(ui::TableView& table, ui::IndexPath ip) override;

    // Never read: kept as the page's public state.
    int64_t idx = 0;
    int selectedIndex() const { return selectedIndex_; }
    std::shared_ptr<ui::TableView> tableView;

private:
    std::vector<std::string> rows_;
    std::weak_ptr<ui::Button> view_;
    std::string title_;
    std::weak_ptr<ui::ScrollView> scrollView_;
    int selectedIndex_ = 0;
};
