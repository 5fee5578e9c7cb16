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

struct SoakCase {
    bool empty;
    std::vector<std::string> faults;
};

TEST(FlashSoak, NoFalseSuccessAndNoHangUnderEveryLoaderFault) {
    // Every fault kind, a few with more than one value; chunk faults at the first chunk, in
    // the middle, at the last chunk of a block and at the last chunk of the image. The ECU
    // answers its status polls at once unless a case asks otherwise, to keep the soak short.
    const std::vector<SoakCase> cases = {
        {true, {}},
        {false, {}},
        {true, {"silent-chunks:0:1"}},
        {false, {"silent-chunks:12:1"}},
        {true, {"silent-chunks:15:1"}},
        {true, {"silent-chunks:2:13"}},
        {true, {"chunk-status:4:3:1"}},
        {false, {"chunk-status:10:12:2"}},
        {true, {"pull-cable:7"}},
        {true, {"security:0x35"}},
        {false, {"security:0x22:2"}},
        {true, {"erase-status:4"}},
        {true, {"erase-status:8"}},
        {true, {"erase-busy:3"}},
        {true, {"refuse-erase"}},
        {true, {"self-check-status:4"}},
        {true, {"self-check-status:8"}},
        {true, {"self-check-busy:3"}},
        {true, {"refuse-self-check"}},
        {true, {"historic-status:4"}},
        {true, {"historic-status:8"}},
        {true, {"no-high-speed"}},
        {true, {"ignore-stop"}},
        {false, {"blank-record"}},
        {false, {"refuse-identification"}},
        {true, {"no-high-speed", "silent-chunks:3:1", "ignore-stop"}},
    };
    const SoakImage image;
    int runs = 0, successes = 0, falseSuccesses = 0;
    for (const auto& c : cases) {
        std::string name = c.empty ? "empty" : "programmed";
        ecusim::LoaderSideConfig config;
        config.eraseBusyPolls = 0;
        config.selfCheckBusyPolls = 0;
        for (const auto& f : c.faults) {
            ASSERT_TRUE(ecusim::parseLoaderFault(f, config)) << f;
            name += " " + f;
        }
        SCOPED_TRACE(name);
        EcuOnPty ecu(c.empty, config);
        ASSERT_FALSE(ecu.device().empty());
        auto run =
            std::async(std::launch::async, [&] { return flashOnPty(image.path, ecu.device()); });
        if (run.wait_for(kHangLimit) != std::future_status::ready) {
            std::fprintf(stderr, "flash did not end within the limit: %s\n", name.c_str());
            std::_Exit(1);  // the hung run cannot be joined
        }
        const int result = run.get();
        std::printf("%-60s result %d\n", name.c_str(), result);
        ++runs;
        const bool held = image.heldBy(ecu.memoryAfterStop());
        if (result == kProgrammed) {
            ++successes;
            if (!held) ++falseSuccesses;
            EXPECT_TRUE(held) << "result 0 without the image in memory";
        }
        if (c.faults.empty()) {
            EXPECT_EQ(result, kProgrammed);
        }
    }
    std::printf("soak: %d flashes, %d reported programmed, %d false successes, 0 hangs\n", runs,
                successes, falseSuccesses);
    EXPECT_EQ(falseSuccesses, 0);
}

}  // namespace
}  // namespace cs::loader
