/*
 * Starts a tool from the binary folder as a child process, with stdout and stderr on pipes and
 * stdin on /dev/null, and collects both streams while it runs. readSome is the only place that
 * polls and reads; waitForError and finish loop over it until a text appears or a deadline passes.
 * finish reaps the child and sets pid_ to -1, so the destructor then only closes the pipes;
 * without finish, the destructor kills and reaps the child itself.
 */
#include "cli/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/sim_process.h"

namespace clitest {

ToolRun::ToolRun(const std::string& tool, const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return;
    const std::string path = testsupport::binDir() + "/" + tool;
    // argv is built before fork, so after fork the child only calls dup2, close, open and execv.
    std::vector<char*> argv = {const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // All four pipe ends are closed once duplicated, so only the child's stdout and stderr
        // keep the write ends open.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        execv(path.c_str(), argv.data());
        // If execv fails, _exit leaves the child without running the parent's exit handlers, and
        // the parent sees exit code 127.
        _exit(127);
    }
    // The parent closes its write ends; without this, reads would never see end of file when the
    // child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

ToolRun::~ToolRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
        if (fd >= 0) close(fd);
}

void ToolRun::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

// Returns false only when both pipes are closed; a timeout still returns true, so callers check
// the deadline themselves. Time already past gives poll a timeout of 0, so it returns at once.
bool ToolRun::readSome(std::chrono::steady_clock::time_point deadline) {
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (poll(polled, 2, static_cast<int>(std::max<long>(0, left.count()))) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        // POLLHUP is read as well: read then returns 0 at end of file, the pipe is closed and set
        // to -1, and poll ignores negative descriptors after that.
        if (fds_[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = read(fds_[i], buf, sizeof buf);
        if (n > 0) {
            text_[i].append(buf, static_cast<size_t>(n));
        } else {
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
    return true;
}

bool ToolRun::waitForError(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (text_[1].find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || !readSome(deadline)) return false;
    }
    return true;
}

ToolOutcome ToolRun::finish(std::chrono::milliseconds limit) {
    ToolOutcome r;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Reads until both pipes close; once the deadline passes, the child is killed and marked hung.
    while (readSome(deadline)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            r.hung = true;
            kill(pid_, SIGKILL);
            break;
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child that did not exit normally, including one killed for hanging, gets status -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = text_[0];
    r.err = text_[1];
    return r;
}

}  // namespace clitest
