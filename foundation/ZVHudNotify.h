#pragma once
// The app's toasts and busy spinner. It holds one spinner or toast at a time
// (the one hideHudNotify takes down); the offset notices of the player and the
// remote live on their own and each leaves when its time is up.
#include <memory>
#include <string>

#include "foundation/ZVHudView.h"

class ZVHudNotify {
public:
    static constexpr double kMargin = 10;

    static std::shared_ptr<ZVHudNotify> sharedSingleton();
    static void resetSharedSingleton();
    ZVHudNotify() = default;
    ~ZVHudNotify();
    ZVHudNotify(const ZVHudNotify&) = delete;
    ZVHudNotify& operator=(const ZVHudNotify&) = delete;

    // A spinner with the text on the key window until hideHudNotify.
    void showStrMesgWithJuHua(const std::string& text);
    // A new spinner in `viewForShow`, moved down by `offsetY`; the one held
    // before is taken down first so no spinner is left that nothing can hide.
    void showStrMesgWithJuHuaInView(const std::string& text, const std::shared_ptr<ui::View>& viewForShow,
                                    double offsetY);
    // A text-only toast in the middle of the key window, hidden after `delay` seconds.
    void showStrMesgInTimes(const std::string& text, double delay);
    // A text-only notice in `viewForShow`, moved from its centre by `offsetY`
    // (negative is up), removed after `delay` seconds.
    void showStrMesgInTimesWithOffsetYWithView(const std::string& text, double delay, float offsetY,
                                               const std::shared_ptr<ui::View>& viewForShow);
    // Hides the held spinner or toast, animated; nothing when none is up.
    void hideHudNotify();

    // The spinner or toast held now (nullptr once it has gone).
    std::shared_ptr<ZVHudView> currentHud() const { return hud_; }

private:
    std::shared_ptr<ZVHudView> makeHud(const std::shared_ptr<ui::View>& host, ZVHudView::Mode mode,
                                       const std::string& text, double offsetY);
    void hold(std::shared_ptr<ZVHudView> hud);
    void dropHeld();
    std::shared_ptr<ZVHudView> hud_;
};
