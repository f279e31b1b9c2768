#include "playerui/ZVFastForwardBackView.h"

void ZVFastForwardBackView::init() { ui::View::init(); }
void ZVFastForwardBackView::setCurrentImage(const std::shared_ptr<ui::Image>&) {}
void ZVFastForwardBackView::setCancelImage(const std::shared_ptr<ui::Image>&) {}
void ZVFastForwardBackView::setCurrentTimeLabel(const std::string&) {}
void ZVFastForwardBackView::setCurrentStateLabel(const std::string&) {}
void ZVFastForwardBackView::setCurrentProgressValue(double) {}
double ZVFastForwardBackView::getCurrentProgressValue() const { return 0; }
