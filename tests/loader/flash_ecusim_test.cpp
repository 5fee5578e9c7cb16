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
    // ecu_ is kept beside the SimPort only to read the fault setting and the request count; sim_
    // does the actual port work.
    explicit CablePort(std::shared_ptr<ecusim::Ecu> ecu) : ecu_(ecu), sim_(ecu) {}
    bool setBaud(uint32_t baud) override { return sim_.setBaud(baud); }
    uint32_t baud() const override { return sim_.baud(); }
    bool purge() override { return sim_.purge(); }
    bool setBreak(bool on) override { return sim_.setBreak(on); }
    bool write(const uint8_t* d, size_t n, std::chrono::milliseconds t) override {
        // Once the cable is pulled, writes fail without reaching the ECU.
        return !pulled() && sim_.write(d, n, t);
    }
    long readSome(uint8_t* b, size_t max, serial::Clock::time_point deadline) override {
        // -1 reports a failed port read to timedRead, as with a vanished USB adapter, and differs
        // from a read that simply returns nothing.
        if (pulled()) return -1;
        return sim_.readSome(b, max, deadline);
    }
    void close() override { sim_.close(); }
    bool isOpen() const override { return sim_.isOpen(); }

  private:
    // Takes the ECU mutex because the request count and configuration are shared with the
    // simulated ECU. A negative disconnectAfter never pulls; otherwise every read and write fails
    // from the moment the request count reaches it.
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
    // Builds a fresh ECU for each call. side is a raw pointer into the LoaderSide now owned by
    // ecu, so it stays valid only while that ECU lives.
    void setUpEcu(bool empty, ecusim::LoaderSideConfig sideConfig = {}) {
        ecusim::EcuConfig config;
        config.empty = empty;
        ecu = std::make_shared<ecusim::Ecu>(config);
        auto handler = std::make_unique<ecusim::LoaderSide>(sideConfig);
        side = handler.get();
        ecu->addHandler(std::move(handler));
        ecu->addHandler(std::make_unique<ecusim::AppServices>());
    }

    // Runs the whole sequence on port name COM1 with the VKB address. The opener ignores the name
    // and always returns a CablePort on the current ecu, and the counting sleeper keeps the waits
    // from costing real time.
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
        // Clears the lines of the first pass so the checks below see only this run.
        sink = {};
        // Two blocks, records out of order, one of them 24-bit.
        const Bytes low = test::patternBytes(1000, 3);
        const Bytes high = test::patternBytes(333, 4);
        // The high block comes first in the file, so the sequence must place the records by
        // address and not by file order.
        std::string text = test::srecImage(0x020000, high, 3) + test::srecImage(0x8000, low);
        const auto path = test::writeTempFile("image.ULP", text);

        EXPECT_EQ(flash(path), kProgrammed);
        EXPECT_EQ(sink.lines.back(), "File loading ready (press OK to continue)");
        std::lock_guard lock(ecu->mutex);
        const auto& mem = ecu->memory();
        EXPECT_TRUE(std::equal(low.begin(), low.end(), mem.begin() + 0x8000));
        EXPECT_TRUE(std::equal(high.begin(), high.end(), mem.begin() + 0x020000));
        // With chunks of 42 bytes, 1000 bytes need 24 chunks (23 × 42 = 966, with 34 left over)
        // and 333 bytes need 8 (7 × 42 = 294, with 39 left over), 32 in all.
        EXPECT_EQ(side->state().chunksWritten, 24 + 8);
        EXPECT_EQ(side->state().crcErrors, 0);
        EXPECT_TRUE(side->state().historicRecordOk);
        if (!empty) {
            // Only an ECU that already held software is reconnected and identified, which adds the
            // "Used ECU" line and the two id lines after it.
            const auto used = std::find(sink.lines.begin(), sink.lines.end(), "Used ECU");
            ASSERT_NE(used, sink.lines.end());
            EXPECT_EQ(*(used + 1), "Hardware ID: 01.23.45.67.89");
            EXPECT_EQ(*(used + 2), "Software ID: 93.04.13");
        }
    }
}

TEST_F(FlashEcusimTest, PulledCableInTheMiddleEndsTheWriting) {
    ecusim::LoaderSideConfig config;
    // The image of 30 chunks loses its cable at chunk 5, leaving the writing nothing but
    // unanswered chunks.
    config.pullCableAtChunk = 5;
    setUpEcu(true, config);
    const auto path =
        test::writeTempFile("image.ULP", test::srecImage(0x1000, test::patternBytes(42 * 30)));
    EXPECT_EQ(flash(path), kWriteFailed);
    // The writing gives up after 13 failed chunks, and each failure is reported once even though
    // it is sent again.
    EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Error sending data"), 13);
    // The stop request also gets no answer once the cable is gone, so the close is reported as
    // incorrect.
    EXPECT_EQ(sink.lines.back(), "Communication closed incorrectly");
}

// A chunk the ECU never took must not end in success, whether it went unanswered or was
// answered with a bad status; the self check and the historic-zone record are not reached.
TEST_F(FlashEcusimTest, ChunkNeverAcceptedFailsTheWriting) {
    // A fault option string for parseLoaderFault, how many error lines it must produce, and their
    // text.
    struct Case {
        const char* fault;
        int errorLines;
        const char* errorLine;
    };
    // 42 × 200 bytes give exactly 200 chunks, so the cases at 194 and 199 hit the end of the
    // image, 199 being the last chunk.
    const Bytes bytes = test::patternBytes(42 * 200, 5);
    const auto path = test::writeTempFile("image.ULP", test::srecImage(0x1000, bytes));
    for (const Case& c : {Case{"silent-chunks:3:2", 2, "Error sending data"},
                          Case{"silent-chunks:10:1", 1, "Error sending data"},
                          Case{"silent-chunks:0:1", 1, "Error sending data"},
                          Case{"silent-chunks:194:1", 1, "Error sending data"},
                          Case{"silent-chunks:199:1", 1, "Error sending data"},
                          Case{"silent-chunks:20:5", 5, "Error sending data"},
                          Case{"chunk-status:10:2:3", 3, "CRC error in data"},
                          Case{"chunk-status:4:0:1", 1, "Error while flashing"}}) {
        SCOPED_TRACE(c.fault);
        ecusim::LoaderSideConfig config;
        ASSERT_TRUE(ecusim::parseLoaderFault(c.fault, config));
        setUpEcu(true, config);
        sink = {};
        EXPECT_EQ(flash(path), kWriteFailed);
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), c.errorLine), c.errorLines);
        // Whatever the fault, the writing ends with exactly one line saying the software in the
        // ECU is incomplete.
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(),
                             "Not all data was accepted by the ECU: the software in the ECU is "
                             "incomplete"),
                  1);
        EXPECT_EQ(std::count(sink.lines.begin(), sink.lines.end(), "Self check OK"), 0);
        // A failed writing never reaches the historic-zone record.
        EXPECT_FALSE(side->state().historicRecordSeen);
        EXPECT_EQ(sink.lines.back(), "File loading ready (press OK to continue)");
    }
}

// The ECU's own check looks at the memory it holds: a chunk that never reached it fails the
// check even when the loader goes on to ask for it.
TEST(LoaderSideSelfCheck, MemoryWithoutASentChunkFailsTheCheck) {
    struct Case {
        const char* fault;
        uint8_t status;
    };
    for (const Case& c :
         {Case{"erase-busy:0", 2}, Case{"silent-chunks:1:1", 8}, Case{"chunk-status:4:0:1", 8}}) {
        SCOPED_TRACE(c.fault);
        ecusim::LoaderSideConfig config;
        // With no busy polls, the first self-check status request gets the final answer.
        config.selfCheckBusyPolls = 0;
        ASSERT_TRUE(ecusim::parseLoaderFault(c.fault, config));
        // Drives a bare ECU straight through LoaderSide, already in diagnostic mode, with no port
        // or link involved.
        ecusim::Ecu ecu(ecusim::EcuConfig{});
        ecu.setSession(ecusim::Session::Diagnostic);
        ecusim::LoaderSide side(config);
        // Sends one request through the loader handler, requires it to be handled, and returns the
        // reply data.
        const auto ask = [&](Bytes data) {
            ecusim::Request request;
            request.data = std::move(data);
            ecusim::Reply reply;
            EXPECT_TRUE(side.handle(ecu, request, reply));
            return reply.data;
        };
        ask({0x27, 0x81});
        Bytes key{0x27, 0x82};
        key.insert(key.end(), ecusim::kLoaderSecurityKey.begin(), ecusim::kLoaderSecurityKey.end());
        // Requests the seed, then sends kLoaderSecurityKey, which unlocks the handler for erase
        // and writing.
        ask(key);
        ASSERT_EQ(ask({0x31, 0x81, 0x82, 0xF0, 0x5A}), (Bytes{0x71, 0x81}));
        for (uint32_t chunk = 0; chunk < 3; ++chunk) {
            // Chunk request: 34 82, a three-byte big-endian address 00 10 xx stepping by 42, the
            // length 42, and 42 data bytes. A CRC-16/X.25 over all of it then follows, low byte
            // first.
            Bytes request{0x34, 0x82, 0x00, 0x10, static_cast<uint8_t>(chunk * 42), 42};
            for (int i = 0; i < 42; ++i) request.push_back(static_cast<uint8_t>(chunk * 7 + i + 1));
            const uint16_t crc = crc16X25(request.data(), request.size());
            request.push_back(static_cast<uint8_t>(crc));
            request.push_back(static_cast<uint8_t>(crc >> 8));
            ask(request);
        }
        ask({0x31, 0x82, 0x00});
        // The status comes from the memory the handler holds, so the expected value depends only
        // on the fault: a chunk that was skipped or refused gives 8 even though all three were
        // sent.
        EXPECT_EQ(ask({0x31, 0x82, 0x01}), (Bytes{0x71, 0x82, c.status}));
    }
}

TEST_F(FlashEcusimTest, RefusedUnlockAndIgnoredStop) {
    ecusim::LoaderSideConfig config;
    ASSERT_TRUE(ecusim::parseLoaderFault("security:0x35", config));
    // Every key is refused with 0x35, and the stop request is ignored as well.
    ASSERT_TRUE(ecusim::parseLoaderFault("ignore-stop", config));
    setUpEcu(true, config);
    const auto path = test::writeTempFile("image.ULP", test::srecImage(0x1000, {1, 2, 3}));
    EXPECT_EQ(flash(path), kSecurityFailed);
    // The sequence tries to unlock six times before giving up.
    EXPECT_EQ(side->state().securityAttempts, 6);
    // The ignored stop adds no line after the refusal.
    EXPECT_EQ(sink.lines.back(), "Failed to unlock ECU: Invalid key.");
}

TEST(LoaderFaultOptions, ParseAndReject) {
    ecusim::LoaderSideConfig c;
    EXPECT_TRUE(ecusim::parseLoaderFault("silent-chunks:3:13", c));
    // silent-chunks takes the first silent chunk and how many chunks stay silent.
    EXPECT_EQ(c.silentChunkFrom, 3);
    EXPECT_EQ(c.silentChunkCount, 13);
    EXPECT_TRUE(ecusim::parseLoaderFault("security:0x22:2", c));
    // security takes the refusal code in hex and how many times it is given.
    EXPECT_EQ(c.securityRefusal, 0x22);
    EXPECT_EQ(c.securityRefusals, 2);
    EXPECT_TRUE(ecusim::parseLoaderFault("erase-status:8", c));
    EXPECT_EQ(c.eraseStatus, 8);
    // Rejected strings: an empty string, a missing field, an out-of-range number, a non-numeric
    // value, an unknown name, and a value on an option that takes none.
    for (const char* bad : {"", "silent-chunks:3", "chunk-status:300:1:1", "pull-cable:x",
                            "no-such-fault", "ignore-stop:1"})
        EXPECT_FALSE(ecusim::parseLoaderFault(bad, c)) << bad;
}

}  // namespace
}  // namespace cs::loader
