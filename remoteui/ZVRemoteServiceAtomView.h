#pragma once
// One box service of the key pad's service strip: its picture over its name.
#include <memory>

#include "foundation/ZVAwaitedImage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/ZVBusinessInfo.h"

class ZVRemoteServiceAtomView : public ui::Control, public ZVImageUtilDownloadDelegate {
public:
    static constexpr double kSize = 77;
    static constexpr double kPicture = 48;
    using ui::Control::Control;
    void init() override;
    std::string className() const override { return "ZVRemoteServiceAtomView"; }
    void setFrame(const ui::Rect& frame) override;

    std::shared_ptr<ui::Label> labServiceName() const { return labServiceName_; }
    std::shared_ptr<ui::ImageView> picture() const { return picture_; }
    ZVBusinessInfoPtr curServiceInfo;
    void setImageWithServerImageUrl(const std::string& url);
    void didDownLoadImage(const std::string& url, const std::shared_ptr<ui::Image>& image) override;

private:
    std::shared_ptr<ui::Label> labServiceName_;
    std::shared_ptr<ui::ImageView> picture_;
    ZVAwaitedImage awaited_;
};

// The key pad's mode for box services: a plain view of its own.
class ZVRemoteBusinessModeView : public ui::View {
public:
    using ui::View::View;
    std::string className() const override { return "ZVRemoteBusinessModeView"; }
};
