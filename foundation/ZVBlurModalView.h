#pragma once
// A content view shown over a blurred backdrop, on the key window or on a
// given parent. Only one key-window modal may be up at a time: while one is
// shown the key-window initialisers answer nullptr; the mark clears when any
// modal finishes hiding.
#include <functional>
#include <memory>

#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

class ZVBlurModalView : public ui::View {
public:
    static constexpr double kDefaultDuration = 0.2;
    // How far below the window's centre the content sits.
    static constexpr double kKeyWindowContentDrop = 30;

    static std::shared_ptr<ZVBlurModalView> initWithKeyWindow(const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<ZVBlurModalView> initWithKeyWindowwithOutTapToDisappear(
        const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<ZVBlurModalView> initWithParentView(const std::shared_ptr<ui::View>& parentView,
                                                               const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<ZVBlurModalView> initWithParentViewWithOutTapToDisappear(
        const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& view);
    static std::shared_ptr<ZVBlurModalView> initWithPortraitParentViewWithOutTapToDisappear(
        const std::shared_ptr<ui::View>& parentView, const std::shared_ptr<ui::View>& view);

    ZVBlurModalView() = default;
    ~ZVBlurModalView() override;
    std::string className() const override { return "ZVBlurModalView"; }

    // Adds itself to the parent and fades in; nothing when already visible.
    void show();
    void hide();
    // `completion` runs after the modal has left its parent.
    void hideWithDuration(double duration, double delay, unsigned options, std::function<void()> completion);

    bool isVisible() const { return visible_; }
    // Runs each time the modal has left its parent, whatever hid it (a tap
    // outside included).
    std::function<void()> onHidden;
    bool tapsToDisappear() const { return tapToDisappear_; }
    std::shared_ptr<ui::View> contentView() const { return content_; }
    std::shared_ptr<ui::BlurView> blurView() const { return blur_; }

    // Whether a key-window modal holds the one-at-a-time mark.
    static bool isKeyWindowModalShown();
    static void resetForTests();

private:
    static std::shared_ptr<ZVBlurModalView> make(const std::shared_ptr<ui::View>& parent,
                                                 const std::shared_ptr<ui::View>& view, bool keyWindow,
                                                 bool tapToDisappear, bool portrait);
    std::weak_ptr<ui::View> parent_;
    std::shared_ptr<ui::View> content_;
    std::shared_ptr<ui::BlurView> blur_;
    bool keyWindow_ = false, tapToDisappear_ = false;
    bool visible_ = false;
    bool holdsMark_ = false;
    uint64_t generation_ = 0;
};
