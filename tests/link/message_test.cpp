/*
 * Checks the K-line message helpers: building a frame into a Message record, the one-byte wrapping
 * checksum, validating a received block against the record and the read capacity, and spotting a
 * complete frame in a partly read buffer. The received-block cases run from one table, and each
 * starts from a record that already holds a leftover byte, so a failed check is also tested for
 * what it leaves behind.
 */
#include <gtest/gtest.h>

#include "link/message.h"
#include "scripted_ecu.h"

using namespace cs::link;
using linktest::Bytes;

TEST(Message, BuildsTheStartCommunicationFrame) {
    Message m;
    const uint8_t sid = 0x81;
    buildMessage(m, kEcuAddress, kTesterAddress, 1, &sid);
    // The format byte 0x81 carries the address bit plus one data byte. Then come target, source
    // and the data byte, and last the checksum: 0x81 + 0x79 + 0xF1 + 0x81 = 0x26C, whose low byte
    // is 0x6C.
    EXPECT_EQ(m.wire(), (Bytes{0x81, 0x79, 0xF1, 0x81, 0x6C}));
}

TEST(Message, ChecksumWrapsOverUnsignedBytes) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0x80, 0x03};
    // The sum 0x281 wraps to 0x81, so the checksum keeps only the low byte of the plain sum.
    EXPECT_EQ(checksum(bytes, 4), static_cast<uint8_t>(0xFF + 0xFF + 0x80 + 0x03));
    Bytes data(60, 0xEE);
    Message m;
    buildMessage(m, 0x79, 0xF1, data.size(), data.data());
    // 3 header bytes + 60 data bytes + 1 checksum byte = 64 bytes on the wire.
    EXPECT_EQ(m.wire().size(), 64u);
    // The checksum covers every wire byte except itself, which is the first 63 of them.
    EXPECT_EQ(m.checksum(), checksum(m.bytes.data(), 63));
}

struct ReceivedCase {
    const char* name;
    Bytes block;
    size_t capacity;
    bool valid;
};

TEST(Message, CheckReceivedTable) {
    const Bytes good = linktest::frame({0x50, 0x93});
    Bytes badSum = good;
    badSum.back() ^= 1;
    Bytes noAddress = good;
    noAddress[0] = 0x02;  // same length, address bit clear
    // Lowering the checksum by the same 0x80 keeps the sum matching, so only the missing address
    // bit can reject this block.
    noAddress.back() = static_cast<uint8_t>(noAddress.back() - 0x80);
    // The length bits 0x3F claim 63 data bytes, more than the record holds, even though the read
    // capacity of 100 would allow them.
    Bytes overlong = {0xBF, 0x79, 0xF1};  // claims 63 data bytes
    // The sum of the first four bytes is 1, which matches the last byte, so only the format byte
    // can make this block fail.
    Bytes formatOne = {0x01, 0x00, 0x00, 0x00, 0x01};
    const ReceivedCase cases[] = {
        {"valid", good, 10, true},
        {"bad checksum", badSum, 10, false},
        {"no address bit although the sum matches", noAddress, 10, false},
        {"format 0x01 with matching sum", formatOne, 10, false},
        {"claims more than the record holds", overlong, 100, false},
        {"claims more than the read holds", good, 5, false},
        {"short block fails on the checksum", Bytes(good.begin(), good.end() - 2), 10, false},
        {"nothing received", {}, 10, false},
    };
    for (const auto& c : cases) {
        Message m;
        m.bytes[0] = 0x85;  // leftover of an earlier message
        bool ok = checkReceived(m, c.block.data(), c.block.size(), c.capacity);
        EXPECT_EQ(ok, c.valid) << c.name;
        // An empty block must leave format() at 0 and not report the stale 0x85 put in before the
        // call.
        if (!c.valid && c.block.empty()) {
            EXPECT_EQ(m.format(), 0) << c.name;
        }
    }
}

TEST(Message, CheckedResponseLeavesTheDataInTheRecord) {
    const Bytes good = linktest::frame({0x61, 0x80});
    Message m;
    ASSERT_TRUE(checkReceived(m, good.data(), good.size(), 10));
    EXPECT_EQ(m.serviceId(), 0x61);
    EXPECT_EQ(m.data()[1], 0x80);
    EXPECT_EQ(m.checksum(), good.back());
}

TEST(Message, FrameCompleteFollowsTheFormatByte) {
    const Bytes f = linktest::frame({1, 2, 3});
    // Every prefix shorter than the whole frame, including the empty one, is reported as
    // incomplete.
    for (size_t n = 0; n < f.size(); ++n) EXPECT_FALSE(frameComplete(f.data(), n)) << n;
    EXPECT_TRUE(frameComplete(f.data(), f.size()));
    const uint8_t noAddress[] = {0x01, 0, 0, 0, 0};
    // Without the address bit the first byte is not taken as a frame start, even with five bytes
    // present.
    EXPECT_FALSE(frameComplete(noAddress, 5));
}
