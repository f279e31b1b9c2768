/*
 * Checks the test driver itself: how it finds and taps views, how it prints a view tree, and
 * whether it can write pictures. Views are looked up by text, tag or child path, with hidden or
 * covered views as the edge cases. The last test builds a navigation screen with a table, then an
 * alert, then a panel of controls, and writes each as a PNG. It asserts that the writes succeed
 * and checks one layout result on the way.
 */
#include <gmock/gmock.h>

#include "platform/core/FileLocations.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/testing/TestSupport.h"

using namespace ui;
using ui::testing::UiTest;

TEST_F(UiTest, DriverFindsVisibleViewsFrontmostFirst) {
    auto a = create<Button>(Rect(10, 10, 100, 40));
    // Same frame as the first button; being added to the window later, it lies in front and covers
    // it completely.
    auto b = create<Button>(Rect(10, 10, 100, 40));
    a->setTitle("同名");
    b->setTitle("同名");
    a->setTag(1);
    b->setTag(2);
    window->addSubview(a);
    window->addSubview(b);
    EXPECT_EQ(driver.findText("同名"), b);
    EXPECT_EQ(driver.find(1), a);
    EXPECT_EQ(driver.findPath("1"), b);
    // Each number is a zero-based child index, so "0/2" means the window's first child and then
    // that button's third.
    EXPECT_EQ(driver.findPath("0/2"), a->titleLabel());
    EXPECT_EQ(driver.findPath("5"), nullptr);
    EXPECT_EQ(driver.findPath("x"), nullptr);
    // Finding and tapping differ: find(1) returned this button above, but a tap on it would not
    // reach it.
    EXPECT_FALSE(driver.tapTag(1)) << "covered by the other button";
    EXPECT_TRUE(driver.tapTag(2));
    // Hiding the front button takes it out of the searches and also uncovers the other, so
    // tapTag(1) now succeeds.
    b->setHidden(true);
    EXPECT_EQ(driver.findText("同名"), a);
    EXPECT_EQ(driver.find(2), nullptr);
    EXPECT_TRUE(driver.tapTag(1));
    EXPECT_FALSE(driver.tapText("没有"));
}

TEST_F(UiTest, DumpShowsTheTreeIndented) {
    auto panel = create<View>(Rect(0, 64, 320, 100));
    panel->setTag(5);
    auto label = create<Label>(Rect(10, 10, 100, 20));
    label->setText("节目单");
    panel->addSubview(label);
    window->addSubview(panel);
    std::string d = TestDriver::dump(*panel);
    // The root has no indent and its child has two spaces. The tag shows on the panel, where it
    // was set, and is absent from the label's line.
    EXPECT_EQ(d, "View frame=(0,64,320,100) tag=5\n  Label frame=(10,10,100,20) text=\"节目单\"\n");
}

TEST_F(UiTest, DriverWritesAPictureOfASampleScreen) {
    // Not a check of pixels (other tests do that): a picture for people, in the build folder.
    struct Rows : TableViewDataSource {
        int numberOfRows(TableView&, int) override { return 20; }
        TableViewCellPtr cellForRow(TableView& t, IndexPath ip) override {
            auto c = t.dequeueReusableCell("c");
            if (!c) c = create<TableViewCell>(TableViewCell::Style::Value1, "c");
            c->textLabel()->setText("CCTV-" + std::to_string(ip.row + 1) + " 综合频道");
            c->detailTextLabel()->setText("19:00 新闻联播");
            return c;
        }
    };
    auto vc = create<ViewController>();
    vc->setTitle("直播");
    auto table = create<TableView>(vc->view()->bounds());
    // The table refers to its source weakly, so this local is what keeps the rows available until
    // the test ends.
    auto rows = std::make_shared<Rows>();
    table->setDataSource(rows);
    vc->view()->addSubview(table);
    auto nav = create<NavigationController>(vc);
    nav->navigationBar()->setTranslucent(false);
    vc->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("搜索", [] {}));
    window->setRootViewController(nav);
    // The table was made at the size the view had before the navigation controller took it over;
    // the flexible mask lets it follow later size changes.
    table->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    driver.settle();
    EXPECT_EQ(vc->view()->frame(), Rect(0, 64, 320, 568 - 64)) << "an opaque bar pushes the content down";
    table->reloadData();
    // Set this variable to collect the pictures in a chosen folder; when it is unset, getenv()
    // returns null and a temporary folder is made.
    const char* dir = std::getenv("ZV_PNG_DIR");
    std::string folder = dir ? dir : core::files::makeTempDir("ui-sample");
    ASSERT_TRUE(driver.writePng(folder + "/ui-sample-screen.png"));
    EXPECT_TRUE(core::files::exists(folder + "/ui-sample-screen.png"));
    auto alert =
        create<AlertView>("提示", "确定要删除这条播放记录吗?", nullptr, "取消", std::vector<std::string>{"确定"});
    alert->setAlertViewStyle(AlertView::Style::PlainTextInput);
    alert->show();
    driver.type("备注");
    ASSERT_TRUE(driver.writePng(folder + "/ui-sample-alert.png"));
    alert->dismissWithClickedButtonIndex(0, false);
    driver.settle();

    // This panel is never added to the window, so it is drawn through Renderer directly and not
    // through the driver.
    auto panel = create<View>(Rect(0, 0, 320, 300));
    panel->setBackgroundColor(Color::white(0.9));
    auto play = create<Button>(Rect(20, 20, 120, 40));
    // Fixed edges of 4 on a 10 by 10 image leave a centre of 2 by 2 to stretch over the 120 by 40
    // button.
    play->setBackgroundImage(Image::solid(10, 10, {255, 154, 9, 255})->resizable({4, 4, 4, 4}));
    play->setImage(Image::solid(16, 16, {255, 255, 255, 255}));
    play->setTitle("影片不错");
    play->setCornerRadius(5);
    play->setClipsToBounds(true);
    auto slider = create<Slider>(Rect(20, 80, 280, 30));
    slider->setValue(0.3);
    auto sw = create<Switch>(Rect(160, 25, 0, 0));
    sw->setOn(true);
    auto progress = create<ProgressView>(Rect(20, 130, 280, 2));
    progress->setProgress(0.6);
    auto ring = create<CircularProgressView>(Rect(240, 20, 40, 40));
    ring->setProgress(0.75);
    ring->progressColor = Color::blue();
    auto dots = create<PageControl>(Rect(0, 150, 320, 36));
    dots->setNumberOfPages(5);
    dots->setCurrentPage(2);
    dots->pageIndicatorTintColor = Color::gray();
    dots->currentPageIndicatorTintColor = Color::black();
    auto seg = create<SegmentedControl>(std::vector<std::string>{"全部", "电影", "电视剧"});
    seg->setFrame(Rect(20, 200, 280, 29));
    seg->setSelectedSegmentIndex(1);
    auto field = create<TextField>(Rect(20, 245, 280, 32));
    field->borderStyle = BorderStyle::RoundedRect;
    field->setPlaceholder("请输入手机号");
    // The element type is spelled out because the controls have different types and a braced list
    // could not deduce a common one.
    for (auto v : std::vector<ViewPtr>{play, slider, sw, progress, ring, dots, seg, field}) panel->addSubview(v);
    ASSERT_TRUE(Renderer::writePng(*panel, folder + "/ui-sample-controls.png", 2));
}
