// Draws the VOD screens to PNG files (into ZV_PNG_DIR when set) with the
// texts of a real catalogue, so they can be looked at.
#include <gtest/gtest.h>

#include "download/ZVDBUtil+vodDownload.h"
#include "platform/core/JsonUtil.h"
#include "shell/ZVPreferenceUtil.h"
#include "shell/ZVThemeManager.h"
#include "shell/ZVUINavigationController.h"
#include "store/ZVDBUtil+VodFavorite.h"
#include "store/ZVDBUtil+VodHistory.h"
#include "store/ZVDBUtil.h"
#include "vodui/ZVVodDetailViewController.h"
#include "vodui/ZVVodServiceViewController.h"
#include "vodui/ZVVodViewController.h"
#include "vodui/testing/VodUiTestFixture.h"

namespace {

using namespace ui;
using core::Json;
using zvtest::Answer;
using zvvoduitest::VodUiTest;

// Scripts the portal's answers and opens the VOD screens in a window, so each test can check a few
// values and write pictures of that state.
class VodPicturesTest : public VodUiTest {
protected:
    void SetUp() override {
        VodUiTest::SetUp();
        ZVPreferenceUtil::setGlobalDictKey(zvpref::kConfig, {{"205", "7"}});
    }
    // Registers one programme, p1 in column c9, and the given number of episodes with item ids i1,
    // i2 and so on. Must run before openDetail, whose page asks for these answers.
    void serveDetail(int episodes) {
        portal().answer(
            "getProgramInfo",
            Answer::ok(
                {{"programinfos",
                  Json::array(
                      {{{"programID", "p1"},
                        {"programName", "山海情"},
                        {"actors", "黄轩 张嘉益"},
                        {"categoryName", "剧情"},
                        {"time", "2021"},
                        {"columnID", "c9"},
                        {"programDes", "二十世纪九十年代，西海固的移民们在政府的号召下，完成了从无到有的迁移。"}}})}}));
        Json items = Json::array();
        for (int i = 1; i <= episodes; ++i)
            items.push_back({{"programItemID", "i" + std::to_string(i)},
                             {"programID", "p1"},
                             {"episodeID", std::to_string(i)},
                             {"episodeName", "第" + std::to_string(i) + "集"}});
        portal().answer("getProgramInfoItem", Answer::ok({{"programItems", items}}));
    }
    // Makes the page the root of a navigation controller and advances time on both sides of the
    // pump, so callers can inspect the page at once.
    std::shared_ptr<ZVVodDetailViewController> openDetail() {
        auto page = ZVVodDetailViewController::initWithProgrameId("p1");
        nav = create<ZVUINavigationController>(page);
        window->setRootViewController(nav);
        driver.advance(0.1);
        pump();
        driver.advance(0.5);
        return page;
    }
    std::shared_ptr<ZVUINavigationController> nav;
};

TEST_F(VodPicturesTest, DetailPages) {
    serveDetail(6);
    // The history, favourite and download rows use the id p1 and are stored before openDetail, so
    // they are there when the page is built.
    auto history = std::make_shared<ZVVodHistoryInfo>();
    history->programID = "p1";
    history->episodeID = "2";
    ZVDBUtil_VodHistory::saveVodHistoryInfo(*ZVDBUtil::sharedSingleton(), history);
    auto favourite = std::make_shared<ZVVodFavoriteInfo>();
    favourite->programID = "p1";
    ZVDBUtil_VodFavorite::saveVodFavoriteInfo(*ZVDBUtil::sharedSingleton(), favourite);
    // Pairs of download status and progress. Entry i belongs to item i + 2: the first goes to i2
    // and the last, {4, 1.0}, to i6, while i1 gets no row at all.
    const std::vector<std::pair<long, double>> stored = {{1, 0}, {2, 0.4}, {3, 0.6}, {5, 0.1}, {4, 1.0}};
    for (size_t i = 0; i < stored.size(); ++i) {
        ZVVodDownloadItem row;
        row.programItemID = "i" + std::to_string(i + 2);
        row.programID = "p1";
        row.downloadStatus = stored[i].first;
        row.downloadProgress = stored[i].second;
        ZVDBUtil_vodDownload::saveVodDownloadItem(*ZVDBUtil::sharedSingleton(), row);
    }
    auto page = openDetail();
    EXPECT_TRUE(page->detailTopView->btFavorite->isSelected());
    EXPECT_EQ(page->detailTopView->labVodPlayer->text(), "主演：黄轩 张嘉益");
    driver.writePng(pngPath("vod_detail_description.png"));
    page->detailBottomView->onHitButtonEpisode();
    // Index 1 is the second episode, the one named by the stored history row.
    EXPECT_TRUE(page->detailBottomView->episodeViews[1]->btEpisodeItem->isSelected());
    driver.writePng(pngPath("vod_detail_episodes.png"));
    page->detailBottomView->onHitButtonDownload();
    // Index 0 is i1, which has no stored row and so offers the download; index 5 is i6, stored
    // with status 4 and full progress, and shows as downloaded.
    EXPECT_EQ(page->detailBottomView->downloadViews[0]->labDownloadStatus->text(), "下载");
    EXPECT_EQ(page->detailBottomView->downloadViews[5]->labDownloadStatus->text(), "已下载");
    driver.writePng(pngPath("vod_detail_downloads.png"));
}

TEST_F(VodPicturesTest, GroupedEpisodes) {
    // c9 matches the columnID that serveDetail gives the programme, which is what puts its
    // episodes into groups.
    ZVPreferenceUtil::setGlobalArrayKey(zvpref::kVodEpisodeGroupColumnId, Json::array({"c9"}));
    serveDetail(31);
    auto page = openDetail();
    page->detailBottomView->onHitButtonEpisode();
    driver.advance(0.5);
    EXPECT_EQ(page->detailBottomView->topSwitchEpisode->titles().size(), 3u);
    driver.writePng(pngPath("vod_detail_episode_groups.png"));
}

TEST_F(VodPicturesTest, ListSortedByPopularityWithTheCategoryStrip) {
    // The request is not looked at, so choosing another sort type brings back the same twenty
    // programmes; the pictures show the controls, not a new order.
    portal().handle("getProgramInfoList", [](const zvtest::RecordedRequest&) {
        Json programs = Json::array();
        // Names alternate between a short and a long one, and every third programme, from p0 on,
        // has the later update time.
        for (int i = 0; i < 20; ++i)
            programs.push_back({{"programID", "p" + std::to_string(i)},
                                {"programName", std::string(i % 2 ? "长安十二时辰" : "流浪地球")},
                                {"updateTime", i % 3 ? "20251201000000" : "20260106000000"}});
        return Answer::ok({{"programs", programs}});
    });
    portal().answer("getCategoryInfoList",
                    Answer::ok({{"categorys", Json::array({{{"categoryId", "k1"}, {"categoryName", "动作"}},
                                                           {{"categoryId", "k2"}, {"categoryName", "喜剧"}}})}}));
    auto list = ZVVodViewController::initWithColumnId("c1");
    // A plain controller is the root, so the list is shown as a pushed page.
    nav = create<ZVUINavigationController>(create<ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(list, false);
    driver.advance(0.1);
    pump();
    driver.advance(0.5);
    driver.writePng(pngPath("vod_list.png"));
    // ASSERT and not EXPECT: a missed tap would leave the header in another state and make the
    // height check and the picture below meaningless.
    ASSERT_TRUE(driver.tap(list->vodHeaderView->arrSrotTypeButtons[1]));
    ASSERT_TRUE(driver.tap(list->vodHeaderView->btSelect));
    pump();
    driver.advance(0.5);
    EXPECT_EQ(list->vodHeaderView->frame().size.height, 71);
    driver.writePng(pngPath("vod_list_sort.png"));
}

TEST_F(VodPicturesTest, PartnerSite) {
    auto page = create<ZVVodServiceViewController>("http://site.example/a");
    nav = create<ZVUINavigationController>(create<ViewController>());
    window->setRootViewController(nav);
    nav->pushViewController(page, false);
    // view() is called for its effect, its result being dropped; the lines below use _webView
    // directly.
    page->view();
    // Titles are set for both addresses beforehand, so the page behind the link followed below
    // already has one.
    page->_webView->setPageTitle("http://site.example/a", "合作视频网站");
    page->_webView->setPageTitle("http://site.example/b", "合作视频网站 - 电影");
    driver.advance(1);
    page->_webView->clickLink("http://site.example/b");
    driver.advance(1);
    // Following the link leaves an earlier page to go back to.
    EXPECT_TRUE(page->_btnBack->isEnabled());
    driver.writePng(pngPath("vod_partner_site.png"));
    EXPECT_EQ(ZVThemeManager::sharedSingleton().standInsDrawn(), 0u)
        << ZVThemeManager::sharedSingleton().standInSummary();
}

}  // namespace
