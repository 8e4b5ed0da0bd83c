/*
 * Blocks SIGINT, SIGTERM and SIGUSR1 so that one watcher thread takes them with sigwait. The first
 * stop signal sets the flag and runs the callback. The destructor sends SIGUSR1 to the watcher so
 * its loop returns, then joins it.
 */
#include "StopSignals.h"

#include <pthread.h>

#include <csignal>

namespace {

// SIGUSR1 only wakes the watcher when it is time to end.
sigset_t watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

}  // namespace

void StopSignals::block() {
    const sigset_t set = watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::StopSignals(std::function<void()> stop) : stop_(std::move(stop)) {
    watcher_ = std::thread([this] {
        const sigset_t set = watched();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0 || signal == SIGUSR1) {
                return;
            }
            // exchange returns the earlier value, so a second Ctrl+C calls stop_ no more; later
            // signals are still taken and ignored.
            if (!stopped_.exchange(true) && stop_) {
                stop_();
            }
        }
    });
}

StopSignals::~StopSignals() {
    // SIGUSR1 is blocked like the others, so it arrives through sigwait and ends the loop instead
    // of stopping the process.
    pthread_kill(watcher_.native_handle(), SIGUSR1);
    watcher_.join();
}
