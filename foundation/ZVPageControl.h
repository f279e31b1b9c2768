#pragma once
// A page control whose dots are the theme's point images.
#include "platform/ui/Controls.h"

class ZVPageControl : public ui::PageControl {
public:
    using PageControl::PageControl;
    void init() override;
    std::string className() const override { return "ZVPageControl"; }
    void setNumberOfPages(int n) override;
    void setCurrentPage(int page) override;

private:
    void updateDots();
};
