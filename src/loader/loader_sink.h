#pragma once
// Where the programming sequence reports: memo lines and the progress bar. The loader dialog
// implements it with its memo and progress bar, the headless export with the caller's
// callbacks, the tests with a recorder.
#include <optional>
#include <string>

namespace cs::loader {

class LoaderSink {
  public:
    virtual ~LoaderSink() = default;
    virtual void memoAdd(const std::string& line) = 0;
    // Deletes the memo's last line and adds this one (the growing row of retry dots).
    virtual void memoReplaceLast(const std::string& line) = 0;
    virtual void progress(int position, int maximum) = 0;
};

// The memo and progress operations of the sequence on top of a sink: texts with line-break
// markers become several lines, retries become one row of dots, and the progress state
// (position, maximum, step) is kept here so every sink sees plain position/maximum pairs.
class LoaderReport {
  public:
    explicit LoaderReport(LoaderSink& sink) : sink_(sink) {}

    // Each backslash-n marker ends a line; the text after the last marker is the last line.
    void memo(const std::string& text);
    // The same around a name (a file or port) taken as it is: the backslash-n of a Windows
    // path ("C:\\new\\x.ULP") is a folder, not a line break.
    void memoAround(const std::string& before, const std::string& name, const std::string& after);
    // n = 0 adds "."; n >= 1 replaces the last line with n + 1 dots.
    void retryLine(int n);

    void progressReset();  // maximum 100, position 0, step 1
    void progressStep();
    void progressFull();
    void progressSet(int position, int maximum, std::optional<int> step = std::nullopt);

  private:
    void showProgress();

    LoaderSink& sink_;
    int position_ = 0;
    int maximum_ = 100;
    int step_ = 1;
};

}  // namespace cs::loader
