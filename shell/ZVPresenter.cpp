/*
 * Picks a window first and then a controller inside it, keeping nothing between calls, so the
 * answer fits only the windows as they stand at that moment.
 */
#include "shell/ZVPresenter.h"

#include "platform/ui/Window.h"
#include "shell/ZVUIWindow.h"

std::shared_ptr<ui::ViewController> ZVPresenter::currentRootViewController(Windows windows) {
    auto& app = ui::Application::shared();
    auto isAppWindow = [windows](const std::shared_ptr<ui::Window>& w) {
        if (!w || w->windowLevel() != ui::kWindowLevelNormal) return false;
        return windows == Windows::AnyNormal || std::dynamic_pointer_cast<ZVUIWindow>(w) != nullptr;
    };
    auto window = app.keyWindow();
    if (!isAppWindow(window)) {
        window.reset();
        for (const auto& w : app.windows())
            if (isAppWindow(w)) {
                window = w;
                break;
            }
    }
    if (!window) return nullptr;
    const auto& subviews = window->subviews();
    for (const auto& sub : subviews) {
        // A subview whose next responder is not a controller gives null here, and the walk moves
        // on to the one in front of it.
        auto vc = std::dynamic_pointer_cast<ui::ViewController>(sub->nextResponder());
        if (vc && !std::dynamic_pointer_cast<ui::RevealController>(vc)) return vc;
    }
    if (!subviews.empty())
        if (auto vc = std::dynamic_pointer_cast<ui::ViewController>(subviews.front()->nextResponder())) return vc;
    return window->rootViewController();
}
