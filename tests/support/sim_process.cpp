/*
 * Runs the built executables from binDir() as child processes, connected through pipes. SimProcess
 * reads ecusim's standard output until a "PORT " line names the device, collects any lines that
 * follow quickly as the banner, and keeps the pipe until stop(). runTool runs a tool to the end
 * and collects its output, its error text and its exit status.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

std::string binDir() {
    // When CALSTATION_BIN is unset, the current folder is used.
    const char* dir = std::getenv("CALSTATION_BIN");
    return dir ? dir : ".";
}

namespace {
// The pointers point into the strings' own buffers, so path and args must outlive the vector. The
// trailing nullptr ends the list for execv.
std::vector<char*> argv(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> v;
    v.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    return v;
}

// Reads one byte at a time so that nothing after the newline is consumed. Returns false on a
// timeout, an error or end of file, and may leave a partial line behind.
bool readLine(int fd, std::string& line, int timeoutMs) {
    line.clear();
    char c;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        if (::read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        line += c;
    }
}

// Blocks until end of file, which arrives once every write end is closed, normally when the child
// exits.
std::string drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}
}  // namespace

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int pipefd[2];
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe");
    std::string path = binDir() + "/ecusim";
    // "--pty" always goes ahead of the caller's arguments.
    std::vector<std::string> all = {"--pty"};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        close(pipefd[0]);
        close(pipefd[1]);
        auto v = argv(path, all);
        execv(path.c_str(), v.data());
        // Reached only if execv fails. _exit leaves the child without running the parent's exit
        // handlers.
        _exit(127);
    }
    // Without closing the parent's copy of the write end, end of file could never arrive on out_.
    close(pipefd[1]);
    out_ = pipefd[0];
    std::string line;
    // The first line must start with "PORT " within 10 s. The text after those five characters is
    // the device. Later lines count as the banner until 100 ms pass without one.
    if (!readLine(out_, line, 10000) || line.rfind("PORT ", 0) != 0)
        throw std::runtime_error("ecusim did not start: " + line);
    device_ = line.substr(5);
    while (readLine(out_, line, 100)) banner_.push_back(line);
}

SimProcess::~SimProcess() {
    stop();
}

int SimProcess::stop() {
    // A second call, including the one from the destructor, returns -1 and does nothing.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (out_ >= 0) close(out_);
    out_ = -1;
    // A child ended by the signal rather than by exiting gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandResult runTool(const std::string& tool, const std::vector<std::string>& args) {
    int outPipe[2], errPipe[2];
    // On a pipe failure the default result comes back, with status -1 and empty output.
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    std::string path = binDir() + "/" + tool;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        // Standard input is /dev/null, so a tool that reads input sees end of file at once instead
        // of waiting.
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        auto v = argv(path, args);
        execv(path.c_str(), v.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    CommandResult r;
    // Standard error is small; read standard output fully first, then error.
    r.out = drain(outPipe[0]);
    r.err = drain(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace testsupport
