#pragma once
// The state the VOD screens' tests start from: the live screens' test state
// (fake portal, held global work, theme, key window, device zone, wall clock,
// recording neighbour screens) with the database and the download manager
// fresh in the test's home.
#include "download/ZVDownloadManager.h"
#include "download/ZVHLSDownloader.h"
#include "liveui/testing/LiveUiTestFixture.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Settings.h"
#include "platform/net/Reachability.h"
#include "vod/ZVVodItem.h"

namespace zvvoduitest {

class VodUiTest : public zvliveuitest::LiveUiTest {
protected:
    void SetUp() override {
        LiveUiTest::SetUp();
        core::settings::set("download.localHlsPort", 0);
        net::Reachability::shared().resetForTests();
        ZVHLSDownloader::resetSharedForTests();
        ZVDownloadManager::resetSharedSingleton();
    }
    void TearDown() override {
        ZVDownloadManager::resetSharedSingleton();
        ZVHLSDownloader::resetSharedForTests();
        LiveUiTest::TearDown();
    }
    static ZVVodItemPtr episode(int n, const std::string& name = {}) {
        auto e = std::make_shared<ZVVodItem>();
        e->programItemID = "item" + std::to_string(n);
        e->programID = "p1";
        e->episodeID = std::to_string(n);
        e->episodeName = name.empty() ? "第" + std::to_string(n) + "集" : name;
        e->titleName = "节目";
        return e;
    }
    static std::vector<ZVVodItemPtr> episodes(int count) {
        std::vector<ZVVodItemPtr> out;
        for (int i = 1; i <= count; ++i) out.push_back(episode(i));
        return out;
    }
};

}  // namespace zvvoduitest
