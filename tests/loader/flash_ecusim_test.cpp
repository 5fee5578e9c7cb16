// The programming sequence against the virtual ECU, in process.
#include <gtest/gtest.h>

#include "ecusim/app_services.h"
#include "ecusim/ecu.h"
#include "ecusim/loader_side.h"
#include "ecusim/sim_port.h"
#include "loader/flash_sequence.h"
#include "loader/loader_test_support.h"

namespace cs::loader {
namespace {

using test::Bytes;

// The in-process port, failing its reads once the cable is pulled (the USB adapter is gone).
class CablePort : public serial::SerialPort {
  public:
    explicit CablePort(std::shared_ptr<ecusim::Ecu> ecu) : ecu_(ecu), sim_(ecu) {}
    bool setBaud(uint32_t baud) override { return sim_.setBaud(baud); }
    uint32_t baud() const override { return sim_.baud(); }
    bool purge() override { return sim_.purge(); }
    bool setBreak(bool on) override { return sim_.setBreak(on); }
    bool write(const uint8_t* d, size_t n, std::chrono::milliseconds t) override {
        return !pulled() && sim_.write(d, n, t);
    }
    long readSome(uint8_t* b, size_t max, serial::Clock::time_point deadline) override {
        if (pulled()) return -1;
        return sim_.readSome(b, max, deadline);
    }
    void close() override { sim_.close(); }
    bool isOpen() const override { return sim_.isOpen(); }

  private:
    bool pulled() const {
        std::lock_guard lock(ecu_->mutex);
        const int after = ecu_->config().faults.disconnectAfter;
        return after >= 0 && ecu_->requestCount() >= after;
    }
    std::shared_ptr<ecusim::Ecu> ecu_;
    ecusim::SimPort sim_;
};

class FlashEcusimTest : public ::testing::Test {
  protected:
    void setUpEcu(bool empty, ecusim::LoaderSideConfig sideConfig = {}) {
        ecusim::EcuConfig config;
        config.empty = empty;
        ecu = std::make_shared<ecusim::Ecu>(config);
        auto handler = std::make_unique<ecusim::LoaderSide>(sideConfig);
        side = handler.get();
        ecu->addHandler(std::move(handler));
        ecu->addHandler(std::make_unique<ecusim::AppServices>());
    }

    int flash(const std::string& image) {
        FlashSequence sequence(
            {image, "COM1", kEcuAddressVkb}, texts, sink,
            [this](const std::string&) -> std::unique_ptr<serial::SerialPort> {
                return std::make_unique<CablePort>(ecu);
            },
            sleeper);
        return sequence.run();
    }

    std::shared_ptr<ecusim::Ecu> ecu;
    ecusim::LoaderSide* side = nullptr;
    LoaderTexts texts;
    test::RecordingSink sink;
    test::CountingSleeper sleeper;
};

TEST_F(FlashEcusimTest, FlashedMemoryEqualsTheImageBytes) {
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty ECU" : "programmed ECU");
        setUpEcu(empty);
        sink = {};
        // Two blocks, records out of order, one of them 24-bit.
        const Bytes low = test::patternBytes(1000, 3);
        const Bytes high = test::patternBytes(333, 4);
        std::string text = test::srecImage(0x020000, high, 3) + test::srecImage(0x8000, low);
        const auto path = test::writeTempFile("image.ULP", text);

        EXPECT_EQ(flash(path), kProgrammed);
        EXPECT_EQ(sink.lines.back(), "File loading ready (press OK to continue)");
        std::lock_guard lock(ecu->mutex);
        const auto& mem = ecu->memory();
        EXPECT_TRUE(std::equal(low.begin(), low.end(), mem.begin() + 0x8000));
        EXPECT_TRUE(std::equal(high.begin(), high.end(), mem.begin() + 0x020000));
        EXPECT_EQ(side->state().chunksWritten, 24 + 8);
        EXPECT_EQ(side->state().crcErrors, 0);
        EXPECT_TRUE(side->state().historicRecordOk);
        if (!empty) {
            const auto used = std::find(sink.lines.begin(), sink.lines.end(), "Used ECU");
            ASSERT_NE(used, sink.lines.end());
            EXPECT_EQ(*(used + 1), "Hardware ID: 01.23.45.67.89");
            EXPECT_EQ(*(used + 2), "Software ID: 93.04.13");
        }
    }
}

TEST_F(FlashEcusimTest, PulledCableInTheMiddleEndsTheWriting) {
    ecusim::LoaderSideConfig config;
    config.pullCableAtChunk = 5;
    setUpEcu(true, config);
    const auto path =
        test::writeTempFile("image.ULP", test::srecImage(0x1000, test::patternBytes(42 * 30)));
    EXPECT_EQ(flash(path), kWriteFailed);
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Error sending data"), 13);
    EXPECT_EQ(sink.lines.back(), "Communication closed incorrectly");
}

TEST_F(FlashEcusimTest, ChunkStatusFaultsReachTheSelfCheck) {
    ecusim::LoaderSideConfig config;
    ASSERT_TRUE(ecusim::parseLoaderFault("chunk-status:10:2:3", config));
    setUpEcu(true, config);
    const auto path =
        test::writeTempFile("image.ULP", test::srecImage(0x1000, test::patternBytes(42 * 8)));
    EXPECT_EQ(flash(path), kSelfCheckFailed);
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "CRC error in data"), 3);
    EXPECT_EQ(sink.lines[sink.lines.size() - 2], "Checking flash: Error in software zone");
}

TEST_F(FlashEcusimTest, RefusedUnlockAndIgnoredStop) {
    ecusim::LoaderSideConfig config;
    ASSERT_TRUE(ecusim::parseLoaderFault("security:0x35", config));
    ASSERT_TRUE(ecusim::parseLoaderFault("ignore-stop", config));
    setUpEcu(true, config);
    const auto path = test::writeTempFile("image.ULP", test::srecImage(0x1000, {1, 2, 3}));
    EXPECT_EQ(flash(path), kSecurityFailed);
    EXPECT_EQ(side->state().securityAttempts, 6);
    EXPECT_EQ(sink.lines.back(), "Failed to unlock ECU: Invalid key.");
}

TEST(LoaderFaultOptions, ParseAndReject) {
    ecusim::LoaderSideConfig c;
    EXPECT_TRUE(ecusim::parseLoaderFault("silent-chunks:3:13", c));
    EXPECT_EQ(c.silentChunkFrom, 3);
    EXPECT_EQ(c.silentChunkCount, 13);
    EXPECT_TRUE(ecusim::parseLoaderFault("security:0x22:2", c));
    EXPECT_EQ(c.securityRefusal, 0x22);
    EXPECT_EQ(c.securityRefusals, 2);
    EXPECT_TRUE(ecusim::parseLoaderFault("erase-status:8", c));
    EXPECT_EQ(c.eraseStatus, 8);
    for (const char* bad : {"", "silent-chunks:3", "chunk-status:300:1:1", "pull-cable:x",
                            "no-such-fault", "ignore-stop:1"})
        EXPECT_FALSE(ecusim::parseLoaderFault(bad, c)) << bad;
}

}  // namespace
}  // namespace cs::loader
