/*
 * Starts a worker thread at construction. The thread builds and runs the sequence, stores the
 * code, marks itself finished and calls the completion. The destructor joins that thread.
 */
#include "loader/load_thread.h"

namespace cs::loader {

LoadThread::LoadThread(FlashJob job, const LoaderTexts& texts, LoaderSink& sink,
                       PortOpener openPort, Sleeper& sleeper, Completion completion) {
    thread_ =
        std::thread([this, job = std::move(job), &texts, &sink, openPort = std::move(openPort),
                     &sleeper, completion = std::move(completion)]() mutable {
            FlashSequence sequence(std::move(job), texts, sink, std::move(openPort), sleeper);
            const int code = sequence.run();
            // The result is stored before finished_, so a caller that sees finished() true reads
            // the final code.
            result_ = code;
            finished_ = true;
            // The completion runs on the worker thread, not on the caller's.
            if (completion) completion(code);
        });
}

LoadThread::~LoadThread() {
    wait();
}

void LoadThread::wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace cs::loader
