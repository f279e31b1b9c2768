/*
 * Drives the edit mode in a window holding four tiles and one plain view, through real button taps
 * and a clock moved by hand. The checks cover tags, buttons, positions and the order of the
 * delegate calls. The tests share one singleton, so the fixture resets it after each of them.
 */
#include <gmock/gmock.h>

#include "foundation/ZVShakeAndDelateAnimaUtil.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ::testing::ElementsAre;

namespace {

// A type of its own, so that the dynamic_cast behind beginEditMode<Tile> can tell tiles from plain
// views.
class Tile : public View {
public:
    using View::View;
};

struct EditSpy : ZVShakeAndDelateAnimaDelegate {
    // Keeps the calls as strings in order, so one comparison checks both what was called and when.
    ui::testing::CallLog log;
    void onHitDelateButtonInAtomView(const std::shared_ptr<View>& v) override { log("delete " + v->identifier()); }
    void atomViewShakingStart() override { log("start"); }
    void atomViewShakingStop() override { log("stop"); }
};

class EditModeTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        container = create<View>(Rect(0, 0, 320, 300));
        window->addSubview(container);
        for (int i = 0; i < 4; ++i) {
            // The tiles start at x 10, 85, 160 and 235, each 70 wide with a gap of 5.
            auto t = create<Tile>(Rect(10 + 75 * i, 10, 70, 70));
            t->setIdentifier("t" + std::to_string(i));
            container->addSubview(t);
            tiles.push_back(t);
            // Not a tile: left alone.
            if (i == 1) container->addSubview(create<View>(Rect(0, 200, 10, 10)));
        }
        // The delegate is stored weakly; the spy member of the fixture is what keeps it alive.
        util->setDelegateShakeAndDelateAnima(spy);
    }
    void TearDown() override {
        // Without this, a test that ends while still editing would make the next one's
        // beginEditMode do nothing.
        ZVShakeAndDelateAnimaUtil::resetSharedSingleton();
        UiTest::TearDown();
    }
    std::shared_ptr<ZVShakeAndDelateAnimaUtil> util = ZVShakeAndDelateAnimaUtil::sharedSingleton();
    std::shared_ptr<EditSpy> spy = std::make_shared<EditSpy>();
    std::shared_ptr<View> container;
    std::vector<std::shared_ptr<Tile>> tiles;
};

TEST_F(EditModeTest, BeginTagsNumbersWobblesAndAddsDeleteButtons) {
    util->beginEditMode<Tile>(container);
    EXPECT_EQ(container->tag(), 999);
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i]->tag(), int(i) + 1);
        EXPECT_TRUE(tiles[i]->animationForKey(ZVShakeAndDelateAnimaUtil::kWobbleKey));
        auto del = util->deleteButtonOf(tiles[i]);
        ASSERT_TRUE(del);
        EXPECT_EQ(del->superview(), tiles[i]);
    }
    // Index 2 is the plain view added after the second tile, so the numbering had to step over it.
    EXPECT_EQ(container->subviews()[2]->tag(), 0) << "other views keep their tag";
    EXPECT_THAT(spy->log.calls, ElementsAre("start"));

    util->beginEditMode<Tile>(container);
    EXPECT_THAT(spy->log.calls, ElementsAre("start")) << "ignored while editing";
}

TEST_F(EditModeTest, DeleteRemovesTheTileAndSlidesTheRestOntoTheRememberedCentres) {
    // Taken before editing begins, independently of the centres the utility records itself.
    std::vector<Point> centres;
    for (auto& t : tiles) centres.push_back(t->center());
    util->beginEditMode<Tile>(container);
    ASSERT_TRUE(driver.tap(util->deleteButtonOf(tiles[1])));
    EXPECT_EQ(tiles[1]->superview(), nullptr);
    EXPECT_THAT(spy->log.calls, ElementsAre("start", "delete t1"));
    // The slide lasts 0.3 seconds, so the clock has to pass it before the positions are compared.
    driver.advance(ZVShakeAndDelateAnimaUtil::kSlideDuration);
    EXPECT_EQ(tiles[0]->center(), centres[0]);
    EXPECT_EQ(tiles[2]->center(), centres[1]);
    EXPECT_EQ(tiles[3]->center(), centres[2]);

    // The second deletion reuses the same recorded centres: two tiles are left for the first two
    // places, and the last two stay empty.
    ASSERT_TRUE(driver.tap(util->deleteButtonOf(tiles[0])));
    driver.advance(ZVShakeAndDelateAnimaUtil::kSlideDuration);
    EXPECT_EQ(tiles[2]->center(), centres[0]);
    EXPECT_EQ(tiles[3]->center(), centres[1]);
}

TEST_F(EditModeTest, StopResetsTransformsRemovesButtonsAndTellsOnlyAListener) {
    util->beginEditMode<Tile>(container);
    // Set by hand so that the identity check below fails if stopping leaves transforms alone.
    tiles[0]->setTransform(AffineTransform::rotation(0.04));
    util->stopEditMode();
    EXPECT_DOUBLE_EQ(Animator::history().back().duration, 0.1);
    for (auto& t : tiles) {
        EXPECT_TRUE(t->transform().isIdentity());
        EXPECT_EQ(t->animationForKey(ZVShakeAndDelateAnimaUtil::kWobbleKey), nullptr);
        EXPECT_TRUE(t->subviews().empty());
    }
    EXPECT_THAT(spy->log.calls, ElementsAre("start", "stop"));

    // Starting again after a stop works, and with the delegate cleared the second stop adds
    // nothing to the log.
    util->beginEditMode<Tile>(container);
    util->setDelegateShakeAndDelateAnima(nullptr);
    util->stopEditMode();
    EXPECT_THAT(spy->log.calls, ElementsAre("start", "stop", "start"));
    EXPECT_FALSE(util->isEditing());
}

}  // namespace
