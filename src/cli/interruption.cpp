#include "cli/interruption.h"

#include <pthread.h>

#include <atomic>
#include <csignal>

namespace cs::cli {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

struct sigaction gPreviousInt, gPreviousTerm;

extern "C" void onInterrupt(int) {
    gInterrupted.store(true);
}

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    gInterrupted = false;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal, while the command finishes, acts as if none was caught.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, &gPreviousInt);
    sigaction(SIGTERM, &action, &gPreviousTerm);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGINT, &gPreviousInt, nullptr);
    sigaction(SIGTERM, &gPreviousTerm, nullptr);
}

bool InterruptWatch::requested() {
    return gInterrupted.load();
}

SignalsBlockedForNewThreads::SignalsBlockedForNewThreads() {
    const sigset_t blocked = stopSignals();
    pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsBlockedForNewThreads::~SignalsBlockedForNewThreads() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace cs::cli
