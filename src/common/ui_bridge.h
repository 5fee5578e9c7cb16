#pragma once
// How a worker thread hands work to the user-interface thread.
//
// runOnUi() is the synchronised call: the function runs on the UI thread and the caller waits
// until it has run. waitUntil() is how the UI thread itself waits for the worker (for example
// for the link claim): it keeps running synchronised calls while it waits, so a worker that is
// in the middle of a synchronised call can never deadlock against a waiting UI thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace cs {

class UiBridge {
  public:
    virtual ~UiBridge() = default;
    virtual void runOnUi(const std::function<void()>& fn) = 0;
    // Called on the UI thread: returns when done() is true, processing synchronised calls and
    // the UI's own events in the meantime. Returns false when the timeout ran out first.
    virtual bool waitUntil(const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::hours(24)) = 0;
};

// The UiBridge of the CLI and the tests: the thread that constructs it is the UI thread. Calls
// from that thread run directly; calls from other threads are queued and run when the UI thread
// waits in waitUntil() or calls pump().
class LoopUiBridge : public UiBridge {
  public:
    LoopUiBridge();
    void runOnUi(const std::function<void()>& fn) override;
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::hours(24)) override;
    // Runs the queued synchronised calls; returns how many ran.
    int pump();
    // Wakes a waitUntil() so it looks at its predicate again.
    void notify();
    bool onUiThread() const { return std::this_thread::get_id() == uiThread_; }

  private:
    struct Call {
        const std::function<void()>* fn;
        bool done = false;
    };
    std::thread::id uiThread_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<Call*> calls_;
};

}  // namespace cs
