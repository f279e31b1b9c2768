#include "playerui/ZVPlayerVodInfoView.h"

ZVPlayerVodInfoView::~ZVPlayerVodInfoView() = default;
void ZVPlayerVodInfoView::init() { ui::Control::init(); }
void ZVPlayerVodInfoView::setImageWithProgramImageUrl(const std::string& url) { curImageUrl = url; }
void ZVPlayerVodInfoView::didDownLoadImage(const std::string&, const std::shared_ptr<ui::Image>&) {}
