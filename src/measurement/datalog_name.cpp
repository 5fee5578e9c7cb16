/*
 * Picks the file name for an automatically saved measurement and advances the rotating counter
 * kept in the ini file. makeAutomaticDatalogName reads the counter and turns it into a prefix with
 * datalogPrefix. It then removes older files in the data folder that begin with that prefix, and
 * only after that stores the following counter. The ini is therefore updated before the
 * measurement itself is written.
 */
#include "measurement/datalog_name.h"

#include <filesystem>
#include <system_error>

#include "common/ini_file.h"
#include "common/numtext.h"
#include "common/paths.h"

namespace cs::measurement {

namespace {

constexpr const char* kSettings = "Settings";
constexpr long kDefaultFileCount = 0;
constexpr long kDefaultFileCountMax = 20;

// ASCII-only upper-casing; every other byte passes through unchanged.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Matches prefix + "*" + ".dat" without regard to letter case.
bool matchesOldDatalog(const std::string& fileName, const std::string& prefix) {
    const std::string name = upper(fileName);
    const std::string head = upper(prefix);
    const std::string tail = ".DAT";
    // The length check keeps the tail comparison inside the name; "D05.DAT" still matches prefix
    // "D05" because 7 = 3 + 4.
    return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
           name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

void deleteOldDatalogs(const std::string& dataDir, const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> doomed;
    // Paths are collected first and removed after the scan, so the directory is not changed while
    // it is iterated. A directory that cannot be opened or read simply ends the scan.
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        if (matchesOldDatalog(it->path().filename().string(), prefix)) doomed.push_back(it->path());
    }
    // ec is overwritten by each removal and never inspected, so a file that cannot be removed
    // stays in place without any report.
    for (const auto& p : doomed) fs::remove(p, ec);
}

}  // namespace

std::string datalogPrefix(long count) {
    return cformat("D%.2ld", count);  // at least two digits
}

AutomaticDatalogName makeAutomaticDatalogName(const std::string& programDir,
                                              const std::string& iniPath,
                                              const std::string& calibId) {
    IniFile ini;
    ini.load(iniPath);
    const long count = ini.getInt(kSettings, "FileCount", kDefaultFileCount);
    const long countMax = ini.getInt(kSettings, "FileCountMax", kDefaultFileCountMax);

    AutomaticDatalogName out;
    out.prefix = datalogPrefix(count);
    const std::string dataDir = resolveNoCase(programDir, "data");
    deleteOldDatalogs(dataDir, out.prefix);

    // Wraps to 1, not 0: with FileCountMax 20, count 20 gives 1 next, while count 5 gives 6.
    out.nextCount = count + 1 > countMax ? 1 : count + 1;
    ini.setInt(kSettings, "FileCount", out.nextCount);
    out.iniSaved = ini.save(iniPath);

    out.path = dataDir + "/" + out.prefix + "_" + calibId + ".dat";
    return out;
}

}  // namespace cs::measurement
