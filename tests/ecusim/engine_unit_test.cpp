// Parsing of the engine options and the value conversions the engine writes memory with.
#include <gtest/gtest.h>

#include "ecusim/engine.h"
#include "ecusim/memory_map.h"
#include "ecusim/options.h"

using namespace ecusim;

// A single number means a slope of 0, surrounding blanks are allowed, and an empty text, a
// trailing colon, a non-number, nan or three parts are refused; scenario names must round-trip,
// with case kept.
TEST(EngineOptions, WallFilmLinesInCoolantTemperature) {
    struct Case {
        const char* text;
        bool ok;
        double atZero, slope;
    } cases[] = {
        {"0.7", true, 0.7, 0},
        {"0.55:0.004", true, 0.55, 0.004},
        {"1600:-14", true, 1600, -14},
        {" 800 ", true, 800, 0},
        {"", false, 0, 0},
        {"abc", false, 0, 0},
        {"0.5:", false, 0, 0},
        {"0.5:x", false, 0, 0},
        {"nan", false, 0, 0},
        {"0.5:0.1:2", false, 0, 0},
    };
    for (const Case& c : cases) {
        LinearInT line{-1, -1};
        EXPECT_EQ(parseLinearInT(c.text, line), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_DOUBLE_EQ(line.atZero, c.atZero) << c.text;
        EXPECT_DOUBLE_EQ(line.slope, c.slope) << c.text;
    }
    for (const char* name : {"idle", "cruise", "transients", "static"}) {
        const auto s = parseScenario(name);
        ASSERT_TRUE(s) << name;
        EXPECT_STREQ(scenarioName(*s), name);
    }
    EXPECT_FALSE(parseScenario("Idle"));
}

namespace {

// The vector is taken by value, so adding the program name as argv[0] leaves the caller's list
// unchanged; an empty result means parsing went on without an exit code.
std::optional<int> parse(std::vector<const char*> args, CommandLine& out) {
    args.insert(args.begin(), "ecusim");
    return parseCommandLine(static_cast<int>(args.size()), args.data(), out);
}

}  // namespace

TEST(CommandLine, OptionsReachTheSetUp) {
    CommandLine cl;
    ASSERT_FALSE(parse({"--pty", "--trace", "--software", "74.04.03", "--type", "0x93",
                        "--scenario", "static", "--wall-film-x", "0.6:0.002", "--fault",
                        "no-answer:0.25", "--seed", "7", "--no-engine", "--virtual-time-ms", "20"},
                       cl));
    EXPECT_TRUE(cl.pty);
    EXPECT_TRUE(cl.trace);
    // --type replaces the first byte of the --software version, so 74.04.03 becomes 93.04.03.
    EXPECT_EQ(cl.setup.config.software, (std::array<uint8_t, 3>{0x93, 0x04, 0x03}));
    EXPECT_EQ(cl.setup.scenario, "static");
    EXPECT_DOUBLE_EQ(cl.setup.engine.wallFilmX.slope, 0.002);
    EXPECT_DOUBLE_EQ(cl.setup.config.faults.noAnswer, 0.25);
    EXPECT_EQ(cl.setup.engine.seed, 7u);  // the engine draws from the same seed
    EXPECT_FALSE(cl.setup.withEngine);
    EXPECT_EQ(cl.setup.virtualTimeMs, 20);
}

TEST(CommandLine, BadValuesAreUsageErrors) {
    const std::vector<std::vector<const char*>> cases = {
        {"--software", "93.4.13"},  {"--type", "0x100"},         {"--type", "x"},
        {"--wall-film-tau", "a:b"}, {"--fault", "sparks:0.1"},   {"--loader-fault", "nonsense"},
        {"--right-gain", "0"},      {"--virtual-time-ms", "-1"}, {"--no-such-option"},
    };
    for (const auto& args : cases) {
        CommandLine cl;
        // Every bad value, whichever option it belongs to, must return the usage exit code, while
        // --help returns kExitOk.
        EXPECT_EQ(parse(args, cl), kExitUsage) << args[0];
    }
    CommandLine cl;
    EXPECT_EQ(parse({"--help"}, cl), kExitOk);
}

// 9.8421 / 0.004 = 2460.5 rounds to 2461 = 0x099D, stored low byte first and read back as 9.844;
// with the offset -40, 89.6 becomes raw 130 and reads back as 90; -0.1 signed gives -25, which is
// 0xFFE7.
TEST(MemoryValues, WritesRoundLimitAndReadBack) {
    // A value the engine computes lands as the nearest raw step, limited to the parameter.
    struct Case {
        const char* what;
        ParameterSlot slot;
        double written, readBack;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"linear, rounded to the step",
         {0x100, 2, false, 0.004, 0, 1, 2},
         9.8421,
         9.844,
         {0x9D, 0x09}},
        {"offset", {0x100, 1, false, 1, -40, 1, 1}, 89.6, 90, {130}},
        {"unsigned stays at its top", {0x100, 1, false, 1, 0, 1, 1}, 300, 255, {0xFF}},
        {"unsigned stays at zero", {0x100, 2, false, 1, 0, 1, 2}, -12, 0, {0, 0}},
        {"signed negative", {0x100, 2, true, 0.004, 0, 1, 2}, -0.1, -0.1, {0xE7, 0xFF}},
        {"signed stays at its bottom", {0x100, 1, true, 1, 0, 1, 1}, -500, -128, {0x80}},
        {"integer", {0x100, 1, false, 0, 0, 0, 1}, 3, 3, {3}},
    };
    for (const Case& c : cases) {
        // Filling memory with 0xAA makes any byte written past the slot show up as changed.
        std::vector<uint8_t> memory(0x200, 0xAA);
        writePhysical(memory, c.slot.address, c.slot, c.written);
        EXPECT_NEAR(readPhysical(memory, c.slot.address, c.slot), c.readBack, 1e-6) << c.what;
        std::vector<uint8_t> stored(memory.begin() + c.slot.address,
                                    memory.begin() + c.slot.address + c.slot.size);
        EXPECT_EQ(stored, c.bytes) << c.what;
        EXPECT_EQ(memory[c.slot.address + c.slot.size], 0xAA) << c.what << ": wrote too much";
    }
}

TEST(MemoryValues, BitParameterKeepsTheOtherBits) {
    const ParameterSlot bit3{0x10, 1, false, 3, 0, 2, 1};
    std::vector<uint8_t> memory(0x20, 0);
    memory[0x10] = 0x81;
    // Bit 3 of 0x81 is set to give 0x89 and then cleared back to 0x81, leaving bits 0 and 7 alone.
    writePhysical(memory, 0x10, bit3, 1);
    EXPECT_EQ(memory[0x10], 0x89);
    EXPECT_EQ(readPhysical(memory, 0x10, bit3), 1);
    writePhysical(memory, 0x10, bit3, 0);
    EXPECT_EQ(memory[0x10], 0x81);
    EXPECT_EQ(readPhysical(memory, 0x10, bit3), 0);
}

TEST(MemoryValues, CountersWrapInsteadOfStopping) {
    const ParameterSlot stamp{0x10, 2, false, 0, 0, 0, 2};
    std::vector<uint8_t> memory(0x20, 0);
    // writePattern wraps where writePhysical would limit: 65541 leaves 5 in a two-byte slot.
    writePattern(memory, 0x10, stamp, 65536 + 5);
    EXPECT_EQ(readRaw(memory, 0x10, stamp), 5);
}

TEST(MemoryValues, AddressesWrapAt24Bits) {
    const ParameterSlot two{0xFFFFFF, 2, false, 1, 0, 1, 2};
    std::vector<uint8_t> memory(1u << 24, 0);
    // The second byte of a value at 0xFFFFFF lands at address 0, so the address wraps at 24 bits
    // and bytes are stored low byte first.
    writePhysical(memory, 0xFFFFFF, two, 0x1234);
    EXPECT_EQ(memory[0xFFFFFF], 0x34);
    EXPECT_EQ(memory[0], 0x12);
}
