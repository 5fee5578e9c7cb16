// The image reader: records merged into blocks, the digit and checksum rules, line numbers.
#include <gtest/gtest.h>

#include <sstream>

#include "loader/code_block_tree.h"
#include "loader/hex_record.h"
#include "loader/image_reader.h"
#include "loader/loader_test_support.h"
#include "loader/loader_texts.h"

namespace cs::loader {
namespace {

using test::Bytes;
using test::srecLine;

// Both ends are inclusive, as blocks report them, so a block's byte count is end - start + 1.
struct Range {
    uint32_t start;
    uint32_t end;
};

// Holds what one read produced: block ranges and their bytes in the order the tree lists them,
// every memo line passed to the callback, and the line numbers the reader marked as bad.
struct ReadOutcome {
    std::vector<Range> blocks;
    std::vector<Bytes> data;
    std::vector<std::string> memo;
    std::vector<long> badLines;
};

// The block bytes are copied out so the outcome stays valid after the result and its tree are
// gone; readImageStream adds no "Processing file" memo line, so a clean read leaves memo empty.
ReadOutcome readText(const std::string& text) {
    std::istringstream in(text);
    LoaderTexts texts;
    ReadOutcome out;
    auto result = readImageStream(in, texts, [&](const std::string& l) { out.memo.push_back(l); });
    for (const TCodeBlock* b : result.tree->blocks()) {
        out.blocks.push_back({b->start, b->end});
        out.data.push_back(b->data);
    }
    out.badLines = result.badLines;
    return out;
}

Bytes fill(size_t n, uint8_t value) {
    return Bytes(n, value);
}

// Each record becomes a 16-bit-address line from srecLine(2, ...); blocks lists the expected
// ranges in ascending order.
struct MergeCase {
    const char* name;
    std::vector<std::pair<uint32_t, Bytes>> records;  // in file order
    std::vector<Range> blocks;
};

// Blocks at 0x1000, 0x1800 and 0x2800 below a root block at 0x2000; records then grow the
// 0x1800 block up to the root, and the root up to 0x2800: one block reaches into both
// subtrees of the root.
std::vector<std::pair<uint32_t, Bytes>> grownAcrossSubtrees() {
    // The order matters: the first record becomes the root, and the next ones land on either side
    // of it before any growth starts.
    std::vector<std::pair<uint32_t, Bytes>> records{{0x2000, fill(16, 1)},
                                                    {0x1000, fill(16, 2)},
                                                    {0x3000, fill(16, 3)},
                                                    {0x1800, fill(16, 4)},
                                                    {0x2800, fill(16, 5)}};
    // Records start at 0x1810, 0x18D8, and so on up to 0x1FE0; that last one is cut to 0x2004 -
    // 0x1FE0 = 36 bytes, ending at 0x2003, so it overlaps the root block's first four bytes.
    for (uint32_t at = 0x1810; at < 0x2000; at += 200)
        records.push_back({at, fill(std::min<uint32_t>(200, 0x2004 - at), 6)});
    // The same steps run from 0x2010 to 0x27E0; the last record is cut to 32 bytes, ending at
    // 0x27FF, so it touches the 0x2800 block and the result runs from 0x1800 to 0x280F.
    for (uint32_t at = 0x2010; at < 0x2800; at += 200)
        records.push_back({at, fill(std::min<uint32_t>(200, 0x2800 - at), 7)});
    return records;
}

class RecordMerging : public ::testing::TestWithParam<MergeCase> {};

// The records are joined into one text with a newline after each line.
TEST_P(RecordMerging, YieldsTheExpectedBlocks) {
    std::string text;
    for (const auto& [address, data] : GetParam().records)
        text += srecLine(2, address, data) + "\n";
    const auto out = readText(text);
    ASSERT_EQ(out.blocks.size(), GetParam().blocks.size());
    for (size_t i = 0; i < out.blocks.size(); ++i) {
        EXPECT_EQ(out.blocks[i].start, GetParam().blocks[i].start) << i;
        EXPECT_EQ(out.blocks[i].end, GetParam().blocks[i].end) << i;
        // Each block's data must match the size of its inclusive range, whatever merges produced
        // it.
        EXPECT_EQ(out.data[i].size(), out.blocks[i].end - out.blocks[i].start + 1);
    }
    // No memo line means that no generated record failed its checksum.
    EXPECT_TRUE(out.memo.empty());
}

// In "joined_by_rebuild" the 241-byte record at 0x1010 ends at 0x1100; it touches the 0x1000 block
// and overlaps the 0x1100 block, so all three become one block. In "gap_stays" only 0x1010 is
// missing, and that alone keeps the two blocks apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordMerging,
    ::testing::Values(
        MergeCase{"touching_ascending",
                  {{0x1000, fill(16, 1)}, {0x1010, fill(16, 2)}},
                  {{0x1000, 0x101F}}},
        MergeCase{"touching_descending",
                  {{0x1010, fill(16, 2)}, {0x1000, fill(16, 1)}},
                  {{0x1000, 0x101F}}},
        MergeCase{
            "overlapping", {{0x1000, fill(16, 1)}, {0x1008, fill(16, 2)}}, {{0x1000, 0x1017}}},
        MergeCase{"covering", {{0x1004, fill(4, 1)}, {0x1000, fill(16, 2)}}, {{0x1000, 0x100F}}},
        MergeCase{"gap_stays",
                  {{0x1000, fill(16, 1)}, {0x1011, fill(15, 2)}},
                  {{0x1000, 0x100F}, {0x1011, 0x101F}}},
        MergeCase{"gap_closed_later",
                  {{0x1000, fill(16, 1)}, {0x1011, fill(15, 2)}, {0x1010, fill(1, 3)}},
                  {{0x1000, 0x101F}}},
        MergeCase{"joined_by_rebuild",
                  {{0x1100, fill(16, 1)}, {0x1000, fill(16, 2)}, {0x1010, fill(241, 3)}},
                  {{0x1000, 0x110F}}},
        MergeCase{"grown_block_reaches_both_subtrees",
                  grownAcrossSubtrees(),
                  {{0x1000, 0x100F}, {0x1800, 0x280F}, {0x3000, 0x300F}}},
        MergeCase{"descending_chain_with_gaps",
                  {{0x3000, fill(4, 1)}, {0x2000, fill(4, 1)}, {0x1000, fill(4, 1)}},
                  {{0x1000, 0x1003}, {0x2000, 0x2003}, {0x3000, 0x3003}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Trace: AA fills 0x1000-0x1007, BB then overwrites 0x1004-0x100B, and CC fills 0x0FFE-0x1001.
// That leaves four CC, two AA (0x1002 and 0x1003) and eight BB: 14 bytes in all.
TEST(ImageReader, LaterRecordsReplaceOverlappedBytes) {
    const auto out =
        readText(srecLine(2, 0x1000, fill(8, 0xAA)) + "\n" + srecLine(2, 0x1004, fill(8, 0xBB)) +
                 "\n" + srecLine(2, 0x0FFE, fill(4, 0xCC)) + "\n");
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].start, 0x0FFEu);
    const Bytes expected{0xCC, 0xCC, 0xCC, 0xCC, 0xAA, 0xAA, 0xBB,
                         0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB};
    EXPECT_EQ(out.data[0], expected);
}

// Records that make a grown block reach a block below it in the tree: the blocks must be
// joined, not nested, and the second record at 0x8240 must win over the first.
TEST(ImageReader, GrownBlockTakesInTheBlocksItReaches) {
    LoaderTexts texts;
    const auto read = readImageFile(std::string(LOADER_FIXTURES) + "/nested_records.ULP", texts,
                                    [](const std::string&) {});
    // A result of 0 means the file was read; a missing file gives 1.
    ASSERT_EQ(read.result, 0);
    EXPECT_TRUE(read.badLines.empty());
    const auto blocks = read.tree->blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0]->start, 0x8200u);
    EXPECT_EQ(blocks[0]->end, 0x829Fu);
    EXPECT_EQ(read.tree->totalSize(), 160u);
    Bytes expected;
    // These are the fill values of the five 32-byte runs, in address order from 0x8200.
    for (uint8_t value : {0x55, 0x66, 0x44, 0x33, 0x11}) {
        const Bytes part = fill(32, value);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    EXPECT_EQ(blocks[0]->data, expected);
}

// The 0x1004 record joins the 0x1000 block, which gives 0x1000-0x1007, 0x2000-0x2003 and
// 0x3000-0x3003: 8 + 4 + 4 = 16 bytes.
TEST(ImageReader, RebuiltTreeIsAnAscendingChainOfSeparateBlocks) {
    std::istringstream in(srecLine(2, 0x3000, fill(4, 1)) + "\n" + srecLine(2, 0x1000, fill(4, 1)) +
                          "\n" + srecLine(2, 0x2000, fill(4, 1)) + "\n" +
                          srecLine(2, 0x1004, fill(4, 1)) + "\n");
    LoaderTexts texts;
    auto result = readImageStream(in, texts, [](const std::string&) {});
    const TCodeBlockTree* node = result.tree.get();
    uint32_t previousEnd = 0;
    int count = 0;
    // The walk follows only right children and stops at a null node or a node without a block;
    // every left child must be empty.
    for (; node && node->block(); node = node->right(), ++count) {
        EXPECT_EQ(node->left(), nullptr);
        if (count > 0) {
            EXPECT_GT(node->block()->start, previousEnd + 1);
        }
        previousEnd = node->block()->end;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(result.tree->totalSize(), 16u);
}

TEST(ImageReader, NonDataLinesAreSkippedButCounted) {
    const std::string text =
        "S00600004844521B\n"                    // 1 header
        "garbage line\n"                        // 2
        "S5030001FB\n"                          // 3 count
        "\n"                                    // 4
        "S1\n"                                  // 5 too short to be a record
        + srecLine(2, 0x10, fill(2, 7)) + "\n"  // 6
        + "S1051000AABBFF\n"                    // 7 bad checksum
        + "S9030000FC\n";                       // 8
    const auto out = readText(text);
    // Only the bad checksum gives a memo line; the header, the text line, the count record, the
    // blank line and the two-character line are skipped without one.
    ASSERT_EQ(out.memo.size(), 1u);
    EXPECT_EQ(out.memo[0], "Checksum error at line 7");
    EXPECT_EQ(out.badLines, std::vector<long>{7});
    // The damaged record's data still lands in the image; the sequence refuses such images.
    ASSERT_EQ(out.blocks.size(), 2u);
    EXPECT_EQ(out.blocks[1].start, 0x1000u);
}

// The three-byte data record at 0x89ABCDEF ends at 0x89ABCDEF + 3 - 1 = 0x89ABCDF1.
TEST(ImageReader, AddressWidthsAndRecordTypes) {
    const auto out = readText(srecLine(3, 0x123456, fill(2, 1)) + "\n" +
                              srecLine(4, 0x89ABCDEF, fill(3, 2)) + "\n");
    ASSERT_EQ(out.blocks.size(), 2u);
    EXPECT_EQ(out.blocks[0].start, 0x123456u);
    EXPECT_EQ(out.blocks[1].start, 0x89ABCDEFu);
    EXPECT_EQ(out.blocks[1].end, 0x89ABCDF1u);
}

// hexByte ORs the low digit's value into the high digit shifted by four. For '1','a' that is 0x10
// | 42 = 0x3A.
TEST(HexDigits, DigitRuleDecodesLowerCaseAsTheEcuToolsDo) {
    EXPECT_EQ(hexByte('1', 'A'), 0x1A);
    EXPECT_EQ(hexByte('1', 'a'), 0x3A);  // 'a' - 55 = 42
    EXPECT_EQ(hexByte('F', 'F'), 0xFF);
    EXPECT_EQ(hexByte('f', 'f'), static_cast<uint8_t>((('f' - 55) << 4) | ('f' - 55)));
}

TEST(HexDigits, LowerCaseLineIsDecodedByTheRuleAndReportedByItsChecksum) {
    // Upper-case version is valid; the lower-case one decodes 'a' as 42 and fails.
    const std::string upper = srecLine(2, 0x1A00, {0xAB});
    std::string lower = upper;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // tolower also turns the record marker into 's', so it is put back to keep the line a record.
    lower[0] = 'S';
    const THexRecord good = parseLine(upper + "\n");
    EXPECT_TRUE(verifyRecord(good));
    const THexRecord odd = parseLine(lower + "\n");
    // The address bytes come from "1a00", so the high byte is hexByte('1','a') = 0x3A.
    EXPECT_EQ(odd.address, (uint32_t{hexByte('1', 'a')} << 8) | 0x00);
    EXPECT_EQ(odd.data, Bytes{hexByte('a', 'b')});
    EXPECT_FALSE(verifyRecord(odd));
}

// Count 0x13 is 19 bytes: 2 address bytes, 16 data bytes and the checksum. The sum 0x13 + 0x7A +
// 0xF0 + 0x0A + 0x0A + 0x0D = 0x19E has low byte 0x9E, and its ones' complement is 0x61.
TEST(HexRecord, ChecksumCoversCountAddressAndData) {
    const THexRecord r = parseLine("S1137AF00A0A0D0000000000000000000000000061\n");
    EXPECT_EQ(r.addressSize, 2);
    EXPECT_EQ(r.address, 0x7AF0u);
    EXPECT_EQ(r.dataLength, 16);
    EXPECT_TRUE(verifyRecord(r));
    // Trailing blanks after the checksum pair do not matter.
    EXPECT_TRUE(verifyRecord(parseLine("S1137AF00A0A0D0000000000000000000000000061   \n")));
}

// An incomplete record keeps no data, so the reader reports it as a checksum error and adds no
// block.
TEST(HexRecord, LineShorterThanItsCountFailsInsteadOfReadingOn) {
    // Count 0x13 promises 16 data bytes; the line ends after 4 of them.
    const THexRecord r = parseLine("S1137AF00A0A0D00\n");
    EXPECT_TRUE(r.isData());
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.data.empty());
    EXPECT_FALSE(verifyRecord(r));
    const auto out = readText("S1137AF00A0A0D00\n");
    EXPECT_EQ(out.memo, std::vector<std::string>{"Checksum error at line 1"});
    EXPECT_TRUE(out.blocks.empty());
}

// Count 2 minus 2 address bytes minus 1 checksum byte is -1, which wraps to 255.
TEST(HexRecord, CountBelowTheAddressWrapsTheDataLength) {
    // Count 2 for a 16-bit address gives a data length of 255 (8-bit arithmetic); the line
    // does not hold that many digits.
    const THexRecord r = parseLine("S1021000ED\n");
    EXPECT_FALSE(verifyRecord(r));
}

TEST(ImageReader, RangePastTheAddressSpaceIsRefused) {
    const auto out = readText(srecLine(4, 0xFFFFFFFE, fill(4, 1)) + "\n" +
                              srecLine(4, 0xFFFFFFF0, fill(16, 2)) + "\n");
    EXPECT_EQ(out.badLines, std::vector<long>{1});
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].end, 0xFFFFFFFFu);
}

TEST(ImageReader, LongLinesContinueAsTheNextLine) {
    std::string longLine = srecLine(2, 0x1000, fill(16, 1));
    // The record is 42 characters long, so 1100 blanks take the line well past the split length.
    longLine += std::string(1100, ' ');  // trailing blanks push the line past 1022 characters
    const auto out = readText(longLine + "\n" + "S1051000AABBFF\n");
    // Line 1 is the record, line 2 the rest of its blanks, line 3 the bad record.
    EXPECT_EQ(out.memo, std::vector<std::string>{"Checksum error at line 3"});
}

// The two four-byte records touch, so they become one block ending at 0x1007, and the CR before
// each LF does not break either checksum.
TEST(ImageReader, CrLfLineEndsReadLikeLf) {
    const auto out = readText(srecLine(2, 0x1000, fill(4, 1)) + "\r\n" +
                              srecLine(2, 0x1004, fill(4, 1)) + "\r\n");
    EXPECT_TRUE(out.memo.empty());
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].end, 0x1007u);
}

TEST(ImageReader, MissingFileReportsCouldNotOpen) {
    LoaderTexts texts;
    std::vector<std::string> memo;
    auto result = readImageFile("/nonexistent/image.ULP", texts,
                                [&](const std::string& l) { memo.push_back(l); });
    // A file that cannot be opened gives result 1, and the memo line names the path it was given.
    EXPECT_EQ(result.result, 1);
    EXPECT_EQ(memo, std::vector<std::string>{"Could not open /nonexistent/image.ULP"});
}

TEST(ImageReader, EmptyFileGivesAnEmptyTree) {
    // A file with only a header record reads as success: result 0, an empty tree and just the
    // "Processing file" memo line.
    const auto path = test::writeTempFile("empty.ULP", "S00600004844521B\n");
    LoaderTexts texts;
    std::vector<std::string> memo;
    auto result = readImageFile(path, texts, [&](const std::string& l) { memo.push_back(l); });
    EXPECT_EQ(result.result, 0);
    EXPECT_TRUE(result.tree->empty());
    EXPECT_EQ(memo, std::vector<std::string>{"Processing file. . . "});
}

TEST(CodeBlockTree, DeepChainIsWalkedAndFreedWithoutRecursion) {
    auto tree = std::make_unique<TCodeBlockTree>();
    const uint8_t byte = 0x55;
    // Addresses go down from 40000 to 4 in steps of four, one byte each. The three-byte gaps stop
    // any merging, so each insert adds a new left child and the chain grows 10000 deep.
    for (uint32_t i = 10000; i > 0; --i) tree->insert(i * 4, &byte, 1);  // left chain
    EXPECT_EQ(tree->totalSize(), 10000u);
    // The reset destroys that 10000-deep chain, and totalSize above walks all of it.
    tree.reset();
}

}  // namespace
}  // namespace cs::loader
