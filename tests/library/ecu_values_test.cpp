// The ECU's values of a calibration: which places are read in which spans, what has no place,
// and a read through a connected thread on an in-process virtual ECU, whole or not at all.
#include "calibration/adjust/ecu_values.h"

#include <cstdio>
#include "calibration/adjust/calibration_diff.h"

#include "comm_fixture.h"

namespace cs::calibration {
namespace {

using commtest::CommFixture;

constexpr model::AddressMapping kVkb{};                        // offset 0xFF4000, threshold 0x18000
// Tracing the constant: 0x18000 + 0xFF4000 = 0x100C000, and subtracting 0x1000000 leaves the
// working copy of the threshold address.
constexpr uint32_t kWorking = 0x18000 + 0xFF4000 - 0x1000000;  // 0x00C000

// Linear with factor 1, so raw and shown values are equal; isSigned is stored as 1 or 0.
model::ParameterDescription described(int32_t id, int32_t kind, int32_t address, int32_t size,
                                      bool isSigned = false) {
    model::ParameterDescription p;
    p.id = id;
    p.name = "P" + std::to_string(id);
    p.kind = kind;
    p.address = address;
    p.size = size;
    p.isSigned = isSigned ? 1 : 0;
    p.conversion = model::kConversionLinear;
    p.factor = 1;
    return p;
}

// Two neighbouring values, a table of 4 elements 43 bytes on, a value below the threshold
// (written in place, so its working copy is itself) and one without an address.
model::t_software benchSoftware() {
    model::t_software sw;
    sw.identification = "93.04.13";
    sw.parameters.insert(described(10, model::kKindValue, 0x18000, 2, true));
    sw.parameters.insert(described(11, model::kKindValue, 0x18004, 1));
    auto table = described(20, model::kKindTable, 0x18030, 2);
    table.tableId = 7;
    sw.parameters.insert(table);
    // Table 7 gives parameter 20 four elements, which at 2 bytes each makes an 8-byte span.
    sw.tables.insert({7, 4, "", ""});
    // Address 0 is what leaves this parameter without a place.
    sw.parameters.insert(described(12, model::kKindValue, 0, 2));
    sw.parameters.insert(described(13, model::kKindValue, 0x100, 4));
    return sw;
}

model::t_version benchCalibration() {
    model::t_version cal("bench", "93.04.13");
    cal.setValue(10, -2);
    cal.setValue(11, 7);
    cal.setValue(12, 5);  // no address
    cal.setValue(13, 1000);
    cal.setValue(99, 3);                   // not described
    cal.setTable(20, {1, 2, 3, 4, 5, 6});  // two beyond the described count
    return cal;
}

TEST(EcuValuesPlan, GroupsNeighboursAndListsWhatHasNoPlace) {
    const auto sw = benchSoftware();
    const auto cal = benchCalibration();
    struct Case {
        EcuCopy copy;
        std::vector<std::pair<uint32_t, uint32_t>> spans;
    };
    // 10 at 0x18000 (2 bytes) and 11 at 0x18004 (1 byte) merge into one 5-byte span with the gap
    // included, and the table takes 8 bytes at 0x30 on. 13 lies below the threshold, so it stays
    // at 0x100 for both copies; Working moves only the others.
    for (const Case& c : {Case{EcuCopy::Working, {{0x100, 4}, {kWorking, 5}, {kWorking + 0x30, 8}}},
                          Case{EcuCopy::Stored, {{0x100, 4}, {0x18000, 5}, {0x18030, 8}}}}) {
        SCOPED_TRACE(ecuCopyText(c.copy));
        const ReadPlan plan = planEcuRead(cal, sw, kVkb, c.copy);
        std::vector<std::pair<uint32_t, uint32_t>> spans;
        for (const MemorySpan& s : plan.spans) spans.emplace_back(s.address, s.length);
        EXPECT_EQ(spans, c.spans);
        // 12 has address 0, 99 is not described, and 20 has two elements beyond the four
        // described.
        EXPECT_EQ(plan.notPlaced, (std::vector<int32_t>{12, 20, 99}));
    }
}

TEST(EcuValuesPlan, SpansBecomeValuesAndUnplacedPartsStayTheCalibrations) {
    const auto sw = benchSoftware();
    const auto cal = benchCalibration();
    const ReadPlan plan = planEcuRead(cal, sw, kVkb, EcuCopy::Stored);
    // Little-endian bytes: E8 03 is 1000, and FD FF as a signed two-byte value is -3. The AA bytes
    // fill the gap between 10 and 11 and belong to no value.
    const std::vector<std::vector<uint8_t>> bytes = {
        {0xE8, 0x03, 0x00, 0x00},                          // 13 = 1000
        {0xFD, 0xFF, 0xAA, 0xAA, 0x08},                    // 10 = -3, gap, 11 = 8
        {0x01, 0x00, 0x02, 0x00, 0x09, 0x00, 0x04, 0x00},  // table 20: element 2 is 9
    };
    const model::t_version ecu = valuesFromSpans(plan, bytes, cal, sw);
    EXPECT_EQ(ecu.name(), "bench");
    const auto diff = compareCalibrations(cal, ecu, &sw);
    EXPECT_EQ(diff.ids(), (std::vector<int32_t>{10, 11, 20}));
    EXPECT_EQ(ecu.valueOf(10), -3);
    ASSERT_NE(ecu.findTable(20), nullptr);
    // The table's last two elements have no place in the ECU, so they keep the calibration's 5 and
    // 6. 12 and 99 also keep their values.
    EXPECT_EQ(ecu.findTable(20)->elements, (std::vector<int32_t>{1, 2, 9, 4, 5, 6}));
    EXPECT_EQ(ecu.valueOf(12), 5);
    EXPECT_EQ(ecu.valueOf(99), 3);
}

// The demo's basic calibration is read in a few requests, not one per value and table.
TEST(EcuValuesPlan, TheDemoCalibrationTakesFewSpans) {
    const auto sw = ecusim::demo::demoSoftware("93.04.13");
    const auto cal = ecusim::demo::demoBasicCalibration("93.04.13");
    ASSERT_TRUE(sw && cal);
    const ReadPlan plan = planEcuRead(*cal, *sw, model::mappingForType(0x93), EcuCopy::Working);
    uint32_t bytes = 0;
    for (const MemorySpan& s : plan.spans) bytes += s.length;
    std::printf("demo: %zu places in %zu spans, %u bytes\n", plan.places.size(), plan.spans.size(),
                bytes);
    EXPECT_GT(plan.places.size(), 40u);
    // More than 40 places must fit into at most four spans.
    EXPECT_LE(plan.spans.size(), 4u);
}

// connect gives COM1 a simulated ECU, then waits until the thread is connected and has sent a
// keep-alive. put writes straight into the ECU's memory under the ECU's mutex.
struct EcuValuesRead : CommFixture {
    void connect() {
        ecus["COM1"] = commtest::makeEcu("93.04.13");
        startThread();
        ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    }
    void put(uint32_t address, std::vector<uint8_t> bytes) {
        std::lock_guard lock(ecus["COM1"]->mutex);
        std::copy(bytes.begin(), bytes.end(), ecus["COM1"]->memory().begin() + address);
    }
};

TEST_F(EcuValuesRead, ReadsTheWorkingCopyInOneRequestPerSpan) {
    connect();
    const auto sw = benchSoftware();
    const auto cal = benchCalibration();
    put(0x100, {0xE8, 0x03, 0x00, 0x00});
    // FE FF is -2 and 07 is 7, equal to the calibration. The table reads 1, 2, 3, 7 against the
    // calibration's 1, 2, 3, 4, so only 20 differs.
    put(kWorking, {0xFE, 0xFF, 0x00, 0x00, 0x07});
    put(kWorking + 0x30, {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x07, 0x00});
    // The ECU counts on the communication thread: read its count under its lock.
    auto requestsServed = [this] {
        std::lock_guard lock(ecus["COM1"]->mutex);
        return ecus["COM1"]->requestCount();
    };
    const int before = requestsServed();
    const EcuReading reading = readEcuValues(*thread, cal, sw, EcuCopy::Working);
    ASSERT_EQ(reading.result, 0) << reading.error;
    // One request for each of the three spans.
    EXPECT_EQ(reading.requests, 3);
    // Keep-alives may run between, but never one request per parameter.
    EXPECT_LE(requestsServed() - before, 5);
    EXPECT_EQ(compareCalibrations(cal, reading.values, &sw).ids(), (std::vector<int32_t>{20}));
    EXPECT_EQ(reading.notPlaced, (std::vector<int32_t>{12, 20, 99}));
}

TEST_F(EcuValuesRead, AFailedReadComparesNothing) {
    connect();
    const auto sw = benchSoftware();
    // Between claimLink and releaseLink the fault is set to disconnect one request past the ECU's
    // current count.
    thread->claimLink();
    {
        std::lock_guard lock(ecus["COM1"]->mutex);
        ecus["COM1"]->config().faults.disconnectAfter = ecus["COM1"]->requestCount() + 1;
    }
    thread->releaseLink();
    const EcuReading reading = readEcuValues(*thread, benchCalibration(), sw, EcuCopy::Working);
    EXPECT_EQ(reading.result, 1);
    EXPECT_NE(reading.error.find("did not answer"), std::string::npos) << reading.error;
    // A failed read returns no values at all, rather than part of a calibration.
    EXPECT_EQ(reading.values.valueCount(), 0);
}

TEST_F(EcuValuesRead, WithoutAConnectionNothingIsRead) {
    // No ECU is registered, so there is no connection and the read fails without sending a
    // request.
    startThread();
    const auto sw = benchSoftware();
    const EcuReading reading = readEcuValues(*thread, benchCalibration(), sw, EcuCopy::Stored);
    EXPECT_EQ(reading.result, 1);
    EXPECT_EQ(reading.requests, 0);
}

}  // namespace
}  // namespace cs::calibration
