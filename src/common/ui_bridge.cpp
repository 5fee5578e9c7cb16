#include "common/ui_bridge.h"

namespace cs {

LoopUiBridge::LoopUiBridge() : uiThread_(std::this_thread::get_id()) {}

void LoopUiBridge::runOnUi(const std::function<void()>& fn) {
    if (onUiThread()) {
        fn();
        return;
    }
    Call call{&fn};
    std::unique_lock lock(mutex_);
    calls_.push_back(&call);
    queued_.notify_all();
    finished_.wait(lock, [&] { return call.done; });
}

int LoopUiBridge::pump() {
    int ran = 0;
    std::unique_lock lock(mutex_);
    while (!calls_.empty()) {
        Call* call = calls_.front();
        calls_.pop_front();
        lock.unlock();
        (*call->fn)();
        lock.lock();
        call->done = true;
        finished_.notify_all();
        ++ran;
    }
    return ran;
}

void LoopUiBridge::notify() {
    std::lock_guard lock(mutex_);
    queued_.notify_all();
}

bool LoopUiBridge::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The predicate may change without a notify (a plain flag of another thread), so
        // look again after a short while even when nothing was queued.
        queued_.wait_for(lock, std::chrono::milliseconds(1), [&] { return !calls_.empty(); });
    }
}

}  // namespace cs
