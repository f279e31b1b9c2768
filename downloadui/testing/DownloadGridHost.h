#pragma once
// For tests: plays the media library's part for the download tiles, so that
// the engine is tested without that screen. It is the manager's delegate, shows the entries newest first
// (one tile per entry, tags 100 + index, three per row), hands each state the
// manager reports to the entry's tile, rebuilds when an entry is added and
// deletes an entry as the library will.
#include <memory>
#include <string>
#include <vector>

#include "download/ZVDownloadManager.h"
#include "downloadui/ZVDownloadVodInfoView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/View.h"

namespace zvtest {

class DownloadGridHost : public ZVDownloadManagerDelegate, public std::enable_shared_from_this<DownloadGridHost> {
public:
    static std::shared_ptr<DownloadGridHost> create() {
        auto host = std::shared_ptr<DownloadGridHost>(new DownloadGridHost());
        host->view = ui::create<ui::View>(ui::Rect(0, 0, 320, 568));
        ZVDownloadManager::sharedSingleton()->setDelegate(host);
        std::weak_ptr<DownloadGridHost> weak = host;
        core::NotificationCenter::defaultCenter().addObserver(host.get(), kNotiAddOneVodDownload,
                                                              [weak](const core::Notification&) {
                                                                  if (auto h = weak.lock()) h->rebuild();
                                                              });
        host->rebuild();
        return host;
    }
    ~DownloadGridHost() override {
        core::NotificationCenter::defaultCenter().removeObserver(this);
        for (const auto& t : tiles) t->removeNotificationObserverInView();
    }

    void rebuild() {
        for (const auto& t : tiles) {
            t->removeNotificationObserverInView();
            t->removeFromSuperview();
        }
        tiles.clear();
        auto list = ZVDownloadManager::sharedSingleton()->getVodDownloadList();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            auto tile = ui::create<ZVDownloadVodInfoView>(*it);
            const size_t i = tiles.size();
            tile->setTag(100 + static_cast<int>(i));
            tile->setFrame(ui::Rect(11 + static_cast<double>(i % 3) * 103, static_cast<double>(i / 3) * 196,
                                    tile->frame().size.width, tile->frame().size.height));
            view->addSubview(tile);
            tiles.push_back(tile);
        }
    }

    std::shared_ptr<ZVDownloadVodInfoView> tileFor(const std::string& programItemID) const {
        for (const auto& t : tiles)
            if (auto item = t->getVodDownloadItemInCurView(); item && item->programItemID == programItemID) return t;
        return nullptr;
    }

    void deleteEntry(const std::string& programItemID) {
        auto tile = tileFor(programItemID);
        if (!tile) return;
        ZVDownloadManager::sharedSingleton()->deleteDownloadItem(tile->getVodDownloadItemInCurView());
        core::NotificationCenter::defaultCenter().post(programItemID + "_" + kNotiStatusDelete);
        rebuild();
    }

    void didDownloadStatusUpdate(const ZVVodDownloadItemPtr& item) override {
        if (!item || !item->programItemID) return;
        if (auto tile = tileFor(*item->programItemID)) tile->setButtonShowWithDownloadStatus(item->downloadStatus);
    }

    std::shared_ptr<ui::View> view;
    std::vector<std::shared_ptr<ZVDownloadVodInfoView>> tiles;

private:
    DownloadGridHost() = default;
};

}  // namespace zvtest
