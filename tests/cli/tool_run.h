#pragma once
// A calstation-cli run the test can act on while it lasts: send it a signal, make the port it
// looks for appear, and wait for its end with a limit (a run past the limit is killed and
// counted as hung).
#include <chrono>
#include <string>
#include <vector>

namespace clitest {

struct ToolOutcome {
    int status = -1;    // exit status; -1 when killed by a signal
    bool hung = false;  // still running at the limit
    std::string out, err;
};

class ToolRun {
  public:
    ToolRun(const std::string& tool, const std::vector<std::string>& args);
    ~ToolRun();
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;

    void signal(int number) const;
    // Reads its output until its standard error holds the text; false at the limit or its end.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit);
    // Reads its output until it ends, or kills it at the limit.
    ToolOutcome finish(std::chrono::milliseconds limit);

  private:
    // Reads what is there within the time left; false when both pipes have ended.
    bool readSome(std::chrono::steady_clock::time_point deadline);

    int pid_ = -1;
    int fds_[2] = {-1, -1};  // standard output, standard error
    std::string text_[2];
};

}  // namespace clitest
