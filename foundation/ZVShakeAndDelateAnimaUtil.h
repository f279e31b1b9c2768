#pragma once
// Edit mode of tile grids: the tiles wobble and carry a delete button; a
// deleted tile leaves and the rest slide onto the places remembered when the
// edit mode began, in their order.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

class ZVShakeAndDelateAnimaDelegate {
public:
    virtual ~ZVShakeAndDelateAnimaDelegate() = default;
    virtual void onHitDelateButtonInAtomView(const std::shared_ptr<ui::View>& /*atomView*/) {}
    virtual void atomViewShakingStart() {}
    virtual void atomViewShakingStop() {}
};

class ZVShakeAndDelateAnimaUtil : public std::enable_shared_from_this<ZVShakeAndDelateAnimaUtil> {
public:
    static constexpr int kContainerTag = 999;
    static constexpr double kStopDuration = 0.1;
    static constexpr double kSlideDuration = 0.3;
    static constexpr double kWobbleDuration = 0.1;
    static constexpr double kWobbleAngle = 0.04;  // radians either way
    static constexpr double kDeleteButtonSize = 30;
    static constexpr const char* kWobbleKey = "shake";

    static std::shared_ptr<ZVShakeAndDelateAnimaUtil> sharedSingleton();
    static void resetSharedSingleton();

    // nullptr clears it.
    void setDelegateShakeAndDelateAnima(const std::shared_ptr<ZVShakeAndDelateAnimaDelegate>& delegate);

    using TileTest = std::function<bool(const ui::View&)>;
    // The tiles are the container's subviews that pass `isAtomView`; ignored while in edit mode.
    void beginEditMode(const std::shared_ptr<ui::View>& container, TileTest isAtomView);
    template <class Tile>
    void beginEditMode(const std::shared_ptr<ui::View>& container) {
        beginEditMode(container, [](const ui::View& v) { return dynamic_cast<const Tile*>(&v) != nullptr; });
    }
    void stopEditMode();

    bool isEditing() const { return editing_; }
    // The delete button a tile carries in edit mode (nullptr otherwise).
    std::shared_ptr<ui::Button> deleteButtonOf(const std::shared_ptr<ui::View>& tile) const;
    const std::vector<ui::Point>& rememberedCenters() const { return centers_; }

private:
    void onHitDelete(const std::shared_ptr<ui::View>& tile);

    struct Entry {
        std::weak_ptr<ui::View> tile;
        std::shared_ptr<ui::Button> deleteButton;
    };
    std::weak_ptr<ZVShakeAndDelateAnimaDelegate> delegate_;
    std::weak_ptr<ui::View> container_;
    std::vector<Entry> tiles_;
    std::vector<ui::Point> centers_;
    bool editing_ = false;
};
