// The programming sequence against a scripted ECU that answers at once.
#include <gtest/gtest.h>

#include <map>

#include "loader/flash_sequence.h"
#include "loader/loader_frame.h"
#include "loader/loader_test_support.h"

namespace cs::loader {
namespace {

using test::Bytes;
using test::CountingSleeper;
using test::RecordingSink;
using test::ScriptedEcu;
using test::ScriptedPort;

// Data shorter than the prefix never matches.
bool startsWith(const Bytes& data, std::initializer_list<uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Matches chunk write requests; used both as a silence predicate and to pick chunks out of the
// ECU's log.
bool isChunk(const Bytes& r) {
    return startsWith(r, {0x34, 0x82});
}

class FlashSequenceTest : public ::testing::Test {
  protected:
    void useImage(const Bytes& data, uint32_t address = 0x4000) {
        // Writes the bytes as a temporary S-record file; the address defaults to 0x4000.
        imagePath = test::writeTempFile("image.ULP", test::srecImage(address, data, 3));
    }

    int run(uint8_t ecuAddress = kEcuAddressVkb) {
        // The scripted ECU gets the same address the sequence targets. The opener counts opens and
        // records the requested name, and it returns nullptr while portMissing is set to stand for
        // a port that cannot be opened.
        ecu->address = ecuAddress;
        FlashSequence sequence(
            {imagePath, "COM3", ecuAddress}, texts, sink,
            [this](const std::string& name) -> std::unique_ptr<serial::SerialPort> {
                ++opens;
                openedName = name;
                if (portMissing) return nullptr;
                return std::make_unique<ScriptedPort>(ecu);
            },
            sleeper);
        return sequence.run();
    }

    // Every chunk request the ECU saw, repeats included, in the order they arrived.
    std::vector<Bytes> chunks() const { return ecu->requestsStartingWith({0x34, 0x82}); }
    long count(const std::string& line) const {
        return std::count(sink.lines.begin(), sink.lines.end(), line);
    }

    // Shared between the test and each ScriptedPort it opens. Table tests replace it per case so
    // request logs and answers start empty.
    std::shared_ptr<ScriptedEcu> ecu = std::make_shared<ScriptedEcu>();
    LoaderTexts texts;
    RecordingSink sink;
    CountingSleeper sleeper;
    std::string imagePath;
    bool portMissing = false;
    int opens = 0;
    std::string openedName;
};

TEST_F(FlashSequenceTest, EmptyEcuIsProgrammedWithEveryStepReported) {
    useImage(test::patternBytes(100));
    EXPECT_EQ(run(), kProgrammed);
    const std::vector<std::string> expected{"Processing file. . . ",
                                            "COM3 opened for communication",
                                            "Communication started up",
                                            "",
                                            "Empty ECU",
                                            "ECU unlocked.",
                                            "Erasing. . .",
                                            "Erasing flash done",
                                            "Baudrate switched to high speed",
                                            "Loading",
                                            "Checking. . .",
                                            "Self check OK",
                                            "File loading ready (press OK to continue)"};
    // The "Empty ECU" path skips identification, and every step from opening the port to the final
    // prompt adds exactly one line.
    EXPECT_EQ(sink.lines, expected);
    EXPECT_TRUE(ecu->closed);
    // The last progress report shows the full 10 of 10.
    EXPECT_EQ(sink.progressLog.back(), std::make_pair(10, 10));
    // The historic-zone record goes out exactly as the ECU expects it.
    const auto historic = ecu->requestsStartingWith({0x34, 0x83});
    ASSERT_EQ(historic.size(), 1u);
    // The single 34 83 request must be the fixed historic-zone record, byte for byte.
    EXPECT_EQ(historic[0], historicZoneRecord());
    // Everything after the speed switch runs at 57600 baud.
    for (const auto& seen : ecu->seen) {
        if (isChunk(seen.data)) {
            // Only chunks are checked, because the requests before the speed switch still go at
            // 10400.
            EXPECT_EQ(seen.baud, 57600u);
        }
    }
}

TEST_F(FlashSequenceTest, HistoricZoneRecordCarriesItsOwnCrc) {
    const auto& record = historicZoneRecord();
    ASSERT_EQ(record.size(), 56u);
    // The last two of the 56 bytes hold the CRC of the first 54, and that CRC is fixed at 0xCED3.
    EXPECT_EQ(crc16X25(record.data(), 54), 0xCED3);
}

TEST_F(FlashSequenceTest, BlockOf85BytesGoesAsChunksOf42_42_1) {
    const Bytes data = test::patternBytes(85);
    useImage(data, 0x012340);
    ASSERT_EQ(run(), kProgrammed);
    const auto sent = chunks();
    ASSERT_EQ(sent.size(), 3u);
    const size_t lengths[] = {42, 42, 1};
    uint32_t address = 0x012340;
    size_t offset = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Bytes& r = sent[i];
        // Each chunk adds 8 bytes around its data: 34 82, three address bytes, the length byte and
        // two CRC bytes.
        EXPECT_EQ(r.size(), lengths[i] + 8);  // frame data length 50, 50, 9
        // The address goes big-endian, and each chunk's address starts right where the previous
        // chunk ended.
        EXPECT_EQ(r[2], (address >> 16) & 0xFF);
        EXPECT_EQ(r[3], (address >> 8) & 0xFF);
        EXPECT_EQ(r[4], address & 0xFF);
        EXPECT_EQ(r[5], lengths[i]);
        EXPECT_EQ(Bytes(r.begin() + 6, r.end() - 2),
                  Bytes(data.begin() + offset, data.begin() + offset + lengths[i]));
        const uint16_t crc = crc16X25(r.data(), r.size() - 2);
        // The CRC covers every byte before it and is sent low byte first.
        EXPECT_EQ(r[r.size() - 2], crc & 0xFF);
        EXPECT_EQ(r[r.size() - 1], crc >> 8);
        address += lengths[i];
        offset += lengths[i];
    }
    // Progress: bytes written x 200 / total after each chunk, then full.
    std::vector<std::pair<int, int>> writing;
    bool inWrite = false;
    for (auto p : sink.progressLog) {
        // Progress on a scale of 200 marks the start of the writing; earlier steps use other
        // scales and are skipped.
        if (p == std::make_pair(0, 200)) inWrite = true;
        if (inWrite && p.second == 200) writing.push_back(p);
    }
    const std::vector<std::pair<int, int>> expected{
        {0, 200}, {98, 200}, {197, 200}, {200, 200}, {200, 200}};
    EXPECT_EQ(writing, expected);
}

TEST_F(FlashSequenceTest, ThirteenUnansweredChunksEndTheWriting) {
    useImage(test::patternBytes(42 * 20));
    ecu->silent = isChunk;
    EXPECT_EQ(run(), kWriteFailed);
    // 13 failed chunks, each sent three times, stop the writing before the seven chunks that
    // remain.
    EXPECT_EQ(chunks().size(), 13u * 3);  // each chunk sent again twice
    EXPECT_EQ(count("Error sending data"), 13);
    // A failed writing never starts the self check.
    EXPECT_TRUE(ecu->requestsStartingWith({0x31, 0x82}).empty());  // no self check
    EXPECT_EQ(sink.lines.back(), "File loading ready (press OK to continue)");
}

// Refused chunks do not stop the writing, but the image is not in the ECU: the writing fails
// at its end, before the self check.
// A chunk whose answer went missing is sent again, up to twice; a status answer is final.
TEST_F(FlashSequenceTest, UnansweredChunkIsSentAgainUpToTwice) {
    struct Case {
        // How many sends of each chunk go unanswered, the expected result, and how many requests
        // each chunk should take.
        int missingAnswers;  // of every chunk's first attempts
        int result;
        size_t requestsPerChunk;
    };
    for (const Case& c :
         {Case{1, kProgrammed, 2}, Case{2, kProgrammed, 3}, Case{3, kWriteFailed, 3}}) {
        SCOPED_TRACE(c.missingAnswers);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        useImage(test::patternBytes(42 * 4));
        auto attempts = std::make_shared<std::map<Bytes, int>>();
        // The count is kept per request bytes, so each chunk loses only its own first sends; with
        // 3 lost, all three sends of every chunk fail.
        ecu->silent = [attempts, c](const Bytes& r) {
            return isChunk(r) && ++(*attempts)[r] <= c.missingAnswers;
        };
        EXPECT_EQ(run(), c.result);
        EXPECT_EQ(chunks().size(), 4 * c.requestsPerChunk);
        // Chunks that finally get an answer leave no error line; with 3 lost answers, each of the
        // 4 chunks adds one.
        EXPECT_EQ(count("Error sending data"), c.result == kProgrammed ? 0 : 4);
    }
}

// Without its echo the line itself is gone: a repeat would only make the user wait longer.
TEST_F(FlashSequenceTest, ChunkWithoutEchoIsNotSentAgain) {
    useImage(test::patternBytes(42 * 3));
    ScriptedEcu* scripted = ecu.get();
    ecu->answer = [scripted](const Bytes& r) -> std::optional<Bytes> {
        // After the speed-switch request the ECU no longer echoes, so each chunk that follows has
        // no echo.
        if (r == Bytes{0x10, 0x96}) scripted->echo = false;  // the cable goes after this one
        return std::nullopt;
    };
    ecu->silent = isChunk;
    EXPECT_EQ(run(), kWriteFailed);
    // Without the echo each chunk goes out once, and none of the three is sent again.
    EXPECT_EQ(chunks().size(), 3u);
    EXPECT_EQ(count("Error sending data"), 3);
}

TEST_F(FlashSequenceTest, StatusErrorsAreShownButNotCounted) {
    useImage(test::patternBytes(42 * 20));
    ecu->answer = [](const Bytes& r) -> std::optional<Bytes> {
        // Every chunk gets status 04. Status answers do not count toward the limit of 13, so all
        // 20 chunks are sent and each adds one line.
        if (isChunk(r)) return Bytes{0x74, 0x04};
        return std::nullopt;
    };
    EXPECT_EQ(run(), kWriteFailed);
    EXPECT_EQ(chunks().size(), 20u);
    EXPECT_EQ(count("Error while flashing"), 20);
    // Even though the writing ran to its end, the refused chunks keep the self check from
    // starting.
    EXPECT_TRUE(ecu->requestsStartingWith({0x31, 0x82}).empty());
    EXPECT_EQ(sink.lines.back(), "File loading ready (press OK to continue)");
}

TEST_F(FlashSequenceTest, ErrorsAreCountedOverTheWholeImageAndSpareTheLastChunkOfABlock) {
    // Blocks of one chunk each: every chunk is the last of its block, so the count never
    // stops the writing however high it gets.
    std::string text;
    // 15 blocks of 2 bytes, 0x100 apart, make one chunk each, so every chunk is the last of its
    // block.
    for (uint32_t i = 0; i < 15; ++i) text += test::srecLine(2, 0x1000 + i * 0x100, {1, 2}) + "\n";
    imagePath = test::writeTempFile("blocks.ULP", text);
    ecu->silent = isChunk;
    EXPECT_EQ(run(), kWriteFailed);
    // Each silent chunk is still sent three times, and all 15 go out although their failures pass
    // 13.
    EXPECT_EQ(chunks().size(), 15u * 3);
}

struct ChunkAnswerCase {
    Bytes answer;
    // An answer to give every chunk, the line expected after "Loading", and the expected result.
    const char* line;  // nullptr: no memo line
    int result;
};

TEST_F(FlashSequenceTest, ChunkAnswersAndTheirMemoLines) {
    const ChunkAnswerCase cases[] = {
        {{0x74, 0x02}, nullptr, kProgrammed},
        {{0x74, 0x04}, "Error while flashing", kWriteFailed},
        {{0x74, 0x0A}, "CRC error in data", kWriteFailed},
        {{0x74, 0x05}, "Unknown error", kWriteFailed},
        {{0x74}, "Unknown error", kWriteFailed},
        {{0x7F, 0x34, 0x12}, nullptr, kWriteFailed},
        {{0x7F, 0x34, 0x22}, "Execution conditions not satisfied", kWriteFailed},
        {{0x7F, 0x34, 0x31}, "Unknown error", kWriteFailed},
        {{0x76, 0x02}, "Error sending data", kWriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "none");
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        useImage({1, 2, 3});
        ecu->answer = [&c](const Bytes& r) -> std::optional<Bytes> {
            if (isChunk(r)) return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(run(), c.result);
        const auto loading = std::find(sink.lines.begin(), sink.lines.end(), "Loading");
        ASSERT_NE(loading, sink.lines.end());
        const std::string next = *(loading + 1);
        const std::string afterWriting =
            c.result == kProgrammed
                ? "Checking. . ."
                : "Not all data was accepted by the ECU: the software in the ECU is incomplete";
        // Without a memo line, the next line is the first step after the writing: the self check
        // on success, or the incomplete-software line on failure.
        EXPECT_EQ(next, c.line ? std::string(c.line) : afterWriting);
    }
}

// Answering 21 80 leads straight to "Empty ECU", so the record, the identification and the
// reconnection are all skipped.
TEST_F(FlashSequenceTest, EcuAnswering2180IsNeverAskedForItsRecordOrIdentification) {
    useImage({1, 2, 3});
    ASSERT_EQ(run(), kProgrammed);
    EXPECT_TRUE(ecu->requestsStartingWith({0x21, 0xFE}).empty());
    EXPECT_TRUE(ecu->requestsStartingWith({0x21, 0x9A}).empty());
    EXPECT_TRUE(ecu->requestsStartingWith({0x10, 0x93}).empty());  // no reconnection
}

TEST_F(FlashSequenceTest, ProgrammedEcuIsReconnectedAndIdentified) {
    useImage({1, 2, 3});
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        ecu->answer = [moved](const Bytes& r) -> std::optional<Bytes> {
            // Refusing 21 80 makes the sequence read the record with 21 FE; the nonzero byte 10
            // marks the ECU as programmed, which leads to reconnection and identification.
            if (startsWith(r, {0x21, 0x80})) return Bytes{0x7F, 0x21, 0x12};
            if (startsWith(r, {0x21, 0xFE})) {
                Bytes a{0x61, 0xFE};
                a.resize(26, 0);
                a[10] = 0x93;
                return a;
            }
            if (startsWith(r, {0x21, 0x9A})) {
                // The answer has 31 bytes filled with spaces. The hardware id sits at index 9, and
                // the software id sits at 25, or at 28 with 0xFF at 25 when moved.
                Bytes a(31, 0x20);  // frame positions 3..33
                a[0] = 0x61;
                a[1] = 0x9A;
                const Bytes hw{0x01, 0x23, 0x45, 0x67, 0x89};
                std::copy(hw.begin(), hw.end(), a.begin() + 9);
                if (moved) a[25] = 0xFF;
                const Bytes sw{0x93, 0x04, 0x13};
                std::copy(sw.begin(), sw.end(), a.begin() + (moved ? 28 : 25));
                return a;
            }
            return std::nullopt;
        };
        EXPECT_EQ(run(), kProgrammed);
        const auto used = std::find(sink.lines.begin(), sink.lines.end(), "Used ECU");
        ASSERT_NE(used, sink.lines.end());
        EXPECT_EQ(*(used + 1), "Hardware ID: 01.23.45.67.89");
        EXPECT_EQ(*(used + 2), "Software ID: 93.04.13");
        // First reconnection attempt is at 57600 baud, and the ECU answers it.
        const auto diag = std::find_if(ecu->seen.begin(), ecu->seen.end(), [](const auto& s) {
            return startsWith(s.data, {0x10, 0x93});
        });
        ASSERT_NE(diag, ecu->seen.end());
        // The first reconnection request goes at the high speed the writing used, and it is
        // answered there.
        EXPECT_EQ(diag->baud, 57600u);
    }
}

TEST_F(FlashSequenceTest, AllZeroRecordMeansEmpty) {
    useImage({1});
    ecu->answer = [](const Bytes& r) -> std::optional<Bytes> {
        if (startsWith(r, {0x21, 0x80})) return Bytes{0x7F, 0x21, 0x12};
        // Left unanswered, 21 FE gets the scripted default, which is all zero and means an empty
        // ECU.
        return std::nullopt;  // 21 FE: 24 zero bytes
    };
    EXPECT_EQ(run(), kProgrammed);
    EXPECT_EQ(count("Empty ECU"), 1);
    EXPECT_TRUE(ecu->requestsStartingWith({0x21, 0x9A}).empty());
}

struct IdentificationCase {
    // The ECU's answers, the requests it keeps silent on (none if null), and the last line
    // expected.
    std::function<std::optional<Bytes>(const Bytes&)> answer;
    std::function<bool(const Bytes&)> silent;
    std::string line;
};

TEST_F(FlashSequenceTest, IdentificationFailuresEndWithResult8) {
    auto refuse80 = [](const Bytes& r) -> std::optional<Bytes> {
        if (startsWith(r, {0x21, 0x80})) return Bytes{0x7F, 0x21, 0x12};
        return std::nullopt;
    };
    // Four cases: a silent 21 FE, a refusal of every 21 request with 11, a record that is too
    // short, and a nonzero record followed by a silent 21 9A.
    const IdentificationCase cases[] = {
        {refuse80,
         [](const Bytes& r) {
             return startsWith(r, {0x21, 0xFE});
         },
         "Failed to get information about the ECU: Error in communication"},
        {[](const Bytes& r) -> std::optional<Bytes> {
             if (startsWith(r, {0x21})) return Bytes{0x7F, 0x21, 0x11};
             return std::nullopt;
         },
         nullptr, "Failed to get information about the ECU: service not supported"},
        {[](const Bytes& r) -> std::optional<Bytes> {
             if (startsWith(r, {0x21, 0x80})) return Bytes{0x7F, 0x21, 0x12};
             if (startsWith(r, {0x21, 0xFE})) return Bytes{0x61, 0xFE, 1, 2, 3};  // too short
             return std::nullopt;
         },
         nullptr, "Failed to get information about the ECU: Error in communication"},
        {[](const Bytes& r) -> std::optional<Bytes> {
             if (startsWith(r, {0x21, 0x80})) return Bytes{0x7F, 0x21, 0x12};
             if (startsWith(r, {0x21, 0xFE})) {
                 Bytes a{0x61, 0xFE};
                 a.resize(26, 1);
                 return a;
             }
             return std::nullopt;
         },
         [](const Bytes& r) {
             return startsWith(r, {0x21, 0x9A});
         },
         "Failed to get information about the ECU"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        useImage({1});
        ecu->answer = c.answer;
        ecu->silent = c.silent;
        EXPECT_EQ(run(), kIdentificationFailed);
        EXPECT_EQ(sink.lines.back(), c.line);
        // Every identification failure still ends the connection with 0x82 and closes the port.
        EXPECT_EQ(ecu->seen.back().data, Bytes{0x82});  // connection ended
        EXPECT_TRUE(ecu->closed);
    }
}

TEST_F(FlashSequenceTest, TenFailedWakeUpsLeaveARowOfDotsAndTheHelpText) {
    useImage({1});
    // No wake-up request gets an answer, so every attempt fails.
    ecu->silent = [](const Bytes& r) { return startsWith(r, {0x81}); };
    EXPECT_EQ(run(), kNoCommunication);
    const std::vector<std::string> expected{"Processing file. . . ",
                                            "COM3 opened for communication",
                                            "..........",
                                            "Could not start communication with ECU.",
                                            "",
                                            "Make sure ECU is:",
                                            "- powered on AND",
                                            "- the ECU is connected correctly AND",
                                            "- the connected ECU is a VKB ECU."};
    // One dot per failed wake-up, then the help text, and none of the later steps.
    EXPECT_EQ(sink.lines, expected);
    // Each of the 10 wake-up attempts sends one break.
    EXPECT_EQ(ecu->breaks, 10);
    // Ten wake-ups of 200 + 25 + 25 ms and nine pauses of 100 ms, none of them real.
    EXPECT_EQ(sleeper.total, std::chrono::milliseconds(10 * 250 + 9 * 100));
}

TEST_F(FlashSequenceTest, PortThatDoesNotOpen) {
    useImage({1});
    portMissing = true;
    EXPECT_EQ(run(), kNoCommunication);
    EXPECT_EQ(sink.lines.back(), "COM3 could not be opened for communication");
    // The name from the options reaches the opener unchanged.
    EXPECT_EQ(openedName, "COM3");
}

TEST_F(FlashSequenceTest, PortRefusingTimeoutsCountsAsNotOpened) {
    useImage({1});
    // A port that refuses its timeouts is reported just like one that did not open, and nothing is
    // written to it.
    ecu->refuseTimeouts = true;
    EXPECT_EQ(run(), kNoCommunication);
    EXPECT_EQ(sink.lines.back(), "COM3 could not be opened for communication");
    EXPECT_TRUE(ecu->seen.empty());
}

TEST_F(FlashSequenceTest, ImageWithChecksumErrorsIsNotProgrammed) {
    std::string text = test::srecImage(0x1000, test::patternBytes(64));
    // The added record's checksum does not match, and the file is checked before any port is
    // opened.
    text += "S1051000AABBFF\n";  // line 7 of the file
    imagePath = test::writeTempFile("bad.ULP", text);
    EXPECT_EQ(run(), kImageHasErrors);
    // A faulty image never reaches the port.
    EXPECT_EQ(opens, 0);
    const std::vector<std::string> expected{
        "Processing file. . . ", "Checksum error at line 7",
        "The file contains errors and is not loaded into the ECU"};
    EXPECT_EQ(sink.lines, expected);
}

TEST_F(FlashSequenceTest, MissingImageEndsWithResult1WithoutThePort) {
    // An image that cannot be opened ends with result 1 and only the single error line.
    imagePath = "/nonexistent/x.ULP";
    EXPECT_EQ(run(), kImageNotOpened);
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(sink.lines, std::vector<std::string>{"Could not open /nonexistent/x.ULP"});
}

// A file without data lines (a calibration picked by mistake, an image cut short) would
// otherwise erase the ECU and leave it without software.
TEST_F(FlashSequenceTest, ImageWithoutDataIsRefusedBeforeThePortOpens) {
    const std::pair<const char*, std::string> files[] = {
        {"only header and end", "S00600004844521B\nS9030000FC\n"},
        {"empty file", ""},
        {"calibration bytes", std::string("KLC\x01\x00\x10\xFF\n\x80text", 12)},
    };
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        sink = {};
        imagePath = test::writeTempFile("nodata.ULP", content);
        // None of the three has a data record, so the refusal comes before any erase.
        EXPECT_EQ(run(), kImageWithoutData);
        EXPECT_EQ(opens, 0);
        const std::vector<std::string> expected{"Processing file. . . ",
                                                imagePath + " does not contain data"};
        EXPECT_EQ(sink.lines, expected);
    }
}

TEST_F(FlashSequenceTest, NoAnswerToStopKeepsTheResult) {
    useImage({1});
    // Only the final stop goes unanswered, which changes the last line but keeps the programmed
    // result.
    ecu->silent = [](const Bytes& r) { return r == Bytes{0x82}; };
    EXPECT_EQ(run(), kProgrammed);
    EXPECT_EQ(sink.lines.back(), "Communication closed incorrectly");

    ecu = std::make_shared<ScriptedEcu>();
    sink = {};
    // Keeps the self check silent too: the self-check failure is kept, and the unanswered stop
    // still adds its line.
    ecu->silent = [](const Bytes& r) { return r == Bytes{0x82} || startsWith(r, {0x31, 0x82}); };
    EXPECT_EQ(run(), kSelfCheckFailed);
    EXPECT_EQ(sink.lines.back(), "Communication closed incorrectly");
}

struct SecurityCase {
    const char* name;
    // The answer to every key request, and the lines the sink must end with.
    Bytes answer;  // to the key request
    std::vector<std::string> tail;
};

TEST_F(FlashSequenceTest, SecurityAccessRefusedSixTimes) {
    const std::string unlock1 = "Failed to unlock ECU: Make sure that the engine is:";
    // Refusal 35 and an unknown answer print the same line on each of the six attempts. Refusal 22
    // prints the engine help once, then one dot for each of the five later attempts.
    const SecurityCase cases[] = {
        {"invalid key",
         {0x7F, 0x27, 0x35},
         std::vector<std::string>(6, "Failed to unlock ECU: Invalid key.")},
        {"conditions",
         {0x7F, 0x27, 0x22},
         {unlock1, "- running on petrol OR", "- engine is switched off.", "....."}},
        {"garbage", {0x67, 0x99}, std::vector<std::string>(6, "Error unlocking the ECU.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        sleeper = {};
        useImage({1});
        ecu->answer = [&c](const Bytes& r) -> std::optional<Bytes> {
            if (startsWith(r, {0x27, 0x82})) return c.answer;
            return std::nullopt;
        };
        EXPECT_EQ(run(), kSecurityFailed);
        ASSERT_GE(sink.lines.size(), c.tail.size());
        EXPECT_EQ(std::vector<std::string>(sink.lines.end() - c.tail.size(), sink.lines.end()),
                  c.tail);
        // Each of the six attempts starts with a new seed request.
        EXPECT_EQ(ecu->requestsStartingWith({0x27, 0x81}).size(), 6u);
        // The six attempts are separated by five pauses of one second.
        EXPECT_EQ(
            std::count(sleeper.waits.begin(), sleeper.waits.end(), std::chrono::milliseconds(1000)),
            5);
    }
}

TEST_F(FlashSequenceTest, SecurityKeyIsTheFixedKey) {
    useImage({1});
    ASSERT_EQ(run(), kProgrammed);
    const auto keys = ecu->requestsStartingWith({0x27, 0x82});
    ASSERT_EQ(keys.size(), 1u);
    // The key request carries the four bytes of kSecurityKey after 27 82.
    EXPECT_EQ(keys[0], (Bytes{0x27, 0x82, kSecurityKey[0], kSecurityKey[1], kSecurityKey[2],
                              kSecurityKey[3]}));
}

TEST_F(FlashSequenceTest, UnlockSucceedsOnALaterAttempt) {
    useImage({1});
    int refusals = 2;
    ecu->answer = [&](const Bytes& r) -> std::optional<Bytes> {
        // The first two seed requests are refused with 22; the third attempt unlocks.
        if (startsWith(r, {0x27, 0x81}) && refusals-- > 0) return Bytes{0x7F, 0x27, 0x22};
        return std::nullopt;
    };
    EXPECT_EQ(run(), kProgrammed);
    EXPECT_EQ(count("- engine is switched off."), 1);
    // The first refusal prints the help text and the second prints only a dot.
    EXPECT_EQ(count("."), 1);
    EXPECT_EQ(count("ECU unlocked."), 1);
}

struct StatusCase {
    std::optional<uint8_t> status;  // nullopt: no answer
    std::string line;
};

TEST_F(FlashSequenceTest, EraseStatusesAfterBusyPolls) {
    // 0, 4 and 8 each have their own line; 7 and a missing answer both end in the status error.
    const StatusCase cases[] = {{0, "Erasing flash not started up"},
                                {4, "Erasing flash: Error in calibration zone"},
                                {8, "Erasing flash: Error in software zone"},
                                {7, "Error getting status of flash erasing"},
                                {std::nullopt, "Error getting status of flash erasing"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        sleeper = {};
        useImage({1});
        int busy = 3;
        // The first three status polls answer busy, and the fourth gives the case's final status.
        ecu->answer = [&](const Bytes& r) -> std::optional<Bytes> {
            if (startsWith(r, {0x31, 0x81, 0x01})) {
                if (busy-- > 0) return Bytes{0x71, 0x81, 0x01};
                if (c.status) return Bytes{0x71, 0x81, *c.status};
            }
            return std::nullopt;
        };
        ecu->silent = [&](const Bytes& r) {
            // Stays silent only on the fourth poll, and only in the case without a status.
            return !c.status && busy <= 0 && startsWith(r, {0x31, 0x81, 0x01});
        };
        EXPECT_EQ(run(), kEraseFailed);
        const std::vector<std::string> tail{c.line, "Error erasing flash."};
        EXPECT_EQ(std::vector<std::string>(sink.lines.end() - 2, sink.lines.end()), tail);
        // Three busy polls plus the final one make four status requests.
        EXPECT_EQ(ecu->requestsStartingWith({0x31, 0x81, 0x01}).size(), 4u);
        EXPECT_EQ(
            std::count(sleeper.waits.begin(), sleeper.waits.end(), std::chrono::milliseconds(250)),
            4);
        // The erase progress still ends at 100 of 100, even though the erase failed.
        EXPECT_EQ(sink.progressLog.back(), std::make_pair(100, 100));
    }
}

TEST_F(FlashSequenceTest, EraseStartRefusedShowsTheErrorTwice) {
    useImage({1});
    ecu->answer = [](const Bytes& r) -> std::optional<Bytes> {
        // Refusing the erase start alone is enough to end the sequence with the erase failure.
        if (startsWith(r, {0x31, 0x81, 0x82})) return Bytes{0x7F, 0x31, 0x22};
        return std::nullopt;
    };
    EXPECT_EQ(run(), kEraseFailed);
    // The erase error line is shown twice for a refused start.
    EXPECT_EQ(count("Error erasing flash."), 2);
}

TEST_F(FlashSequenceTest, SelfCheckStatuses) {
    const StatusCase cases[] = {{0, "Check routine not started"},
                                {4, "Checking flash: Error in calibration zone"},
                                {8, "Checking flash: Error in software zone"},
                                {9, "Error getting status of self check"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        useImage({1});
        ecu->answer = [&](const Bytes& r) -> std::optional<Bytes> {
            // The status comes from the first self-check status request; any status other than
            // success fails the check.
            if (startsWith(r, {0x31, 0x82, 0x01})) return Bytes{0x71, 0x82, *c.status};
            return std::nullopt;
        };
        EXPECT_EQ(run(), kSelfCheckFailed);
        const std::vector<std::string> tail{c.line, "File loading ready (press OK to continue)"};
        EXPECT_EQ(std::vector<std::string>(sink.lines.end() - 2, sink.lines.end()), tail);
        // A failed self check never sends the historic-zone record.
        EXPECT_TRUE(ecu->requestsStartingWith({0x34, 0x83}).empty());
    }
}

TEST_F(FlashSequenceTest, HistoricZoneAnswersDoNotChangeTheResult) {
    // Every non-success answer to the historic-zone record shows its own line, but none changes
    // the result.
    const std::pair<Bytes, const char*> cases[] = {
        {{0x74, 0x04}, "Error while flashing"},
        {{0x74, 0x08}, "No more space available for writing Historic Zone"},
        {{0x74, 0x0A}, "CRC error in data"},
        {{0x74, 0x03}, "Unknown error"},
        {{0x7F, 0x34, 0x22}, "Error sending data"}};
    for (const auto& [answer, line] : cases) {
        SCOPED_TRACE(line);
        ecu = std::make_shared<ScriptedEcu>();
        sink = {};
        useImage({1});
        ecu->answer = [&answer = answer](const Bytes& r) -> std::optional<Bytes> {
            if (startsWith(r, {0x34, 0x83})) return answer;
            return std::nullopt;
        };
        EXPECT_EQ(run(), kProgrammed);
        // The historic line comes just before the final prompt.
        EXPECT_EQ(sink.lines[sink.lines.size() - 2], line);
    }
}

TEST_F(FlashSequenceTest, RefusedHighSpeedKeepsTheSlowLine) {
    useImage({1, 2});
    ecu->answer = [](const Bytes& r) -> std::optional<Bytes> {
        // Refusing the speed switch with 22 leaves the line at 10400.
        if (startsWith(r, {0x10, 0x96})) return Bytes{0x7F, 0x10, 0x22};
        return std::nullopt;
    };
    EXPECT_EQ(run(), kProgrammed);
    EXPECT_EQ(count("Could not switch baudrate to high speed"), 1);
    // Every request in the run, the chunks included, goes at 10400.
    for (const auto& seen : ecu->seen) EXPECT_EQ(seen.baud, 10400u);
}

TEST_F(FlashSequenceTest, V8200AddressIsTheTargetOfEveryRequest) {
    useImage({1});
    EXPECT_EQ(run(kEcuAddressV8200), kProgrammed);
    // The address given to run() is the target of every request, not only the first.
    for (const auto& seen : ecu->seen) EXPECT_EQ(seen.target, kEcuAddressV8200);
}

}  // namespace
}  // namespace cs::loader
