#include "playerui/ZVPraiseView.h"

void ZVPraiseView::init() { ui::View::init(); }
void ZVPraiseView::onHitBtnPraise(ui::Button&) {}
void ZVPraiseView::onHitBtnRefuse(ui::Button&) {}
