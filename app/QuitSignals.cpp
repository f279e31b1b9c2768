/*
 * Turns SIGINT and SIGTERM into readable data on a descriptor that the run loop watches, so the
 * quit callback runs as ordinary loop code and not in a signal handler. The destructor undoes the
 * steps and restores the mask found at installation.
 */
#include "app/QuitSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

std::unique_ptr<QuitSignals> QuitSignals::install(core::RunLoop& loop, std::function<void(int)> onQuit) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigset_t previous;
    // A signalfd receives only blocked signals; unblocked, they would still take their default
    // action and end the process.
    if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return nullptr;
    int fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return nullptr;
    }
    std::unique_ptr<QuitSignals> q(new QuitSignals());
    q->previous_ = previous;
    q->loop_ = &loop;
    q->fd_ = fd;
    q->watch_ = loop.watchFd(fd, core::RunLoop::Readable, [fd, onQuit = std::move(onQuit)](int, int) {
        signalfd_siginfo info{};
        // Several signals may be waiting at one wake-up. The descriptor does not block, so the
        // read fails once it is empty and the loop ends.
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            if (onQuit) onQuit(static_cast<int>(info.ssi_signo));
    });
    return q;
}

QuitSignals::~QuitSignals() {
    if (watch_ && loop_) loop_->unwatchFd(watch_);
    // What arrived and was not read yet is dropped, not delivered once unblocked.
    signalfd_siginfo info{};
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    ::close(fd_);
    // Restored last, after the pending signals were drained.
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
