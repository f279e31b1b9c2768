#pragma once
// A scroll view whose content takes touches at once (no hold-back), while a
// drag that starts on a control inside still scrolls.
#include "platform/ui/ScrollView.h"

class ZVHitFirstUIScrollView : public ui::ScrollView {
public:
    using ScrollView::ScrollView;
    void init() override;
    std::string className() const override { return "ZVHitFirstUIScrollView"; }
    bool touchesShouldCancelInContentView(ui::View& view) override;
};
