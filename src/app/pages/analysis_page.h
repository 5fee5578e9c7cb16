#pragma once
// The analysis page (TSAnalize): BAnalize runs the transient analysis of the current
// measurement on a worker thread, so the window keeps painting and answering while it works;
// its three progress bars follow, and the fitted x and tau over coolant temperature are drawn
// with the reference points and the result maps.
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "analysis/transient_analysis.h"

class QCustomPlot;

namespace cs {
class Dialogs;
class Language;
class UiBridge;
namespace comm {
class TComThread;
}
}  // namespace cs

namespace cs::app {

// The sheet with its controls, named as the window and the tests know them.
QWidget* buildAnalysisSheet();

struct AnalysisPageEnvironment {
    std::function<comm::TComThread*()> thread;
    Dialogs* dialogs = nullptr;  // used on the user-interface thread only
    UiBridge* bridge = nullptr;  // carries the worker's message boxes to that thread
    const Language* language = nullptr;
    std::string programDir;
    std::string iniPath;
};

class AnalysisPage {
  public:
    AnalysisPage(QWidget* sheet, AnalysisPageEnvironment env);
    ~AnalysisPage();  // waits for a running analysis

    // BAnalize: starts the analysis and returns at once; done runs on the user-interface
    // thread with the result. Nothing happens while one is running.
    void start(std::function<void(const analysis::AnalysisResult&)> done = {});
    bool running() const { return running_; }
    // The page flow's strict entry: bars to 0, the analysis, and back when it has ended; the
    // window stays responsive meanwhile. False when the result file could not be created.
    bool runAndWait();

    const std::optional<analysis::AnalysisResult>& lastResult() const { return last_; }
    // Draws x and tau of a result over coolant temperature.
    void showResult(const analysis::AnalysisResult& result);

  private:
    class BarProgress;
    class UiDialogs;
    void finished(analysis::AnalysisResult result,
                  const std::function<void(const analysis::AnalysisResult&)>& done);
    void resetBars();

    QWidget* sheet_;
    AnalysisPageEnvironment env_;
    QCustomPlot* plot_ = nullptr;
    std::unique_ptr<BarProgress> progress_;
    std::unique_ptr<UiDialogs> dialogs_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    std::optional<analysis::AnalysisResult> last_;
};

}  // namespace cs::app
