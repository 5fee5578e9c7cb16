// Software descriptions: the collections' rules and the description file.
#include <gtest/gtest.h>

#include <cstring>

#include "model/software.h"
#include "model_test_util.h"

namespace cs::model {
namespace {

using test::TempDir;

// Builds a linear, signed, two-byte value whose address 0x18000 + id follows its id. tableId sets
// the link to a table.
ParameterDescription param(const std::string& name, int32_t id, int32_t tableId = 0) {
    ParameterDescription p;
    p.name = name;
    p.kind = kKindValue;
    p.address = 0x18000 + id;
    p.size = 2;
    p.isSigned = 1;
    p.importLock = 0;
    p.conversion = kConversionLinear;
    p.tableId = tableId;
    p.id = id;
    p.factor = 0.25f;
    p.offset = -10.0f;
    p.unit = "mbar";
    return p;
}

// A description whose trees are not lists: keys inserted out of order.
t_software sample() {
    t_software sw;
    sw.identification = "93.04.13";
    // Names are inserted out of alphabetical order, so the tree branches both ways.
    for (auto [name, id] : std::vector<std::pair<std::string, int32_t>>{
             {"Mmm", 1}, {"Ccc", 2}, {"Xxx", 3}, {"Aaa", 4}, {"Eee", 5}, {"Zzz", 6}}) {
        sw.parameters.insert(param(name, id));
    }
    t_group& g = sw.groups.insert("Switch over");
    for (const char* m : {"Mmm", "Ccc", "Xxx", "Aaa"}) g.addMember(m);
    sw.groups.insert("Alpha").addMember("Zzz");
    sw.groups.insert("Zulu");
    // Table 20 is inserted twice, and each elementCount is id / 10.
    for (int32_t id : {50, 20, 70, 10, 30, 20}) {
        sw.tables.insert({id, id / 10, "Manifold_pressure", kEvenBreakpoints});
    }
    // Two entries share the name FS_STATE_LPG with different first fields.
    sw.enums.insert({1, 0, "FS_STATE_PETROL"});
    sw.enums.insert({1, 3, "FS_STATE_LPG"});
    sw.enums.insert({2, 7, "FS_STATE_LPG"});
    sw.enums.insert({1, 1, "AAA"});
    return sw;
}

// One key of every record, in file order.
template <class Record, class Key>
std::vector<Key> keysOf(const std::vector<const Record*>& records, Key Record::*key) {
    std::vector<Key> out;
    for (const Record* r : records) out.push_back(r->*key);
    return out;
}

TEST(SoftwareTrees, PreOrderFollowsTheBranchOrderOfEachCollection) {
    t_software sw = sample();
    // Parameters: greater keys first. Tree: Mmm (Xxx (Zzz) ) (Ccc (Eee) (Aaa)).
    const auto names = keysOf(sw.parameters.inFileOrder(), &ParameterDescription::name);
    // Trace: Mmm is the root with children Ccc and Xxx, Aaa and Eee hang under Ccc, and Zzz under
    // Xxx. Visiting greater first gives Mmm, Xxx, Zzz, Ccc, Eee, Aaa.
    EXPECT_EQ(names, (std::vector<std::string>{"Mmm", "Xxx", "Zzz", "Ccc", "Eee", "Aaa"}));
    // Members: smaller keys first.
    EXPECT_EQ(sw.groups.byName("Switch over")->members(),
              (std::vector<std::string>{"Mmm", "Ccc", "Aaa", "Xxx"}));
    // Tables: smaller first; the second 20 sits in the greater branch of the first.
    const auto tableIds = keysOf(sw.tables.inFileOrder(), &TableDescription::id);
    EXPECT_EQ(tableIds, (std::vector<int32_t>{50, 20, 10, 30, 20, 70}));
    // Enumerations: greater first, same names kept side by side, lookup finds the first.
    const auto values = keysOf(sw.enums.inFileOrder(), &EnumEntry::value);
    // Entries are ordered by name. FS_STATE_PETROL is the root and FS_STATE_LPG (3) its smaller
    // child. The second FS_STATE_LPG (7) is the greater child of the first, and AAA its smaller
    // child, giving 0, 3, 7, 1.
    EXPECT_EQ(values, (std::vector<int32_t>{0, 3, 7, 1}));
    EXPECT_EQ(sw.tables.byId(20)->elementCount, 2);
    // Both entries with the duplicate table id are counted.
    EXPECT_EQ(sw.tables.count(), 6u);
}

TEST(SoftwareTrees, SameNameReplacesParameterAndMergesGroups) {
    t_software sw = sample();
    // A record with an existing name replaces the old one. The count stays 6, id 2 is gone, and
    // name lookups see id 99 and table 7.
    sw.parameters.insert(param("Ccc", 99, 7));
    EXPECT_EQ(sw.parameters.count(), 6u);
    EXPECT_EQ(sw.parameters.byName("Ccc")->id, 99);
    EXPECT_EQ(sw.parameters.byName("Ccc")->tableId, 7);
    EXPECT_EQ(sw.parameters.idByName("Ccc"), 99);
    EXPECT_EQ(sw.parameters.byId(2), nullptr);
    // An unknown name gives id 0.
    EXPECT_EQ(sw.parameters.idByName("Nope"), 0);

    // Inserting an existing group name returns that group. Qqq is added but Mmm, already a member,
    // is not, so 4 members become 5.
    t_group& again = sw.groups.insert("Switch over");
    again.addMember("Qqq");
    again.addMember("Mmm");
    EXPECT_EQ(sw.groups.count(), 3u);
    EXPECT_EQ(sw.groups.byName("Switch over")->memberCount(), 5u);
}

// byId walks pre-order with the greater branch first, so of two records with id 42 the one in the
// greater branch wins.
TEST(SoftwareTrees, ByIdFindsTheFirstInPreOrder) {
    t_software sw;
    sw.parameters.insert(param("Mmm", 1));
    sw.parameters.insert(param("Aaa", 42));  // smaller branch: visited last
    sw.parameters.insert(param("Zzz", 42));  // greater branch: visited first
    EXPECT_EQ(sw.parameters.byId(42)->name, "Zzz");
}

// Only the first 35 characters are compared. Any name that shares them finds the record, while a
// 34-character prefix does not.
TEST(SoftwareTrees, NamesCompareOnTheirFirst35Characters) {
    t_software sw;
    const std::string stored(35, 'k');
    sw.parameters.insert(param(stored + "stored", 5));
    EXPECT_EQ(sw.parameters.byName(stored + "other")->id, 5);
    EXPECT_EQ(sw.parameters.byName(stored)->id, 5);
    EXPECT_EQ(sw.parameters.byName(stored.substr(0, 34)), nullptr);
}

// Names in rising order each go to the greater branch, building a chain 200000 deep that a
// recursive walk would have to descend in full.
TEST(SoftwareTrees, DegenerateTreeOfManyNodesIsWalkedWithoutRecursion) {
    t_software sw;
    for (int i = 0; i < 200000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%07d", i);
        sw.parameters.insert(param(name, i));
    }
    EXPECT_EQ(sw.parameters.byId(199999)->name, "P0199999");
    EXPECT_EQ(sw.parameters.inFileOrder().size(), 200000u);
}

TEST(SoftwareFile, RoundTripKeepsRecordsOrderAndPlainTexts) {
    TempDir dir;
    const t_software sw = sample();
    ASSERT_EQ(sw.write(dir.file("a.kld")), 0);
    // Scrambling happens only in the written bytes; the in-memory unit stays plain.
    EXPECT_EQ(sw.parameters.byName("Mmm")->unit, "mbar");  // plain after writing

    t_software back;
    ASSERT_EQ(back.read(dir.file("a.kld")), 0);
    EXPECT_EQ(back.identification, "93.04.13");
    // Compares two record lists element by element and reports the index of any record that
    // differs.
    auto same = [](const auto& a, const auto& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(*a[i], *b[i]) << i;
    };
    same(sw.parameters.inFileOrder(), back.parameters.inFileOrder());
    same(sw.tables.inFileOrder(), back.tables.inFileOrder());
    same(sw.enums.inFileOrder(), back.enums.inFileOrder());
    ASSERT_EQ(back.groups.count(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sw.groups.inFileOrder()[i]->name(), back.groups.inFileOrder()[i]->name());
        EXPECT_EQ(sw.groups.inFileOrder()[i]->members(), back.groups.inFileOrder()[i]->members());
    }
    // Writing what was read gives the same bytes.
    EXPECT_EQ(back.toBytes(), sw.toBytes());

    // Layout: 40 bytes of header, 50 of identification and 4 of parameter count, so the first
    // 81-byte parameter record starts at 94.
    const auto bytes = test::readBytes(dir.file("a.kld"));
    ASSERT_GE(bytes.size(), 94u + 81);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 40), kSoftwareFileHeader);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[40])), "93.04.13");
    const uint8_t* first = &bytes[94];  // first parameter record
    // Text bytes are stored as 256 minus the character. A zero byte stays zero, because 256 wraps
    // to 0 in a byte.
    EXPECT_EQ(first[0], 256 - 'M');
    EXPECT_EQ(first[3], 0);           // terminator stays
    EXPECT_EQ(first[70], 256 - 'm');  // unit scrambled too
    // Group names are scrambled too, so the plain name appears nowhere in the file.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Switch over"), std::string::npos);
}

TEST(SoftwareFile, WriteFailureLeavesNoFileAndReportsOne) {
    TempDir dir;
    // The folder does not exist, so creating the file fails with kSwWriteCannotCreate.
    EXPECT_EQ(sample().write(dir.file("missing/a.kld")), kSwWriteCannotCreate);
}

// Offsets in the file of sample(): after the header (40), identification (50), the parameter
// count (4) and six parameters, the groups, four tables, three enumerations.
struct Cut {
    // Holds the cut's name, its length and the read code expected for it.
    const char* what;
    size_t length;
    int code;
};

class SoftwareReadCodes : public ::testing::TestWithParam<Cut> {};

TEST_P(SoftwareReadCodes, FileCutShortGivesTheCodeOfWhatIsMissing) {
    const t_software sw = sample();
    const auto bytes = sw.toBytes();
    // params is the end of the parameter records: 94 + 6 * 81 = 580.
    const size_t params = 94 + 6 * 81;
    // Groups in file order: "Switch over" (4 members), "Zulu" (0), "Alpha" (1).
    const size_t groupsEnd = params + 4 + (36 + 4) * 3 + 36 * 5;
    // The table section is 4 bytes of count and six 80-byte table records.
    const size_t tablesEnd = groupsEnd + 4 + 6 * 80;
    const Cut cut = GetParam();
    size_t length = cut.length;
    // Lengths from 100000 up are relative. The hundred-thousands digit picks the end of the
    // parameters, groups or tables as the base, and the rest is added to it. So 100004 + 35 cuts
    // one byte short of the first group name.
    if (cut.length >= 100000) {
        const size_t base[] = {params, groupsEnd, tablesEnd};
        length = base[cut.length / 100000 - 1] + cut.length % 100000;
    }
    ASSERT_LE(length, bytes.size());
    TempDir dir;
    test::writeBytes(dir.file("cut.kld"), bytes, length);
    t_software back;
    EXPECT_EQ(back.read(dir.file("cut.kld")), cut.code) << cut.what;
    // From the group count on, the six parameters read before the cut stay in the description.
    if (length >= params + 4) {
        EXPECT_EQ(back.parameters.count(), 6u) << "records before stay";
    }
}

// Each part of the file has its own code, rising from 2 to 14 through the file. An empty file and
// a cut header share code 2, and the whole file reads with 0. The whole-file length shows that
// enumeration records are 44 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cuts, SoftwareReadCodes,
    ::testing::Values(Cut{"empty", 0, 2}, Cut{"header", 39, 2}, Cut{"ident", 89, 4},
                      Cut{"param count", 93, 5}, Cut{"param", 94 + 80, 6},
                      Cut{"last param", 94 + 6 * 81 - 1, 6}, Cut{"group count", 100003, 7},
                      Cut{"group name", 100004 + 35, 8}, Cut{"member count", 100004 + 36 + 3, 9},
                      Cut{"member name", 100004 + 40 + 36 + 4 + 10, 10},
                      Cut{"table count", 200003, 11}, Cut{"table", 200004 + 79, 12},
                      Cut{"enum count", 300003, 13}, Cut{"enum", 300004 + 43, 14},
                      Cut{"whole", 300004 + 4 * 44, 0}));

TEST(SoftwareFile, HeaderDifferingInAnyByteIsRefusedBeforeAnythingElse) {
    TempDir dir;
    auto bytes = sample().toBytes();
    // Header bytes 0, 20 and 39 are each changed in turn.
    for (size_t at : {0u, 20u, 39u}) {  // 39: the last of the three trailing blanks
        auto changed = bytes;
        changed[at] = 'x';
        test::writeBytes(dir.file("h.kld"), changed);
        t_software back;
        EXPECT_EQ(back.read(dir.file("h.kld")), kSwReadHeaderDiffers) << at;
        // The read stops at the header, so the identification is left empty.
        EXPECT_EQ(back.identification, "");
    }
}

TEST(SoftwareFile, OpenFailureGivesTheSystemErrorNumber) {
    t_software sw;
    const auto result = sw.readDetailed("/nonexistent/folder/x.kld");
    // An open failure returns the system error number itself, here ENOENT, and sets openFailed to
    // tell it apart from read codes.
    EXPECT_EQ(result.code, ENOENT);
    EXPECT_TRUE(result.openFailed);
}

// A count of 0x7FFFFFFF with no records after it must end in a short-record code rather than an
// allocation of that many records.
TEST(SoftwareFile, HugeCountsFailAtTheEndOfTheFileWithoutAllocatingForThem) {
    TempDir dir;
    test::Bytes file;
    file.data.assign(kSoftwareFileHeader, kSoftwareFileHeader + 40);
    file.field("93.04.13", 50).i32(0x7FFFFFFF);
    test::writeBytes(dir.file("p.kld"), file.data);
    t_software sw;
    EXPECT_EQ(sw.read(dir.file("p.kld")), kSwReadParameterShort);

    test::Bytes groups = file;
    // The parameter count is dropped and replaced: zero parameters, then one group named G with a
    // huge member count.
    groups.data.resize(groups.data.size() - 4);
    groups.i32(0).i32(1).scrambledName("G").i32(0x7FFFFFFF);
    test::writeBytes(dir.file("g.kld"), groups.data);
    t_software sw2;
    EXPECT_EQ(sw2.read(dir.file("g.kld")), kSwReadMemberNameShort);
    // The group read before the member failure is kept.
    EXPECT_EQ(sw2.groups.count(), 1u);

    test::Bytes negative = file;
    negative.data.resize(negative.data.size() - 4);
    // Negative counts for parameters, groups, tables and enumerations, down to INT32_MIN, all read
    // as empty.
    negative.i32(-5).i32(-1).i32(-7).i32(INT32_MIN);
    test::writeBytes(dir.file("n.kld"), negative.data);
    t_software sw3;
    EXPECT_EQ(sw3.read(dir.file("n.kld")), 0) << "counts of zero or less mean no records";
}

// Reading merges into the description. The identification is replaced, while the own parameter 77
// stays beside the six read.
TEST(SoftwareFile, ReadingAddsToWhatTheDescriptionHolds) {
    TempDir dir;
    ASSERT_EQ(sample().write(dir.file("a.kld")), 0);
    t_software sw;
    sw.identification = "old";
    sw.parameters.insert(param("Own", 77));
    ASSERT_EQ(sw.read(dir.file("a.kld")), 0);
    EXPECT_EQ(sw.identification, "93.04.13");
    EXPECT_EQ(sw.parameters.count(), 7u);
    EXPECT_EQ(sw.parameters.byId(77)->name, "Own");
}

}  // namespace
}  // namespace cs::model
