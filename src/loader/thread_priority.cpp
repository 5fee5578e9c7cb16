#include "loader/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace cs::loader {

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

}  // namespace cs::loader
