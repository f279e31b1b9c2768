#pragma once
// The channel row: logo, channel name, the programme on air and the next
// one, and the EPG button reported to the row's delegate. Shared by the live
// tab, the booking list and the other channel lists.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "live/ZVLiveInfoWithCurrentEpg.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"

class liveInfoCellDelegate {
public:
    virtual ~liveInfoCellDelegate() = default;
    virtual void onHitCurLiveInfoCellEpgButton(const ZVLiveInfoWithCurrentEpgPtr& /*item*/) {}
};

class ZVLiveInfoCell : public ui::TableViewCell, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kWidth = 320;

    // initWithCellHeight: — `reuseIdentifier` lets a table hand the row out again.
    explicit ZVLiveInfoCell(double cellHeight, std::string reuseIdentifier = {})
        : ui::TableViewCell(Style::Default, std::move(reuseIdentifier)), cellHeight(cellHeight) {}
    void init() override;
    std::string className() const override { return "ZVLiveInfoCell"; }

    void setImageWithLiveImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;
    void onHitEpgInfoButton();

    // Where the texts start for a row height h.
    static double textX(double h) { return (h - 24) + 12 + 27; }

    std::weak_ptr<liveInfoCellDelegate> delegateLiveInfoCell;
    ZVLiveInfoWithCurrentEpgPtr curLiveInfoWithCurEpg;
    std::shared_ptr<ui::View> viewLogoFrame;
    std::shared_ptr<ui::ImageView> imgvLogo;
    std::shared_ptr<ui::Label> labLiveName;
    std::shared_ptr<ui::Label> labPlayingProgram;
    std::shared_ptr<ui::Label> labNextProgram;
    std::shared_ptr<ui::Button> btEpgInfo;
    std::shared_ptr<ui::ImageView> imgvBottomLine;
    double cellHeight;
    std::string curImageUrl;
};
