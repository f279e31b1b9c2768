#pragma once
// What the partner-site and service tiles share: a 92 x 116 control with an
// icon in a 64-point frame, a hidden name band on it and the caption under
// it, keeping the record it shows. Only the record type and the picture
// shown while the icon is awaited differ.
#include <memory>
#include <string>

#include "foundation/ZVAwaitedImage.h"
#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/UIImage+ZVThemeManager.h"
#include "vod/ZVTileParts.h"

template <class Record>
class ZVIconTile : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    using RecordPtr = std::shared_ptr<Record>;
    static constexpr double labHeight = 20;
    static constexpr double whiteLineWidth = 2;
    static constexpr double widthViewVodInfo = 92;
    static constexpr double whiteViewBetTop = 10;
    static constexpr double viewWhiteBackWidth = 64;

    using ui::Control::Control;
    void init() override {
        ui::Control::init();
        auto parts = zvtile::iconParts(*this);
        viewWhiteBack_ = parts.frame;
        imavServiceImage_ = parts.icon;
        labServiceName_ = parts.nameBand;
        labPlayer_ = zvtile::caption(zvtile::iconCaptionFrame());
        addSubview(labPlayer_);
        setBackgroundColor(ui::Color::clear());
        setFrame(ui::Rect(frame().x(), frame().y(), widthViewVodInfo, 116));
    }

    void setImageWithServiceImageUrl(const std::string& url) {
        image_.show(std::dynamic_pointer_cast<ZVImageUtilDownloadDelegate>(shared_from_this()), *imavServiceImage_, url,
                    UIImage_ZVThemeManager::ZVimageNamed(placeholderName()));
    }
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override {
        image_.deliver(url, image, *imavServiceImage_);
    }

    std::shared_ptr<ui::Label> labServiceName() const { return labServiceName_; }
    std::shared_ptr<ui::ImageView> imavServiceImage() const { return imavServiceImage_; }
    std::shared_ptr<ui::Label> labPlayer() const { return labPlayer_; }
    std::shared_ptr<ui::ImageView> viewWhiteBack() const { return viewWhiteBack_; }
    const std::string& curImageUrl() const { return image_.url(); }
    const RecordPtr& curService() const { return curService_; }
    void setCurService(RecordPtr service) { curService_ = std::move(service); }
    const std::string& curServiceId() const { return curServiceId_; }
    void setCurServiceId(std::string id) { curServiceId_ = std::move(id); }

protected:
    // The theme picture shown until the icon arrives.
    virtual std::string placeholderName() const = 0;

private:
    std::shared_ptr<ui::ImageView> viewWhiteBack_, imavServiceImage_;
    std::shared_ptr<ui::Label> labServiceName_, labPlayer_;
    ZVAwaitedImage image_;
    RecordPtr curService_;
    std::string curServiceId_;
};
