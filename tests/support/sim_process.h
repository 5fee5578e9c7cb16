#pragma once
// Starts the real ecusim executable on a pseudo-terminal for end-to-end tests, and runs the
// real calstation-cli against it.
#include <string>
#include <vector>

namespace testsupport {

std::string binDir();  // CALSTATION_BIN, where the executables are

class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    const std::string& device() const { return device_; }
    // Lines ecusim printed after PORT (read up to the first empty read).
    const std::vector<std::string>& banner() const { return banner_; }
    // Sends SIGTERM and waits; returns the exit status.
    int stop();

  private:
    int pid_ = -1;
    int out_ = -1;
    std::string device_;
    std::vector<std::string> banner_;
};

struct CommandResult {
    int status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs a program of binDir() with arguments, without a shell.
CommandResult runTool(const std::string& tool, const std::vector<std::string>& args);

}  // namespace testsupport
