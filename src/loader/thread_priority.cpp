#include "loader/thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace cs::loader {

#ifdef _WIN32
// Windows has named priority levels one apart; steps beyond the highest stop there.
RaisedThreadPriority::RaisedThreadPriority(int steps) {
    HANDLE self = GetCurrentThread();
    const int current = GetThreadPriority(self);
    if (current == THREAD_PRIORITY_ERROR_RETURN) return;
    previous_ = current;
    const int wanted =
        current + steps > THREAD_PRIORITY_HIGHEST ? THREAD_PRIORITY_HIGHEST : current + steps;
    raised_ = wanted > current && SetThreadPriority(self, wanted);
}

RaisedThreadPriority::~RaisedThreadPriority() {
    if (raised_) (void)SetThreadPriority(GetCurrentThread(), previous_);
}
#else
namespace {
// On Linux a thread's nice value is set through its thread id.
id_t threadId() {
    return static_cast<id_t>(::syscall(SYS_gettid));
}
}  // namespace

RaisedThreadPriority::RaisedThreadPriority(int steps) {
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, threadId());
    if (errno != 0) return;
    previous_ = current;
    raised_ = ::setpriority(PRIO_PROCESS, threadId(), current - steps) == 0;
}

RaisedThreadPriority::~RaisedThreadPriority() {
    if (raised_) (void)::setpriority(PRIO_PROCESS, threadId(), previous_);
}
#endif

}  // namespace cs::loader
