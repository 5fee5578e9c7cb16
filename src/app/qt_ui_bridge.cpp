#include "app/qt_ui_bridge.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <exception>
#include <memory>

#include "app/input_blocker.h"

namespace cs::app {

namespace {
// How long a waiting user-interface thread sleeps between two looks at its predicate when no
// synchronised call arrives: the predicate may be a plain flag of the other thread.
constexpr auto kPollInterval = std::chrono::milliseconds(1);
}  // namespace

QtUiBridge::QtUiBridge() : uiThread_(std::this_thread::get_id()), receiver_(new QObject) {}

QtUiBridge::~QtUiBridge() {
    delete receiver_;
}

void QtUiBridge::wake() {
    std::lock_guard lock(mutex_);
    ++postCount_;
    posted_.notify_all();
}

void QtUiBridge::runOnUi(const std::function<void()>& fn) {
    if (onUiThread()) {
        fn();
        return;
    }
    // A blocking queued call: queued on the user-interface thread, and this thread waits for
    // its end. The waiting side is woken after the call is queued, so a wait picks it up at
    // once instead of at its next poll.
    struct Completion {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
        std::exception_ptr error;
    };
    auto completion = std::make_shared<Completion>();
    QMetaObject::invokeMethod(
        receiver_,
        [&fn, completion] {
            try {
                fn();
            } catch (...) {
                completion->error = std::current_exception();
            }
            std::lock_guard lock(completion->mutex);
            completion->done = true;
            completion->cv.notify_all();
        },
        Qt::QueuedConnection);
    wake();
    std::unique_lock lock(completion->mutex);
    completion->cv.wait(lock, [&] { return completion->done; });
    if (completion->error) std::rethrow_exception(completion->error);
}

bool QtUiBridge::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    InputBlocker blocker;
    ++waitDepth_;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{waitDepth_};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::unique_lock lock(mutex_);
        const long seen = postCount_;
        posted_.wait_for(lock, kPollInterval, [&] { return postCount_ != seen; });
    }
}

}  // namespace cs::app
