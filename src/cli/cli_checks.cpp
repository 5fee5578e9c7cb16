/*
 * Implements the checks a command-line command runs before it does its work. It classifies a path
 * by extension against a fixed table of file kinds, checks that an input file exists and opens,
 * and finds and loads calstation.ini in the program folder without regard to letter case. It also
 * ranks candidate names by case-blind edit distance to suggest close matches. Each failing check
 * reports through ctx.error and returns false, so callers only need to stop.
 */
#include "cli/cli_checks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "common/paths.h"

namespace cs::cli {
namespace {

constexpr const char* kMainIni = "calstation.ini";

// One known file kind. Its description and the command to suggest both go into the wrong-kind
// message. Extensions are written in lower case because they are compared against a lowered
// extension.
struct KindInfo {
    FileKind kind;
    const char* what;     // "a calibration"
    const char* command;  // the command that reads it
    std::vector<std::string> extensions;
};

const std::vector<KindInfo>& kinds() {
    static const std::vector<KindInfo> table = {
        {FileKind::Calibration, "a calibration (.klc)", "klc dump", {".klc"}},
        {FileKind::Description, "a software description (.kld)", "kld dump", {".kld"}},
        {FileKind::Datalog, "a datalog (.dat, .TXT)", "dat dump", {".dat", ".txt"}},
        {FileKind::Image, "a software image (.ULP)", "srec dump", {".ulp", ".s19", ".srec"}},
    };
    return table;
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Falls back to the first table entry when the kind is not listed, so the message always has some
// text to show.
const KindInfo& infoOf(FileKind kind) {
    for (const auto& k : kinds())
        if (k.kind == kind) return k;
    return kinds().front();
}

// Levenshtein distance kept in a single rolling row. row[j] holds the cost for the prefixes so
// far, and diagonal carries the previous row's value at j-1. For example, "dmp" against "dump"
// gives 1, one insertion.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string wrongKindText(const std::string& path, FileKind expected) {
    // The extension keeps its dot and is lowered, so "x.TXT" matches ".txt". A path with no
    // extension gives an empty string, which no entry lists, so the result is empty.
    const std::string ext = lowered(std::filesystem::path(path).extension().string());
    for (const auto& k : kinds()) {
        if (std::find(k.extensions.begin(), k.extensions.end(), ext) == k.extensions.end())
            continue;
        if (k.kind == expected) return {};
        return path + " is " + k.what + ", not " + infoOf(expected).what + " - use " + k.command +
               " for it";
    }
    return {};
}

bool checkInputFile(const CliContext& ctx, const std::string& path, FileKind expected) {
    // The kind check comes first, so a file given to the wrong command gets the suggestion even
    // when it does not exist.
    if (std::string wrong = wrongKindText(path, expected); !wrong.empty()) {
        ctx.error(wrong);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        ctx.error(path + ": no such file - check the name and the folder");
        return false;
    }
    // A directory passes the exists test, so it is ruled out here. The ifstream test catches a
    // file that cannot be opened for reading.
    if (std::filesystem::is_directory(path, ec) || !std::ifstream(path, std::ios::binary)) {
        ctx.error(path + ": cannot be read - check that it is a file you may read");
        return false;
    }
    return true;
}

bool loadMainIni(const CliContext& ctx, IniFile& ini) {
    const auto path = findNoCase(ctx.programDir, kMainIni);
    if (!path) {
        ctx.error(std::string("no ") + kMainIni + " in " + ctx.programDir +
                  " - use --program-dir to name the program folder");
        return false;
    }
    std::error_code ec;
    // A folder opens as a stream on some systems and reads as an empty file.
    if (!std::filesystem::is_regular_file(*path, ec) || !std::ifstream(*path) || !ini.load(*path)) {
        ctx.error(*path + ": cannot be read - check its permissions");
        return false;
    }
    return true;
}

bool loadMainIniIfPresent(const CliContext& ctx, IniFile& ini) {
    // Reads the file only when one is found. A file that is found but unreadable still fails
    // through loadMainIni.
    return !findNoCase(ctx.programDir, kMainIni) || loadMainIni(ctx, ini);
}

std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& candidates, size_t count) {
    const std::string wanted = lowered(name);
    std::vector<std::pair<size_t, std::string>> scored;
    for (const auto& c : candidates) scored.emplace_back(editDistance(wanted, lowered(c)), c);
    // A stable sort keeps candidates of equal distance in the order they were given.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (size_t i = 0; i < scored.size() && i < count; ++i) out.push_back(scored[i].second);
    return out;
}

std::string joinNames(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace cs::cli
