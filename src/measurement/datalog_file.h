#pragma once
// Datalog files: the binary form (".dat": an int32 count and that many 44-byte records), and
// the text form (read only) chosen by the file's name from its first dot.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurement/meetdata.h"

namespace cs::measurement {

// Result codes of save and load.
enum DatalogCode : int {
    kDatalogOk = 0,
    kDatalogCannotOpen = 1,  // file cannot be created / opened
    kDatalogBadCount = 2,    // count cannot be written / read
    kDatalogBadRecord = 3,   // a record cannot be written / read
};

// True when the file name (the path after its last '/' or '\\') from its first '.' begins
// with ".TXT" in any letter case: "log.txt" and "log.TxT.dat" are text; folders never count.
bool isTextDatalogPath(const std::string& path);

std::vector<uint8_t> encodeDatalog(const t_meetdata& measurement);
// Appends the records of a binary datalog image. The count is never trusted: records are read
// up to what the image holds, and a count larger than that gives kDatalogBadRecord after the
// whole records have been appended. A negative count gives kDatalogBadCount.
[[nodiscard]] int parseBinaryDatalog(std::span<const uint8_t> bytes, t_meetdata& into);
// Appends the lines of a text datalog (header line skipped). A non-blank line that does not
// hold the eleven values ends the load with kDatalogBadRecord; the lines before it stay.
[[nodiscard]] int parseTextDatalog(std::string_view text, t_meetdata& into);

[[nodiscard]] int saveDatalog(const t_meetdata& measurement, const std::string& path);
// Streams the file, so its size is limited only by the samples it makes.
[[nodiscard]] int loadDatalog(const std::string& path, t_meetdata& into);

// CSV with a '.' decimal point whatever the locale, one header line naming each column and
// its unit, one line per node.
std::string datalogToCsv(const t_meetdata& measurement);

// Shortest text that reads back as the same float.
std::string floatText(float value);

}  // namespace cs::measurement
