// Datalog files: the binary records, the text form, damaged files, the automatic names and the
// CSV export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/ini_file.h"
#include "measurement/current_measurement.h"
#include "measurement/datalog_file.h"
#include "measurement/datalog_name.h"
#include "support/temp_dir.h"

namespace cs::measurement {
namespace {

using testsupport::readAll;
using testsupport::TempDir;

// Every float field gets a value that binary floats hold exactly (3.25, 0.125, 812.5), so records
// compare bytewise and the CSV text is predictable.
t_sample sample(float time, float speed = 2500) {
    t_sample s;
    s.time = time;
    s.engineSpeed = speed;
    s.petrolTime = 3.25f;
    s.auxA = 0.125f;
    s.map = 812.5f;
    s.coolant = 71.5f;
    s.petrolOffset = 0.375f;
    s.auxB = 9.0f;
    s.injectorGain = 1.5f;
    s.fuelGas = 1;
    return s;
}

// Little-endian 32-bit count as it heads a binary datalog, e.g. 2 becomes the bytes 02 00 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// Records are compared as their encoded bytes, so a single differing field shows up.
std::string record(const t_sample& s) {
    auto r = encodeSample(s);
    return std::string(r.begin(), r.end());
}

// A measurement without nodes writes only the count, zero, and reads back as zero nodes.
TEST(BinaryDatalog, EmptyMeasurementIsFourZeroBytes) {
    TempDir dir;
    t_meetdata empty;
    ASSERT_EQ(empty.save(dir.file("empty.dat")), kDatalogOk);
    EXPECT_EQ(readAll(dir.file("empty.dat")), std::string(4, '\0'));
    t_meetdata loaded;
    EXPECT_EQ(loaded.load(dir.file("empty.dat")), kDatalogOk);
    EXPECT_EQ(loaded.count(), 0u);
}

// A file is a 4-byte count followed by 44-byte records, and each record ends in three zero padding
// bytes (offsets 41 to 43).
TEST(BinaryDatalog, RoundTripKeepsEveryFieldAndAppends) {
    TempDir dir;
    t_meetdata m;
    m.appendPlain(sample(10));
    m.appendPlain(sample(20, 0));  // engine speed 0 stays in a file
    const std::string path = dir.file("log.dat");
    ASSERT_EQ(m.save(path), kDatalogOk);
    const std::string bytes = readAll(path);
    // Two records: 4 + 2 × 44 = 92 bytes.
    ASSERT_EQ(bytes.size(), 4u + 2 * 44);
    EXPECT_EQ(bytes.substr(0, 4), le32(2));
    EXPECT_EQ(bytes.substr(4 + 41, 3), std::string(3, '\0'));  // padding

    t_meetdata loaded;
    loaded.appendPlain(sample(1));
    // Loading appends: the node already present stays first, so 1 + 2 = 3 nodes, and loaded nodes
    // carry no class.
    ASSERT_EQ(loaded.load(path), kDatalogOk);
    ASSERT_EQ(loaded.count(), 3u);
    EXPECT_EQ(record(loaded.node(1).sample), record(m.node(0).sample));
    EXPECT_EQ(record(loaded.node(2).sample), record(m.node(1).sample));
    EXPECT_EQ(loaded.node(2).nodeClass, kClassUnset);
}

// Each case gives the expected code and how many whole records stay: a count 0xFFFFFFFF is refused
// outright, while a count larger than the file keeps the records actually present and reports a
// bad record.
TEST(BinaryDatalog, DamagedFilesKeepWhatWasReadable) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        size_t records;
    };
    const std::string one = record(sample(10)), two = record(sample(20));
    const Case cases[] = {
        {"no count", "\x01\x00", kDatalogBadCount, 0},
        {"negative count", le32(0xFFFFFFFFu) + one, kDatalogBadCount, 0},
        {"short record", le32(3) + one + two + one.substr(0, 20), kDatalogBadRecord, 2},
        {"count far beyond the file", le32(0x7FFFFFFFu) + one, kDatalogBadRecord, 1},
        {"extra bytes after the records", le32(1) + one + "xyz", kDatalogOk, 1},
    };
    for (const auto& c : cases) {
        t_meetdata m;
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(parseBinaryDatalog({p, c.bytes.size()}, m), c.code) << c.what;
        EXPECT_EQ(m.count(), c.records) << c.what;
    }
    TempDir dir;
    t_meetdata m;
    // A file that does not exist is reported as unopenable rather than as an empty log.
    EXPECT_EQ(m.load(dir.file("missing.dat")), kDatalogCannotOpen);
}

// 20000 records of 44 bytes make 880000 bytes, enough to cross piece borders; every 997th node and
// the last one are compared.
TEST(BinaryDatalog, FilesOfAnySizeLoadInPieces) {
    TempDir dir;
    // More records than one read piece holds, so records straddle the pieces.
    t_meetdata big;
    for (int i = 0; i < 20000; ++i) big.appendPlain(sample(static_cast<float>(i), 1000.0f + i));
    ASSERT_EQ(big.save(dir.file("big.dat")), kDatalogOk);
    t_meetdata loaded;
    ASSERT_EQ(loaded.load(dir.file("big.dat")), kDatalogOk);
    ASSERT_EQ(loaded.count(), big.count());
    for (size_t i = 0; i < big.count(); i += 997)
        ASSERT_EQ(record(loaded.node(i).sample), record(big.node(i).sample)) << i;
    EXPECT_EQ(record(loaded.nodes().back().sample), record(big.nodes().back().sample));

    // Larger than 512 MiB (a sparse file): what is after the counted records is not read.
    const std::string huge = dir.write("huge.dat", le32(2) + record(sample(1)) + record(sample(2)));
    // 600 << 20 bytes is 600 MiB; only the two counted records are read and the zero tail is left
    // alone.
    std::filesystem::resize_file(huge, (size_t(600) << 20));
    t_meetdata fromHuge;
    EXPECT_EQ(fromHuge.load(huge), kDatalogOk);
    EXPECT_EQ(fromHuge.count(), 2u);
}

// A save into a missing folder fails with kDatalogCannotOpen, and a save over an existing file
// leaves 4 + 44 = 48 bytes, none of the eight old ones.
TEST(BinaryDatalog, SaveReplacesTheFileWhole) {
    TempDir dir;
    const std::string path = dir.write("log.dat", "previous");
    t_meetdata m;
    m.appendPlain(sample(1));
    EXPECT_EQ(m.save(dir.file("no/such/folder/log.dat")), kDatalogCannotOpen);
    ASSERT_EQ(m.save(path), kDatalogOk);
    EXPECT_EQ(readAll(path).size(), 48u);
    int files = 0;
    // Only regular files are counted, so exactly one means the replaced log alone remains.
    for (auto& e : std::filesystem::directory_iterator(dir.str())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);  // no temporary left behind
}

// The extension right after the first dot of the file name decides, case-insensitively:
// log.txt.bak is text, log.dat.txt is binary, and dots in folder names or in ./ and ../ are
// ignored, also with backslashes.
TEST(DatalogForm, TextFormByTheFileNameFromItsFirstDot) {
    const std::pair<const char*, bool> cases[] = {
        {"log.txt", true},
        {"LOG.TXT", true},
        {"data/log.Txt", true},
        {"log.txt.bak", true},
        {"log.TxT.dat", true},
        {"./log.txt", true},
        {"../x.txt", true},
        {"a.b/log.txt", true},
        {"/opt/Tools 2.0/data/log.TXT", true},
        {"C:\\Tools 2.0\\data\\LOG.TXT", true},
        {"log.dat", false},
        {"log", false},
        {"log.tx", false},
        {"log.dat.txt", false},
        {"./log.dat", false},
        {"a.txt/log.dat", false},
        {"/opt/Tools 2.0/data/log", false},
    };
    for (auto [path, text] : cases) EXPECT_EQ(isTextDatalogPath(path), text) << path;
}

// A header line, then two lines of eleven values, the second ending in CR LF, then an empty line
// that adds no node.
const char* kTextLog =
    "time rpm ti auxa map res temp offset auxb gain fuel\n"
    "100 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2 0\n"
    "110 2510 3.6 0.1 830 0 85.5 0.4 1 1.2 7\r\n"
    "\n";

// The second line's fuel value 7 is stored as fuelGas 1.
TEST(TextDatalog, ReadsLinesAfterTheHeader) {
    TempDir dir;
    t_meetdata m;
    ASSERT_EQ(m.load(dir.write("log.txt", kTextLog)), kDatalogOk);
    ASSERT_EQ(m.count(), 2u);
    EXPECT_EQ(m.node(0).sample.time, 100);
    EXPECT_EQ(m.node(0).sample.engineSpeed, 2500);
    EXPECT_FLOAT_EQ(m.node(0).sample.map, 820.5f);
    EXPECT_FLOAT_EQ(m.node(0).sample.injectorGain, 1.2f);
    EXPECT_EQ(m.node(1).sample.fuelGas, 1);
}

// The process id keeps the folder name apart between processes; the last path climbs out of the
// working directory and back into it by name.
TEST(TextDatalog, DottedFoldersAndRelativePathsKeepTheTextForm) {
    TempDir dir;
    // A folder below the working directory, named with a dot, for the relative paths.
    const std::string relative = "calstation-dotted-" + std::to_string(::getpid()) + ".d";
    std::filesystem::create_directories(relative);
    std::ofstream(relative + "/x.txt", std::ios::binary) << kTextLog;
    const std::string here = std::filesystem::current_path().filename().string();
    const std::string paths[] = {dir.write("Tools 2.0/data/log.txt", kTextLog),
                                 dir.write("a.b/log.TxT.dat", kTextLog), "./" + relative + "/x.txt",
                                 "../" + here + "/" + relative + "/x.txt"};
    for (const auto& path : paths) {
        t_meetdata m;
        EXPECT_EQ(m.load(path), kDatalogOk) << path;
        EXPECT_EQ(m.count(), 2u) << path;  // read as binary it would be garbage records
    }
    std::filesystem::remove_all(relative);
}

// Every third line (i divisible by 3) ends in CR LF and the others in LF, and fuel alternates 0
// and 1, so each line's time and fuel are checked.
TEST(TextDatalog, LinesStraddlingTheReadPiecesLoadWhole) {
    TempDir dir;
    std::string text = "header\n";
    for (int i = 0; i < 20000; ++i)
        text += std::to_string(i) + " 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2 " +
                std::to_string(i % 2) + (i % 3 ? "\n" : "\r\n");
    t_meetdata m;
    ASSERT_EQ(m.load(dir.write("long.txt", text)), kDatalogOk);
    ASSERT_EQ(m.count(), 20000u);
    for (size_t i = 0; i < m.count(); ++i) {
        ASSERT_EQ(m.node(i).sample.time, static_cast<float>(i));
        ASSERT_EQ(m.node(i).sample.fuelGas, i % 2);
    }
}

// The first bad line stops the load and earlier lines stay, even when good lines follow; a time of
// 100.5 fails, a valid line padded with 1000 spaces still loads, and a last line without a line
// end counts.
TEST(TextDatalog, BadLinesEndTheLoadAndKeepEarlierLines) {
    const std::string header = "header\n";
    const std::string good = "100 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2 0\n";
    const std::string longGood =
        "100 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2 0" + std::string(1000, ' ') + "\n";
    struct Case {
        const char* what;
        std::string text;
        int code;
        size_t records;
    };
    const Case cases[] = {
        {"ten values", header + good + "100 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2\n" + good,
         kDatalogBadRecord, 1},
        {"not a number", header + good + "100 2500 x 0.1 820.5 0 85.5 0.4 1 1.2 0\n",
         kDatalogBadRecord, 1},
        {"integer field with a fraction", header + "100.5 2500 3.5 0.1 820.5 0 85.5 0.4 1 1.2 0\n",
         kDatalogBadRecord, 0},
        {"line far longer than 255 characters", header + longGood + std::string(5000, 'x') + "\n",
         kDatalogBadRecord, 1},
        {"header only", "header", kDatalogOk, 0},
        {"no final line end", header + good.substr(0, good.size() - 1), kDatalogOk, 1},
    };
    for (const auto& c : cases) {
        t_meetdata m;
        EXPECT_EQ(parseTextDatalog(c.text, m), c.code) << c.what;
        EXPECT_EQ(m.count(), c.records) << c.what;
    }
}

// CurrentMeasurement keeps its live node and appends the one whole record before reporting the
// short one, so the copy holds 2 × 44 + 4 bytes.
TEST(CurrentMeasurementFiles, LoadAppendsWhatWasReadEvenOnFailure) {
    TempDir dir;
    CurrentMeasurement current;
    current.appendLive(sample(5));
    const std::string bytes = le32(2) + record(sample(10)) + "short";
    EXPECT_EQ(current.load(dir.write("log.dat", bytes)), kDatalogBadRecord);
    EXPECT_EQ(current.count(), 2u);
    EXPECT_EQ(current.save(dir.file("copy.dat")), kDatalogOk);
    EXPECT_EQ(readAll(dir.file("copy.dat")).size(), 4u + 2 * 44);
}

// Case by case: no ini gives prefix D00 and next 1, FileCount 7 gives D07 and next 8, FileCount
// equal to FileCountMax (20) wraps next to 1, and 123 under a maximum of 200 gives D123 and next
// 124.
TEST(AutomaticName, RotatesTheNumberAndDeletesOldFilesOfIt) {
    struct Case {
        const char* ini;
        const char* prefix;
        long next;
    };
    const Case cases[] = {
        {"", "D00", 1},
        {"[Settings]\nFileCount=7\n", "D07", 8},
        {"[Settings]\nFileCount=20\nFileCountMax=20\n", "D20", 1},
        {"[Settings]\nFileCount=123\nFileCountMax=200\n", "D123", 124},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.file("data"));
        // With an empty case the ini file is not created beforehand, yet it must exist afterwards
        // with the new count.
        const std::string ini =
            c.ini[0] ? dir.write("calstation.ini", c.ini) : dir.file("calstation.ini");
        const std::string p = c.prefix;
        // Files of the current prefix ending in .dat in any case are removed; the .txt file and
        // another number's file stay.
        dir.write("data/" + p + "_old.dat", "x");
        dir.write("data/" + p + "x.DAT", "x");
        dir.write("data/" + p + "_keep.txt", "x");
        dir.write("data/D99_keep.dat", "x");
        const auto name = makeAutomaticDatalogName(dir.str(), ini, "Kalo-ZIZ");
        EXPECT_EQ(name.prefix, p);
        // Compared as paths: Windows separates the folder with either slash.
        EXPECT_EQ(std::filesystem::path(name.path),
                  std::filesystem::path(dir.str() + "/data/" + p + "_Kalo-ZIZ.dat"));
        EXPECT_EQ(name.nextCount, c.next);
        IniFile written;
        ASSERT_TRUE(written.load(ini));
        EXPECT_EQ(written.getInt("Settings", "FileCount", -1), c.next);
        EXPECT_FALSE(std::filesystem::exists(dir.file("data/" + p + "_old.dat"))) << p;
        EXPECT_FALSE(std::filesystem::exists(dir.file("data/" + p + "x.DAT"))) << p;
        EXPECT_TRUE(std::filesystem::exists(dir.file("data/" + p + "_keep.txt"))) << p;
        EXPECT_TRUE(std::filesystem::exists(dir.file("data/D99_keep.dat"))) << p;
    }
}

// The name is produced even without a data folder, but saving to it fails.
TEST(AutomaticName, MissingDataFolderMakesTheSaveFail) {
    TempDir dir;
    const auto name = makeAutomaticDatalogName(dir.str(), dir.file("calstation.ini"), "id");
    t_meetdata m;
    EXPECT_EQ(m.save(name.path), kDatalogCannotOpen);
}

// Columns follow the text form's order; the unset reserved field prints as 0 and decimals use a
// point.
TEST(CsvExport, HeaderWithUnitsAndPointDecimals) {
    t_meetdata m;
    m.appendPlain(sample(10.5f));
    const std::string csv = datalogToCsv(m);
    const std::string header = csv.substr(0, csv.find('\n'));
    EXPECT_NE(header.find("time [ms]"), std::string::npos);
    EXPECT_NE(header.find("MAP [mbar]"), std::string::npos);
    EXPECT_NE(header.find("coolant temperature [degC]"), std::string::npos);
    EXPECT_EQ(csv.substr(header.size() + 1), "10.5,2500,3.25,0.125,812.5,0,71.5,0.375,9,1.5,1\n");
}

}  // namespace
}  // namespace cs::measurement
