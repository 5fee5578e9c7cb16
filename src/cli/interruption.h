#pragma once
// Ctrl-C and SIGTERM during a command that must not lose its work (a datalog, an upload): the
// first signal only asks the command to stop at its next safe point; a second one ends the
// program the ordinary way.
#include <csignal>

namespace cs::cli {

class InterruptWatch {
  public:
    InterruptWatch();   // installs the handlers
    ~InterruptWatch();  // restores the previous ones
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    static bool requested();
};

// Keeps SIGINT and SIGTERM away from the threads started while it lives, so that the signal
// reaches the command's own thread and never breaks off a read on the line.
class SignalsBlockedForNewThreads {
  public:
    SignalsBlockedForNewThreads();
    ~SignalsBlockedForNewThreads();
    SignalsBlockedForNewThreads(const SignalsBlockedForNewThreads&) = delete;
    SignalsBlockedForNewThreads& operator=(const SignalsBlockedForNewThreads&) = delete;

  private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

}  // namespace cs::cli
