#pragma once
// The worker of the loader dialog: runs the programming sequence once on its own thread and
// reports the result through the completion callback. Memo and progress go to the sink from
// the worker thread; a window sink hands them to its user-interface thread.
#include <atomic>
#include <functional>
#include <thread>

#include "loader/flash_sequence.h"

namespace cs::loader {

class LoadThread {
  public:
    using Completion = std::function<void(int result)>;

    // Starts at once. sink, sleeper and texts must outlive the thread.
    LoadThread(FlashJob job, const LoaderTexts& texts, LoaderSink& sink, PortOpener openPort,
               Sleeper& sleeper, Completion completion);
    // Waits for the sequence to end.
    ~LoadThread();
    LoadThread(const LoadThread&) = delete;
    LoadThread& operator=(const LoadThread&) = delete;

    void wait();
    bool finished() const { return finished_; }
    int result() const { return result_; }

  private:
    std::atomic<bool> finished_{false};
    std::atomic<int> result_{0};
    std::thread thread_;
};

}  // namespace cs::loader
