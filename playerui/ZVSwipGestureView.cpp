#include "playerui/ZVSwipGestureView.h"

void ZVSwipGestureView::touchesBegan(const ui::TouchSet& t, const ui::Event& e) { ui::Control::touchesBegan(t, e); }
void ZVSwipGestureView::touchesMoved(const ui::TouchSet& t, const ui::Event& e) { ui::Control::touchesMoved(t, e); }
void ZVSwipGestureView::touchesEnded(const ui::TouchSet& t, const ui::Event& e) { ui::Control::touchesEnded(t, e); }
void ZVSwipGestureView::touchesCancelled(const ui::TouchSet& t, const ui::Event& e) {
    ui::Control::touchesCancelled(t, e);
}
double ZVSwipGestureView::bandStep(double, double) const { return 0; }
