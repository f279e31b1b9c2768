/*
 * Keeps one shared set of hooks behind a mutex and runs the installed hook or, where it is empty,
 * a built-in fallback. Callers copy the set under the lock and call the hook after the lock is
 * released, so a hook may itself use install(), reset() or installed() without deadlocking. A copy
 * already taken keeps its old hooks when another thread installs new ones.
 */
#include "remoteui/ZVRemoteNeighbours.h"

#include <mutex>

#include "platform/core/Log.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"

namespace {

std::mutex gMutex;
ZVRemoteNeighbours& slot() {
    static ZVRemoteNeighbours n;
    return n;
}
// Guarded by gMutex; reset() clears it, so the message can appear once more after that.
bool gCoordinatorMissingLogged = false;

ZVRemoteNeighbours current() {
    std::lock_guard lock(gMutex);
    return slot();
}

}  // namespace

ZVRemoteNeighbours ZVRemoteNeighbours::installed() { return current(); }

void ZVRemoteNeighbours::install(ZVRemoteNeighbours neighbours) {
    std::lock_guard lock(gMutex);
    slot() = std::move(neighbours);
}

void ZVRemoteNeighbours::reset() {
    std::lock_guard lock(gMutex);
    slot() = ZVRemoteNeighbours{};
    gCoordinatorMissingLogged = false;
}

void ZVRemoteNeighbours::callCreateSwitchScreenCoordinator() {
    auto n = current();
    if (n.createSwitchScreenCoordinator) {
        n.createSwitchScreenCoordinator();
        return;
    }
    // Testing and setting the flag under one lock lets a single thread log when several arrive
    // together.
    bool first = false;
    {
        std::lock_guard lock(gMutex);
        first = !gCoordinatorMissingLogged;
        gCoordinatorMissingLogged = true;
    }
    if (first) core::log::info("switch-screen coordinator not built");
}

std::shared_ptr<ui::ViewController> ZVRemoteNeighbours::purchaseScreen(const std::string& programId) {
    auto n = current();
    if (n.makePurchaseScreen) return n.makePurchaseScreen(programId);
    return ui::create<ZVPurchasePlaceholderViewController>(programId);
}

void ZVPurchasePlaceholderViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(ui::Color::whiteColor());
    auto label = ui::create<ui::Label>(ui::Rect(0, 200, v->bounds().width(), 40));
    label->setText(ui::localized("购买") + " " + programId_);
    label->setTextAlignment(ui::TextAlignment::Center);
    v->addSubview(label);
    // The whole page is the close button.
    auto close = ui::create<ui::Button>(v->bounds());
    close->setBackgroundColor(ui::Color::clear());
    // Held weakly so that the button inside this controller's own view doesn't keep the controller
    // alive.
    std::weak_ptr<ViewController> weak = sharedController();
    close->addTarget(this, [weak](ui::Control&) {
        if (auto self = weak.lock()) self->dismissViewControllerAnimated(true);
    }, ui::TouchUpInside);
    // Added after the label, so it lies on top and takes taps there too.
    v->addSubview(close);
}
