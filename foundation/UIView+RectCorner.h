#pragma once
// Rounds one side of a view (the two left or the two right corners).
#include <memory>

#include "platform/ui/View.h"

class UIView_RectCorner {
public:
    static constexpr double kRadius = 10;
    static void setCornerOnLeft(ui::View& view);
    static void setCornerOnRight(ui::View& view);
};
