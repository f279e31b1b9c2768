/*
 * Keeps one process-wide set of factory callbacks behind a mutex and answers requests for a picker
 * or a remote screen from it. Readers copy the set under the lock and call the factories after
 * releasing it. If no picker factory is set, or it returns null, a placeholder view is built whose
 * full-size button hides the blur overlay above it.
 */
#include "xmppui/ZVSwitchScreenNeighbours.h"

#include <mutex>

#include "foundation/ZVBlurModalView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/Theme.h"

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

ZVSwitchScreenNeighbours& installed() {
    static ZVSwitchScreenNeighbours n;
    return n;
}

ZVSwitchScreenNeighbours copy() {
    std::lock_guard<std::mutex> g(lock());
    return installed();
}

}  // namespace

ZVSwitchScreenNeighbours ZVSwitchScreenNeighbours::current() { return copy(); }

void ZVSwitchScreenNeighbours::install(ZVSwitchScreenNeighbours neighbours) {
    std::lock_guard<std::mutex> g(lock());
    installed() = std::move(neighbours);
}

void ZVSwitchScreenNeighbours::reset() { install({}); }

ZVSwitchScreenPickerPtr ZVSwitchScreenNeighbours::makePicker() {
    // The factory runs on a copy with the mutex already released, so one that calls install() or
    // current() itself does not deadlock on this non-recursive lock.
    auto n = copy();
    if (n.picker)
        if (auto p = n.picker()) return p;
    return ZVSwitchScreenPickerPlaceholder::create();
}

std::shared_ptr<ui::ViewController> ZVSwitchScreenNeighbours::remoteController() {
    auto n = copy();
    return n.remoteScreen ? n.remoteScreen() : nullptr;
}

std::shared_ptr<ZVSwitchScreenPickerPlaceholder> ZVSwitchScreenPickerPlaceholder::create() {
    auto p = ui::create<ZVSwitchScreenPickerPlaceholder>(ui::Rect(0, 0, 320, 120));
    p->setBackgroundColor(ui::Color::black());
    auto label = ui::create<ui::Label>(ui::Rect(10, 20, 300, 40));
    label->setText(ui::localized("切屏设备选择"));
    label->setTextColor(ui::Color::whiteColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    p->addSubview(label);
    // The whole picker is the close button.
    auto close = ui::create<ui::Button>(p->bounds());
    close->setTitle(ui::localized("返回"));
    close->setTitleColor(ui::Color::whiteColor());
    close->contentVerticalAlignment = ui::VerticalAlignment::Bottom;
    close->setContentEdgeInsets(ui::EdgeInsets{0, 0, 10, 0});
    // The placeholder's view tree holds the button, so a strong pointer in the handler would form
    // a cycle that keeps both alive.
    std::weak_ptr<ZVSwitchScreenPickerPlaceholder> weak = p;
    close->addTarget(p.get(), [weak](ui::Control&) {
        if (auto self = weak.lock()) self->close();
    }, ui::TouchUpInside);
    p->addSubview(close);
    return p;
}

void ZVSwitchScreenPickerPlaceholder::close() {
    // Stops at the nearest enclosing blur view; outside of one the loop runs out and nothing is
    // hidden.
    for (auto v = superview(); v; v = v->superview()) {
        if (auto blur = std::dynamic_pointer_cast<ZVBlurModalView>(v)) {
            blur->hide();
            return;
        }
    }
}
