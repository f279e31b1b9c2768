// The list picker: the check mark, a choice written into its button, the
// card-type announcements and the move back to the form.
#include "payui/ZVPickerView.h"

#include "pay/ZVPayNotifications.h"
#include "payui/testing/PayPageTestFixture.h"
#include "payui/testing/PayRenderSupport.h"

namespace {

// Rebuilds the sheet's geometry: six pages 320 wide with the picker on the last one at x 1600, so
// that the move back can be read from the scroll offset.
class PickerTest : public paytest::PayPageTest {
protected:
    void SetUp() override {
        PayPageTest::SetUp();
        sheet = ui::create<ui::ScrollView>(ui::Rect(0, 0, 320, 548));
        sheet->setContentSize({6 * 320, 548});
        window->addSubview(sheet);
        picker = ui::create<ZVPickerView>(ui::Rect(5 * 320, 0, 320, 548));
        sheet->addSubview(picker);
        sheet->setContentOffset({5 * 320, 0});
        button = ui::Button::withType(ui::Button::Type::Custom);
        record(kChooseChuzhiCard);
        record(kChooseCreditCard);
    }
    // Opens the picker in the sheet's order of calls: data, heading, reload. The table settles
    // before a test reads its cells.
    void open(const std::vector<std::string>& rows, const std::string& title) {
        button->setTitle(title);
        picker->setDataSource(rows, button, title, sheet);
        picker->labelTitle->setText("请选择银行");
        picker->reloadTableView();
        driver.settle();
    }
    // Reads the marks from the cells and not from selectedIndex(), so it tests what is displayed.
    // A missing cell or mark counts as unmarked.
    std::vector<bool> marks() {
        std::vector<bool> out;
        for (int row = 0; row < picker->numberOfRows(*picker->tableView, 0); ++row) {
            auto cell = picker->tableView->cellForRow({0, row});
            auto mark = cell ? cell->viewWithTag(ZVPickerView::kTagCheckMark) : nullptr;
            out.push_back(mark && !mark->isHidden());
        }
        return out;
    }
    std::shared_ptr<ui::ScrollView> sheet;
    std::shared_ptr<ZVPickerView> picker;
    std::shared_ptr<ui::Button> button;
};

TEST_F(PickerTest, TheCurrentChoiceIsMarkedAndAnotherMovesTheMarkAndGoesBack) {
    open({"工商银行", "建设银行", "农业银行"}, "建设银行");
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(picker->selectedIndex(), 1);
    paytest::drawPicture(*picker, "pay-picker-banks.png");

    ASSERT_TRUE(driver.tap(picker->tableView->cellForRow({0, 2})));
    EXPECT_EQ(button->currentTitle(), "农业银行");
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true}));
    // The slide takes 0.5 seconds, so after 0.6 it has ended one page to the left, at 1280.
    core::RunLoop::main().runFor(0.6);
    EXPECT_EQ(sheet->contentOffset().x, 4 * 320);
    // A bank name must raise neither of the card-type notices.
    EXPECT_TRUE(posted.empty() || (posted[kChooseChuzhiCard].empty() && posted[kChooseCreditCard].empty()));

    // A title that is not among the rows marks nothing, and an empty list is accepted.
    open({"工商银行"}, "没有的银行");
    EXPECT_EQ(marks(), (std::vector<bool>{false}));
    open({}, "");
    EXPECT_EQ(picker->numberOfRows(*picker->tableView, 0), 0);
}

TEST_F(PickerTest, ACardTypeIsAnnouncedOnce) {
    open({"信用卡", "储蓄卡"}, "信用卡");
    // The tapped row is the one already marked; choosing it again is still announced.
    ASSERT_TRUE(driver.tap(picker->tableView->cellForRow({0, 0})));
    EXPECT_EQ(posted[kChooseCreditCard].size(), 1u);
    EXPECT_EQ(posted[kChooseChuzhiCard].size(), 0u);
    core::RunLoop::main().runFor(0.6);
    // The first tap slid the sheet to the form, so the picker is brought back into view before the
    // second tap.
    sheet->setContentOffset({5 * 320, 0});
    ASSERT_TRUE(driver.tap(picker->tableView->cellForRow({0, 1})));
    EXPECT_EQ(posted[kChooseChuzhiCard].size(), 1u);
    EXPECT_EQ(posted[kChooseCreditCard].size(), 1u);
    EXPECT_EQ(button->currentTitle(), "储蓄卡");
}

}  // namespace
