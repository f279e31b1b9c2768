#pragma once
// One square of the business hall: a service's icon and name, highlighted
// while a finger rests on it.
#include <memory>
#include <string>

#include "foundation/ZVImageUtilDownloadDelegate.h"
#include "model/ZVBusinessInfoItem.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class ZVBusinessSquareView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kIconSize = 40;

    using ui::Control::Control;
    ~ZVBusinessSquareView() override;
    void init() override;
    std::string className() const override { return "ZVBusinessSquareView"; }

    // The icon at the address: a cached one at once, else the default logo
    // until the download arrives.
    void setImageWithBusinessItemImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

    void setBgColorSelect();
    void setBgColorNormal();

    void touchesBegan(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesMoved(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesEnded(const ui::TouchSet& t, const ui::Event& e) override;
    void touchesCancelled(const ui::TouchSet& t, const ui::Event& e) override;

    std::shared_ptr<ui::ImageView> imgvBusiness;
    std::shared_ptr<ui::Label> labBusinessName;
    std::shared_ptr<ui::Label> labNumNewShow;
    ZVBusinessInfoItemPtr curBusinessItem;
    bool isShowingSelect() const { return selectedLook_; }

private:
    void layoutParts();
    std::string curImageUrl_;
    bool selectedLook_ = false;
    bool registered_ = false;
};
