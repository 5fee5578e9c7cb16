// Calibration upload and save-in-ECU through a connected thread.
#include "comm/upload.h"
#include "comm_fixture.h"
#include "model/memory_image.h"
#include "model/software.h"
#include "model/version.h"

using namespace commtest;

namespace {

// Counts open and close calls and keeps every (done, total) pair in order.
struct ProgressLog : cs::comm::UploadProgressSink {
    std::vector<std::pair<long, long>> updates;
    int opened = 0, closed = 0;
    void open() override { ++opened; }
    void update(long done, long total) override { updates.emplace_back(done, total); }
    void close() override { ++closed; }
};

// A description whose values and tables span 40 bytes from 0x18010.
std::unique_ptr<cs::model::t_software> fortyByteSoftware() {
    auto sw = std::make_unique<cs::model::t_software>();
    sw->identification = "93.04.13";
    cs::model::ParameterDescription a;
    a.name = "First";
    a.kind = 2;
    a.address = 0x18010;
    a.size = 2;
    a.id = 500;
    a.conversion = 1;
    a.factor = 1;
    sw->parameters.insert(a);
    cs::model::ParameterDescription b = a;
    b.name = "Last";
    // Last starts 36 bytes in and is 4 bytes long, so the span ends exactly 40 bytes after
    // 0x18010.
    b.address = 0x18010 + 36;
    b.size = 4;
    b.id = 501;
    sw->parameters.insert(b);
    return sw;
}

}  // namespace

struct UploadFixture : CommFixture {
    // The faults go to the ECU before the thread starts.
    void connect(ecusim::Faults faults = {}) {
        ecus["COM1"] = makeEcu("93.04.13", 0, faults);
        startThread();
        // Connected, checked and described: the first keep-alive has run.
        ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    }
};

TEST_F(UploadFixture, FortyBytesGoAsTwoBlocksOf16AndOneOf8) {
    connect();
    auto sw = fortyByteSoftware();
    cs::model::t_version cal("test", "93.04.13");
    cal.setValue(500, 0x1234);
    cal.setValue(501, 0x0A0B0C0D);
    ProgressLog progress;
    auto before = ecus["COM1"]->writeLog().size();
    ASSERT_EQ(cs::comm::uploadCalibration(*thread, &cal, sw.get(), &progress), 0);
    // The 40 bytes go as 16, 16 and 8; progress is reported after the first two blocks only, not
    // after the last.
    EXPECT_EQ(progress.updates, (std::vector<std::pair<long, long>>{{16, 40}, {32, 40}}));
    EXPECT_EQ(progress.opened, 1);
    EXPECT_EQ(progress.closed, 1);
    auto log = ecus["COM1"]->writeLog();
    ASSERT_EQ(log.size() - before, 3u);
    // 0x18010 + 0xFF4000 masked to 24 bits is 0xC010, where the first block lands.
    const uint32_t base = (0x18010 + 0xFF4000) & 0xFFFFFF;
    EXPECT_EQ(log[before].address, base);
    EXPECT_EQ(log[before].bytes.size(), 16u);
    EXPECT_EQ(log[before + 2].address, base + 32);
    EXPECT_EQ(log[before + 2].bytes.size(), 8u);
    // Values go low byte first: 0x1234 gives 0x34 0x12, and 0x0A0B0C0D at offset 36 fills bytes 4
    // to 7 of the third block, 0x0D up to 0x0A.
    EXPECT_EQ(log[before].bytes[0], 0x34);
    EXPECT_EQ(log[before].bytes[1], 0x12);
    EXPECT_EQ(log[before + 2].bytes[4], 0x0D);
    EXPECT_EQ(log[before + 2].bytes[7], 0x0A);
}

// With no ECU the upload returns -1 without ever opening the progress sink.
TEST_F(UploadFixture, NoConnectionGivesMinusOneWithoutProgress) {
    startThread();
    auto sw = fortyByteSoftware();
    cs::model::t_version cal("test", "93.04.13");
    ProgressLog progress;
    EXPECT_EQ(cs::comm::uploadCalibration(*thread, &cal, sw.get(), &progress), -1);
    EXPECT_EQ(progress.opened, 0);
    EXPECT_TRUE(progress.updates.empty());
}

TEST_F(UploadFixture, AFailingBlockStopsTheUploadWithOne) {
    connect();
    auto sw = fortyByteSoftware();
    cs::model::t_version cal("test", "93.04.13");
    // Holding the line keeps the thread from sending requests while the fault limit is set from
    // the ECU's request count.
    thread->claimLink();
    // The line dies after the next request: the first block is written, the second fails.
    {
        std::lock_guard lock(ecus["COM1"]->mutex);
        ecus["COM1"]->config().faults.disconnectAfter = ecus["COM1"]->requestCount() + 1;
    }
    thread->releaseLink();
    ProgressLog progress;
    // A result of 1, a single progress step and a closed sink: the sink is closed on failure as
    // well.
    EXPECT_EQ(cs::comm::uploadCalibration(*thread, &cal, sw.get(), &progress), 1);
    EXPECT_EQ(progress.updates, (std::vector<std::pair<long, long>>{{16, 40}}));
    EXPECT_EQ(progress.closed, 1);
}

// After a full upload, saving writes three words in this order, to parameters 4037, 1629 and 3054.
// Each address follows the same mapping as the uploads, and no error is shown.
TEST_F(UploadFixture, SaveInEcuWordsWithTheOffsetRule) {
    connect();
    ASSERT_NE(software.current, nullptr);
    auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    ASSERT_EQ(cs::comm::uploadCalibration(*thread, cal.get(), software.current.get(), nullptr), 0);
    auto before = ecus["COM1"]->writeLog().size();
    cs::comm::saveInEcu(*thread, software.current.get(), dialogs, &language);
    auto log = ecus["COM1"]->writeLog();
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected = {
        {4037, {0x5A, 0xA5}}, {1629, {0xEC, 0xEC}}, {3054, {0x69, 0x3C}}};
    ASSERT_EQ(log.size() - before, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto* p = software.current->parameters.byId(expected[i].first);
        ASSERT_NE(p, nullptr);
        uint32_t address = static_cast<uint32_t>(p->address);
        if (address >= 0x18000) address = (address + 0xFF4000) & 0xFFFFFF;
        EXPECT_EQ(log[before + i].address, address) << expected[i].first;
        EXPECT_EQ(log[before + i].bytes, expected[i].second) << expected[i].first;
    }
    EXPECT_TRUE(dialogs.texts(cs::ScriptedDialogs::Kind::Error).empty());
}

TEST_F(UploadFixture, FaultyLineNeverReportsAPartialUploadAsDone) {
    ecusim::Faults faults;
    faults.noAnswer = 0.025;
    faults.badChecksum = 0.025;
    connect(faults);
    ASSERT_NE(software.current, nullptr);
    auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    ASSERT_NE(cal, nullptr);
    // Up to six uploads run. A lost connection or a failed upload just moves on, but any upload
    // that returns 0 must have every image byte in the ECU at its block write address, read under
    // the ECU's mutex.
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!waitFor([&] { return thread->connected(); })) continue;
        int result =
            cs::comm::uploadCalibration(*thread, cal.get(), software.current.get(), nullptr);
        if (result != 0) continue;
        auto image = cs::model::makeUploadImage(*cal, *software.current);
        ASSERT_TRUE(image);
        std::lock_guard lock(ecus["COM1"]->mutex);
        for (size_t i = 0; i < image->bytes.size(); ++i)
            ASSERT_EQ(ecus["COM1"]->read8(cs::model::blockWriteAddress(
                          thread->addressMapping(), image->start + static_cast<uint32_t>(i))),
                      image->bytes[i]);
    }
}

TEST_F(UploadFixture, SaveInEcuFollowsTheTypeOfTheUpload) {
    connect();
    ASSERT_NE(software.current, nullptr);
    // Before any upload the type is not known.
    cs::comm::saveInEcu(*thread, software.current.get(), dialogs, &language);
    EXPECT_EQ(dialogs.texts(cs::ScriptedDialogs::Kind::Error),
              std::vector<std::string>{"Undefined ECUType: don't know how to save..."});

    // Uploaded, then the line dropped: the writes are skipped, and nothing is said.
    auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    ASSERT_EQ(cs::comm::uploadCalibration(*thread, cal.get(), software.current.get(), nullptr), 0);
    // Suspending the search drops the connection; saving then writes nothing and adds no second
    // error.
    thread->setSearchSuspended(true);
    ASSERT_TRUE(waitFor([&] { return !thread->connected(); }));
    auto before = ecus["COM1"]->writeLog().size();
    cs::comm::saveInEcu(*thread, software.current.get(), dialogs, &language);
    EXPECT_EQ(ecus["COM1"]->writeLog().size(), before);
    EXPECT_EQ(dialogs.texts(cs::ScriptedDialogs::Kind::Error).size(), 1u);
}
