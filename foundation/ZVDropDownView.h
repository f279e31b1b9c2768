#pragma once
// A drop-down list: a button that opens a list of rows below it; a chosen
// row's text becomes the button's title and the list closes. The delegate
// hears a choice only when it differs from the one before (row 0 at the start).
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class ZVDropDownViewDelegate {
public:
    virtual ~ZVDropDownViewDelegate() = default;
    virtual void onHitCellIndex(int index) { (void)index; }
};

class ZVDropDownView : public ui::View {
public:
    static constexpr double kRowHeight = 30;
    static constexpr int kMaxVisibleRows = 5;

    using View::View;
    ~ZVDropDownView() override;
    void init() override;
    std::string className() const override { return "ZVDropDownView"; }

    void setTableArray(const std::vector<std::string>& rows);
    const std::vector<std::string>& tableArray() const { return rows_; }
    void setDelegate(const std::shared_ptr<ZVDropDownViewDelegate>& d) { delegate_ = d; }

    void open();
    void close();
    bool isOpen() const { return open_; }
    int chosenIndex() const { return chosen_; }
    // Picks a row as a tap on it does.
    void chooseRow(int index);

    std::shared_ptr<ui::Button> button;
    std::shared_ptr<ui::TableView> tableView;

private:
    class Source;
    std::shared_ptr<Source> source_;
    std::weak_ptr<ZVDropDownViewDelegate> delegate_;
    std::vector<std::string> rows_;
    double closedHeight_ = 0;
    int chosen_ = 0;
    bool open_ = false;
};
