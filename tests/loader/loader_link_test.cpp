// The loader's frame, CRC, receive step and texts.
#include <gtest/gtest.h>

#include <cstring>

#include "loader/loader_frame.h"
#include "loader/loader_link.h"
#include "loader/loader_test_support.h"
#include "loader/loader_texts.h"
#include "loader/sha256.h"
#include "serial/fake_port.h"

namespace cs::loader {
namespace {

using test::Bytes;

// The format byte is 0x80 plus the data length. It is followed by target, source 0xF1, data and
// the low byte of the sum of all bytes before it: 0x81+0x79+0xF1+0x81 = 0x26C, so 0x6C. For the
// three 0xFF bytes, 0x83+0x10+0xF1+0x2FD = 0x481 keeps only 0x81.
TEST(LoaderFrame, RequestFrameAndChecksum) {
    EXPECT_EQ(buildRequestFrame(0x79, {0x81}), (Bytes{0x81, 0x79, 0xF1, 0x81, 0x6C}));
    // Bytes above 0x7F wrap like the others.
    const Bytes frame = buildRequestFrame(0x10, {0xFF, 0xFF, 0xFF});
    EXPECT_EQ(frame.back(), static_cast<uint8_t>(0x83 + 0x10 + 0xF1 + 3 * 0xFF));
}

TEST(LoaderFrame, Crc16X25CheckValue) {
    const char* check = "123456789";
    // The nine ASCII digits are the usual check input, and 0x906E is the expected result for the
    // X-25 variant.
    EXPECT_EQ(crc16X25(reinterpret_cast<const uint8_t*>(check), 9), 0x906E);
}

// Receive step over the link's own fake port, bytes queued by the test.
class ReceiveTest : public ::testing::Test {
  protected:
    // Each call queues the bytes on the fake line and builds a fresh link with address 0x79.
    // Time-out set 3 is 1 ms per byte plus 20 ms, as LoaderTimeouts checks.
    std::optional<Response> receive(const Bytes& incoming, int scanLimit) {
        line->queue(incoming);
        LoaderLink link(port, 0x79, sleeper);
        link.applyTimeouts(3);  // short time-outs: a missing byte costs 21 ms
        return link.receive(scanLimit);
    }
    std::shared_ptr<serial::FakeLine> line = std::make_shared<serial::FakeLine>();
    serial::FakePort port{line};
    test::CountingSleeper sleeper;
};

// buildRequestFrame always writes 0xF1 as the source at index 2, so 0xF1 is passed as the target
// and index 2 is overwritten with 0x79. The checksum must then be recomputed over the changed
// header.
Bytes answerFrame(const Bytes& data) {
    Bytes f = buildRequestFrame(0xF1, data);
    f[2] = 0x79;
    f.back() = frameChecksum(f.data(), f.size() - 1);
    return f;
}

TEST_F(ReceiveTest, SkipsBytesBeforeTheFormatByteWithinTheScanLimit) {
    Bytes in{0x01, 0x02, 0x03};
    const Bytes frame = answerFrame({0x71, 0x81, 0x02});
    in.insert(in.end(), frame.begin(), frame.end());
    // The three junk bytes put the format byte fourth, which a scan limit of 4 reaches and the
    // next test's limit of 3 does not.
    const auto r = receive(in, 4);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data, (Bytes{0x71, 0x81, 0x02}));
    EXPECT_EQ(r->frame, frame);
}

TEST_F(ReceiveTest, FormatByteBeyondTheScanLimitFails) {
    Bytes in{0x01, 0x02, 0x03};
    const Bytes frame = answerFrame({0xC2});
    in.insert(in.end(), frame.begin(), frame.end());
    EXPECT_FALSE(receive(in, 3));
}

TEST_F(ReceiveTest, CorruptOrShortFramesFail) {
    Bytes bad = answerFrame({0x74, 0x02});
    // Both a flipped lowest checksum bit and a frame missing its last two bytes must be rejected.
    bad.back() ^= 1;
    EXPECT_FALSE(receive(bad, 2));
    Bytes shortFrame = answerFrame({0x74, 0x02});
    shortFrame.resize(shortFrame.size() - 2);
    EXPECT_FALSE(receive(shortFrame, 2));
}

TEST_F(ReceiveTest, LongestFormatByteStaysInsideTheBuffer) {
    // 0xFF asks for 127 + 3 bytes; a frame of 63 data bytes with its checksum is accepted
    // from the first 67, and nothing is written past the buffer.
    Bytes in(1 + 127 + 3, 0x00);
    in[0] = 0xFF;
    in[1] = 0xF1;
    in[2] = 0x79;
    // Bytes 3 to 65 are zero, so the checksum is 0xFF+0xF1+0x79 = 0x269, stored as 0x69 at index
    // 66.
    in[3 + 63] = frameChecksum(in.data(), 3 + 63);
    const auto r = receive(in, 1);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data.size(), 63u);
}

TEST_F(ReceiveTest, PulledCableFailsAtOnce) {
    line->disconnected = true;
    const auto start = serial::Clock::now();
    // A disconnected line must end the receive without waiting out the time-outs. A hundred
    // missing bytes at 21 ms each would take about 2 s, far above the 50 ms bound.
    EXPECT_FALSE(receive({}, 100));
    EXPECT_LT(serial::Clock::now() - start, std::chrono::milliseconds(50));
}

TEST(LoaderTimeouts, Sets) {
    EXPECT_EQ(timeoutSet(0).readMultiplierMs, 3);
    EXPECT_EQ(timeoutSet(2).readConstantMs, 50);
    EXPECT_EQ(timeoutSet(3).readMultiplierMs, 1);
    EXPECT_EQ(timeoutSet(3).readConstantMs, 20);
    EXPECT_EQ(timeoutSet(4).readMultiplierMs, 6);
    EXPECT_EQ(loaderWriteTimeout(50), std::chrono::milliseconds(510));
}

TEST(LoaderMemo, MarkersSplitTextsIntoLines) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // In the source "\\n" is a backslash followed by n, the marker, not a newline. A trailing
    // marker yields an empty last line, and empty text still yields one empty line.
    const Case cases[] = {{"plain", {"plain"}},
                          {"a\\nb\\nc", {"a", "b", "c"}},
                          {"a\\n\\nb", {"a", "", "b"}},
                          {"ends\\n", {"ends", ""}},
                          {"", {""}}};
    for (const auto& c : cases) {
        test::RecordingSink sink;
        LoaderReport report(sink);
        report.memo(c.text);
        EXPECT_EQ(sink.lines, c.lines) << c.text;
    }
}

// A Windows path is full of backslashes; "C:\new" names a folder and must not break the line.
TEST(LoaderMemo, ANameBetweenTextsIsNeverSplit) {
    struct Case {
        const char* before;
        const char* name;
        const char* after;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", "C:\\new\\x.ULP", " does not contain data", {"C:\\new\\x.ULP does not contain data"}},
        {"Could not open ", "C:\\nodata\\a.ULP", "", {"Could not open C:\\nodata\\a.ULP"}},
        {"one\\ntwo ",
         "\\\\.\\COM12",
         " opened\\nnext",
         {"one", "two \\\\.\\COM12 opened", "next"}},
    };
    for (const auto& c : cases) {
        test::RecordingSink sink;
        LoaderReport report(sink);
        // Markers in before and after split lines, but the name between them is inserted as it is,
        // so backslashes in paths stay intact.
        report.memoAround(c.before, c.name, c.after);
        EXPECT_EQ(sink.lines, c.lines) << c.name;
    }
}

TEST(LoaderMemo, RetryLineGrowsOneRowOfDots) {
    test::RecordingSink sink;
    LoaderReport report(sink);
    report.memo("x");
    // retryLine rewrites the same row, so four calls after "x" leave two lines, the last holding
    // four dots.
    for (int n = 0; n < 4; ++n) report.retryLine(n);
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"x", "...."}));
}

TEST(LoaderTexts, LanguageValuesAndDefaults) {
    EXPECT_EQ(processLanguageValue("\"Quoted text\""), "Quoted text");
    EXPECT_EQ(processLanguageValue("Plain text"), "Plain text");
    EXPECT_EQ(processLanguageValue("say \"hi\" now"), "say hi no");  // loses its last character

    const std::string ini =
        "[Languages]\nEnglish=\nDeutsch=\n"
        "[Deutsch]\n"
        "FlashMsgEmptyECU=\"Leeres Steuergeraet\"\n"
        "FlashMsgLoading=Laden\\nbitte\\nwarten\n";
    const auto path = test::writeTempFile("language.ini", ini);
    LoaderTexts texts;
    // Keys missing from the chosen section keep their built-in defaults, and a marker inside a
    // loaded value still splits the memo into lines.
    EXPECT_TRUE(texts.loadLanguage(path, "Deutsch"));
    EXPECT_EQ(texts.get(TextId::EmptyECU), "Leeres Steuergeraet");
    EXPECT_EQ(texts.get(TextId::UsedECU), "Used ECU");
    test::RecordingSink sink;
    LoaderReport report(sink);
    report.memo(texts.get(TextId::Loading));
    EXPECT_EQ(sink.lines, (std::vector<std::string>{"Laden", "bitte", "warten"}));

    LoaderTexts missing;
    // An unreadable file makes loadLanguage return false and leaves every default in place.
    EXPECT_FALSE(missing.loadLanguage("/nonexistent/language.ini", "Deutsch"));
    EXPECT_EQ(missing.get(TextId::Loading), "Loading");
}

TEST(LoaderTexts, EveryKeyIsAFlashMessage) {
    // Every key must carry the FlashMsg prefix and a non-empty default, so an untranslated message
    // still shows text.
    for (const auto& entry : textTable()) {
        EXPECT_EQ(entry.key.substr(0, 8), "FlashMsg");
        EXPECT_FALSE(entry.defaultText.empty());
    }
}

TEST(Sha256, KnownDigests) {
    // The four inputs are the standard SHA-256 test vectors; the million-byte input runs over many
    // blocks.
    EXPECT_EQ(sha256Hex(nullptr, 0),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const char* abc = "abc";
    EXPECT_EQ(sha256Hex(reinterpret_cast<const uint8_t*>(abc), 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256Hex(reinterpret_cast<const uint8_t*>(two.data()), two.size()),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    const std::string million(1000000, 'a');
    EXPECT_EQ(sha256Hex(reinterpret_cast<const uint8_t*>(million.data()), million.size()),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
}  // namespace cs::loader
