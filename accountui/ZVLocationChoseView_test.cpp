/*
 * Drives the table form of the chooser against a scripted portal answer. Each test opens a dialog
 * through open, which loads the regions, lays out the table and attaches a recording listener. The
 * checks then compare the visible mark, the stored preferences and the order of delegate calls.
 * The grid form is not exercised here.
 */
#include "accountui/ZVLocationChoseView.h"

#include <gtest/gtest.h>

#include "accountui/testing/AccountUiTestFixture.h"
#include "shell/ZVPreferenceUtil.h"

namespace {

using zvtest::Answer;

// Records the callbacks in order, so a test can also prove that none has arrived yet.
class ChooserListener : public ZVLocationChoseViewDelegate {
public:
    void onHitConfirmInLocationChoseView() override { calls.push_back("confirm"); }
    void onHitCancelInLocationChoseView() override { calls.push_back("cancel"); }
    std::vector<std::string> calls;
};

class RegionChooserTest : public zvaccountuitest::AccountUiTest {
protected:
    // The two flags pick the case: withRegions false gives an empty portal list, and cancelEnabled
    // decides whether confirm leads to the restart notice or straight to the listener.
    std::shared_ptr<ZVLocationChoseView> open(bool withRegions = true, bool cancelEnabled = true) {
        core::Json list = core::Json::array();
        if (withRegions)
            list = core::Json::array({{{"name", "城区"}, {"code", "0100"}},
                                      {{"name", "新区"}, {"code", "0200"}},
                                      {{"name", "郊县"}, {"code", "0300"}}});
        // Order matters: the answer must be in place before the list is requested, and the list
        // loaded before the dialog is created, because init copies it.
        portal().answer("getLocationList", Answer::ok({{"locations", list}}));
        ZVSystemUtil::sharedSingleton().getLocationList();
        // The fixture keeps the listener alive; the dialog holds only a weak pointer to it.
        listener = std::make_shared<ChooserListener>();
        auto d = ui::create<ZVLocationChoseView>(ui::Rect(0, 0, 305, 100));
        d->delegateLocationChoseView = listener;
        d->imgvConfirmCancel->btCancel->setEnabled(cancelEnabled);
        d->setCenter(ui::Point(160, 284));
        window->addSubview(d);
        // Layout makes the table build its cells, and building the stored region's cell is what
        // marks and selects it.
        d->tvLocationList->layoutIfNeeded();
        return d;
    }
    static bool checked(ZVLocationChoseView& d, int row) {
        auto cell = d.tvLocationList->cellForRow(ui::IndexPath{0, row});
        // A row without a cell counts as unchecked, so a false result alone does not prove that
        // the row exists.
        return cell && !cell->contentView()->viewWithTag(ZVLocationChoseView::kCheckTag)->isHidden();
    }
    std::shared_ptr<ChooserListener> listener;
};

TEST_F(RegionChooserTest, TheStoredRegionIsMarkedAndSavedAgainOnConfirm) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationName, "新区");
    // The stored code deliberately fits no region: the match goes by name, and confirming replaces
    // "old" with "0200".
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationCode, "old");
    auto d = open();
    // The frame was requested with height 100; init raised it to kHeight.
    EXPECT_EQ(d->frame().size.height, 368);
    EXPECT_FALSE(checked(*d, 0));
    EXPECT_TRUE(checked(*d, 1));
    EXPECT_EQ(d->selectedIndex, 1);
    driver.advance(1);
    EXPECT_TRUE(driver.writePng(pngPath("region_chooser.png")));
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode), "0200");
    // With the cancel button enabled: the restart notice; leaving it closes the chooser.
    ASSERT_TRUE(d->restartNotice);
    EXPECT_EQ(d->restartNotice->title(), "提示");
    // While the notice is open the region is saved but the listener has heard nothing.
    EXPECT_TRUE(listener->calls.empty());
    d->clickedButtonAtIndex(*d->restartNotice, 0);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"cancel"});
}

TEST_F(RegionChooserTest, ChoosingAnotherRowMovesTheMark) {
    ZVPreferenceUtil::setGlobalKey(zvpref::kUserLocationName, "城区");
    auto d = open(true, false);
    // Row 0 was marked as the stored region, so this selection has to clear that mark as well as
    // set the one on row 2.
    d->tvLocationList->userSelectRow(ui::IndexPath{0, 2});
    EXPECT_FALSE(checked(*d, 0));
    EXPECT_TRUE(checked(*d, 2));
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationName), "郊县");
    EXPECT_EQ(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode), "0300");
    // With the cancel button disabled the presenter is told at once.
    EXPECT_FALSE(d->restartNotice);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"confirm"});
}

TEST_F(RegionChooserTest, AnEmptyListOnlyAsksToChoose) {
    auto d = open(false);
    EXPECT_EQ(d->tvLocationList->numberOfRows(0), 0);
    d->onHitConfirmButton(nullptr);
    EXPECT_EQ(hudText(), "请选择所在地区");
    EXPECT_TRUE(listener->calls.empty());
    EXPECT_FALSE(ZVPreferenceUtil::getGlobalKey(zvpref::kUserLocationCode));
    // A null region is refused by the static helper too, without a dialog being involved.
    EXPECT_FALSE(ZVLocationChoseView::saveLocationInfoSelect(nullptr));
}

}  // namespace
