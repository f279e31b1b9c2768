/*
 * Runs a repeating one-second timer that rewrites a label and gives a button back at zero. start()
 * sets the locked state, tick() moves it on, and release() undoes it and ends the timer. Call
 * attach() before start(); a control that has since gone is skipped while the count goes on.
 */
#include "payui/ZVSmsResendLock.h"

#include <string>

#include "platform/core/BindWeak.h"

ZVSmsResendLock::~ZVSmsResendLock() { stopTimer(); }

void ZVSmsResendLock::attach(const std::shared_ptr<ui::Button>& button, const std::shared_ptr<ui::Label>& countdown) {
    button_ = button;
    countdown_ = countdown;
}

void ZVSmsResendLock::start(int seconds) {
    if (auto button = button_.lock()) button->setEnabled(false);
    secondsLeft_ = seconds;
    if (auto label = countdown_.lock()) {
        label->setText(std::to_string(seconds));
        label->setHidden(false);
    }
    // Without this a second start() would leave two timers, each taking one off every second.
    stopTimer();
    timer_ = core::RunLoop::main().schedule(
        1, true, core::bindWeak(this, [](ZVSmsResendLock& lock, core::Timer&) { lock.tick(); }));
}

void ZVSmsResendLock::tick() {
    --secondsLeft_;
    if (auto button = button_.lock()) button->setHidden(true);
    // The new-card page also showed the label again on every tick; the label
    // is shown from start() to release() on both pages, so one rule serves.
    if (auto label = countdown_.lock()) {
        label->setText(std::to_string(secondsLeft_));
        label->setHidden(false);
    }
    // After start(3) the ticks leave 2, 1 and 0, and the third one releases.
    if (secondsLeft_ <= 0) release();
}

void ZVSmsResendLock::release() {
    if (auto button = button_.lock()) {
        button->setEnabled(true);
        button->setHidden(false);
    }
    if (auto label = countdown_.lock()) label->setHidden(true);
    stopTimer();
}

void ZVSmsResendLock::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}
