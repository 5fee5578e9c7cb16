#pragma once
// The loader's waits (wake-up pauses, retries, status polls) go through this interface so that
// tests can run the retry paths without spending real seconds.
#include <chrono>
#include <thread>

namespace cs::loader {

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class RealSleeper : public Sleeper {
  public:
    void sleep(std::chrono::milliseconds duration) override {
        std::this_thread::sleep_for(duration);
    }
};

}  // namespace cs::loader
