#pragma once
// The UiBridge of the program: synchronised calls of the communication thread run on the Qt
// user-interface thread through a blocking queued call. While the user-interface thread waits for
// the communication thread (waitUntil), it keeps delivering those calls, and the windows that
// were open when the wait began take no mouse or key input, so a click cannot start a second
// handler in the middle of the first one. Windows opened during the wait (a question box of a
// synchronised call) take input as usual.
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/ui_bridge.h"

namespace cs::app {

class QtUiBridge : public UiBridge {
  public:
    // Construct on the user-interface thread, after the QApplication.
    QtUiBridge();
    ~QtUiBridge() override;
    // An exception thrown by fn is handed back to the calling thread, as if fn had run there.
    void runOnUi(const std::function<void()>& fn) override;
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::hours(24)) override;
    bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }
    // Number of waits in progress (nested waits count each).
    int waitDepth() const { return waitDepth_; }

  private:
    void wake();

    std::thread::id uiThread_;
    QObject* receiver_;  // lives on the user-interface thread
    std::mutex mutex_;
    std::condition_variable posted_;
    long postCount_ = 0;
    int waitDepth_ = 0;
};

}  // namespace cs::app
