#pragma once
// The lock on a payment page's "send the SMS code" button: while it runs the
// button is disabled and a label over it counts the seconds down, once a
// second on the main loop; at zero, or when the request is refused, the
// button comes back. Both card pages (new card and bound card) use it; they
// differ only in when they lock (the new-card page once the code was sent,
// the bound-card page as the request goes out).
#include <memory>

#include "platform/core/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

class ZVSmsResendLock : public std::enable_shared_from_this<ZVSmsResendLock> {
public:
    ~ZVSmsResendLock();
    // The page's button and countdown label (held weakly: the page owns them).
    void attach(const std::shared_ptr<ui::Button>& button, const std::shared_ptr<ui::Label>& countdown);
    // Disables the button and counts `seconds` down from now.
    void start(int seconds);
    // One second passed.
    void tick();
    // The button back, the countdown gone.
    void release();
    void stopTimer();
    bool isCountingDown() const { return timer_ != nullptr; }
    int secondsLeft() const { return secondsLeft_; }

private:
    std::weak_ptr<ui::Button> button_;
    std::weak_ptr<ui::Label> countdown_;
    core::TimerPtr timer_;
    int secondsLeft_ = 0;
};
