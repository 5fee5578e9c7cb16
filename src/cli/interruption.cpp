#include "cli/interruption.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

#include <atomic>
#include <csignal>

namespace cs::cli {

namespace {

std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

#ifdef _WIN32
namespace {

// Console events arrive on a thread of their own, never inside a read on the line. The first
// Ctrl-C (or Ctrl-Break, or the window closing) asks for a stop; once one is pending the next
// goes to the default handler, which ends the program.
BOOL WINAPI onConsoleEvent(DWORD) {
    return gInterrupted.exchange(true) ? FALSE : TRUE;
}

}  // namespace

InterruptWatch::InterruptWatch() {
    gInterrupted = false;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

bool InterruptWatch::requested() {
    return gInterrupted.load();
}

SignalsBlockedForNewThreads::SignalsBlockedForNewThreads() = default;
SignalsBlockedForNewThreads::~SignalsBlockedForNewThreads() = default;

#else
namespace {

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
#endif

}  // namespace cs::cli
