// A bounded soak: the programming sequence over a pseudo-terminal, with real waits, against the
// virtual ECU under every loader fault it offers. No run may report success without the image
// in the ECU's memory, and every run must end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "ecusim/app_services.h"
#include "ecusim/ecu.h"
#include "ecusim/loader_side.h"
#include "ecusim/pty_server.h"
#include "loader/flash_sequence.h"
#include "loader/loader_ports.h"
#include "loader/loader_test_support.h"

namespace cs::loader {
namespace {

using test::Bytes;

// Longest a flash of the soak image may take under any fault: six refused unlocks at one
// second each, plus the status polls and a few time-outs.
constexpr auto kHangLimit = std::chrono::seconds(60);

// The virtual ECU served on a pseudo-terminal from its own thread.
class EcuOnPty {
  public:
    EcuOnPty(bool empty, const ecusim::LoaderSideConfig& loaderConfig) {
        ecusim::EcuConfig config;
        config.empty = empty;
        ecu_ = std::make_shared<ecusim::Ecu>(config);
        ecu_->addHandler(std::make_unique<ecusim::LoaderSide>(loaderConfig));
        ecu_->addHandler(std::make_unique<ecusim::AppServices>());
        server_ = std::make_unique<ecusim::PtyServer>(ecu_, false);
        device_ = server_->open();
        thread_ = std::thread([this] { server_->run(stop_); });
    }
    ~EcuOnPty() { stopServing(); }

    const std::string& device() const { return device_; }
    // Stops the server so that the memory can be read without a race.
    const std::vector<uint8_t>& memoryAfterStop() {
        stopServing();
        return ecu_->memory();
    }

  private:
    void stopServing() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    std::shared_ptr<ecusim::Ecu> ecu_;
    std::unique_ptr<ecusim::PtyServer> server_;
    std::string device_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct SoakImage {
    uint32_t lowAt = 0x8000;
    Bytes low = test::patternBytes(42 * 12 + 5, 9);
    uint32_t highAt = 0x020000;
    Bytes high = test::patternBytes(100, 11);
    std::string path;

    SoakImage() {
        path = test::writeTempFile("soak.ULP",
                                   test::srecImage(lowAt, low) + test::srecImage(highAt, high, 3));
    }
    bool heldBy(const std::vector<uint8_t>& memory) const {
        return std::equal(low.begin(), low.end(), memory.begin() + lowAt) &&
               std::equal(high.begin(), high.end(), memory.begin() + highAt);
    }
};

int flashOnPty(const std::string& image, const std::string& device) {
    LoaderTexts texts;
    test::RecordingSink sink;
    RealSleeper sleeper;
    FlashSequence sequence({image, device, kEcuAddressVkb}, texts, sink, openLoaderPort, sleeper);
    return sequence.run();
}

TEST(FlashSoak, NoFalseSuccessAndNoHangUnderEveryLoaderFault) {
    // Every fault kind, a few with more than one value; chunk faults at the first chunk, in
    // the middle, at the last chunk of a block and at the last chunk of the image.
    const std::vector<std::vector<std::string>> faultSets = {
        {},
        {"silent-chunks:0:1"},
        {"silent-chunks:5:2"},
        {"silent-chunks:12:1"},
        {"silent-chunks:15:1"},
        {"silent-chunks:2:13"},
        {"chunk-status:4:3:1"},
        {"chunk-status:10:12:2"},
        {"pull-cable:0"},
        {"pull-cable:7"},
        {"security:0x35"},
        {"security:0x22:2"},
        {"erase-status:0"},
        {"erase-status:4"},
        {"erase-status:8"},
        {"erase-busy:6"},
        {"refuse-erase"},
        {"self-check-status:0"},
        {"self-check-status:4"},
        {"self-check-status:8"},
        {"self-check-busy:6"},
        {"refuse-self-check"},
        {"historic-status:4"},
        {"historic-status:8"},
        {"no-high-speed"},
        {"ignore-stop"},
        {"blank-record"},
        {"refuse-identification"},
        {"no-high-speed", "silent-chunks:3:1", "ignore-stop"},
    };
    const SoakImage image;
    int runs = 0, successes = 0, falseSuccesses = 0;
    for (bool empty : {true, false}) {
        for (const auto& faults : faultSets) {
            std::string name = empty ? "empty" : "programmed";
            ecusim::LoaderSideConfig config;
            for (const auto& f : faults) {
                ASSERT_TRUE(ecusim::parseLoaderFault(f, config)) << f;
                name += " " + f;
            }
            SCOPED_TRACE(name);
            EcuOnPty ecu(empty, config);
            ASSERT_FALSE(ecu.device().empty());
            auto run = std::async(std::launch::async,
                                  [&] { return flashOnPty(image.path, ecu.device()); });
            if (run.wait_for(kHangLimit) != std::future_status::ready) {
                std::fprintf(stderr, "flash did not end within the limit: %s\n", name.c_str());
                std::_Exit(1);  // the hung run cannot be joined
            }
            const int result = run.get();
            ++runs;
            const bool held = image.heldBy(ecu.memoryAfterStop());
            if (result == kProgrammed) {
                ++successes;
                if (!held) ++falseSuccesses;
                EXPECT_TRUE(held) << "result 0 without the image in memory";
            }
            if (faults.empty()) {
                EXPECT_EQ(result, kProgrammed);
            }
        }
    }
    std::printf("soak: %d flashes, %d reported programmed, %d false successes, 0 hangs\n", runs,
                successes, falseSuccesses);
    EXPECT_EQ(falseSuccesses, 0);
}

}  // namespace
}  // namespace cs::loader
