#pragma once
// The tile of one partner video site: its picture in a white frame and its
// name under it. Users set the texts, keep the site in `curService`, tag the
// tile and add their own touch target.
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "vod/ZVVodService.h"

class ZVVodServicesInfoView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double labHeight = 20;
    static constexpr double whiteLineWidth = 2;
    static constexpr double widthViewVodInfo = 92;
    static constexpr double whiteViewBetTop = 10;
    static constexpr double viewWhiteBackWidth = 64;

    using ui::Control::Control;
    std::string className() const override { return "ZVVodServicesInfoView"; }
    void init() override;

    void setImageWithServiceImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    std::shared_ptr<ui::Label> labServiceName() const { return labServiceName_; }
    std::shared_ptr<ui::ImageView> imavServiceImage() const { return imavServiceImage_; }
    std::shared_ptr<ui::Label> labPlayer() const { return labPlayer_; }
    std::shared_ptr<ui::ImageView> viewWhiteBack() const { return viewWhiteBack_; }
    const std::string& curImageUrl() const { return image_.url(); }
    const ZVVodServicePtr& curService() const { return curService_; }
    void setCurService(ZVVodServicePtr service) { curService_ = std::move(service); }
    const std::string& curServiceId() const { return curServiceId_; }
    void setCurServiceId(std::string id) { curServiceId_ = std::move(id); }

private:
    std::shared_ptr<ui::ImageView> viewWhiteBack_, imavServiceImage_;
    std::shared_ptr<ui::Label> labServiceName_, labPlayer_;
    ZVAwaitedImage image_;
    ZVVodServicePtr curService_;
    std::string curServiceId_;
};
