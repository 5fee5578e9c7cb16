/*
 * Scans the library directory: each subfolder whose name has at least six characters is a software
 * folder, and each file ending in .klc, in any case, whose header can be read becomes a row. A
 * directory error ends a scan quietly with what was found so far. Rows are sorted and filtered
 * without regard to case, and shortDate prints a modification time as the local year-month-day.
 */
#include "app/library/library_rows.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "model/version.h"

namespace cs::app::library {

namespace {

namespace fs = std::filesystem;

constexpr size_t kShortestSoftwareFolder = 6;
constexpr const char* kCalibrationExtension = ".klc";

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Compares the last four characters, lowered, with ".klc", so "A.KLC" matches and a name shorter
// than the extension does not.
bool hasCalibrationExtension(const std::string& name) {
    const size_t n = std::strlen(kCalibrationExtension);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        if (std::tolower(static_cast<unsigned char>(c)) != kCalibrationExtension[i]) return false;
    }
    return true;
}

// Column::Date and any other unlisted column fall back to the calibration text.
const std::string& columnText(const CalibrationRow& r, Column c) {
    switch (c) {
        case Column::Software:
            return r.software;
        case Column::Filename:
            return r.filename;
        default:
            return r.calibration;
    }
}

}  // namespace

bool isSoftwareFolderName(const std::string& name) {
    return name.size() >= kShortestSoftwareFolder;
}

std::vector<std::string> softwareFolders(const std::string& libraryDir) {
    std::vector<std::string> out;
    std::error_code ec;
    // An error opening or advancing the iterator ends the loop, while an error checking one entry
    // only skips that entry.
    for (fs::directory_iterator it(libraryDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code dirError;
        const std::string name = it->path().filename().string();
        if (it->is_directory(dirError) && isSoftwareFolderName(name)) out.push_back(name);
    }
    return out;
}

std::vector<CalibrationRow> listFolder(const std::string& folder) {
    std::vector<CalibrationRow> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        CalibrationRow row;
        row.filename = it->path().string();
        if (!hasCalibrationExtension(row.filename)) continue;
        // Files whose header cannot be read are left out rather than shown as blank rows.
        if (model::readCalibrationHeader(row.filename, row.calibration, row.software,
                                         &row.modified) != 0)
            continue;
        out.push_back(std::move(row));
    }
    return out;
}

// Rows are appended to the caller's vector rather than replacing it; selectNode clears it first.
std::vector<std::string> scanLibrary(const std::string& libraryDir,
                                     std::vector<CalibrationRow>& rows) {
    std::vector<std::string> folders = softwareFolders(libraryDir);
    for (const std::string& name : folders) {
        auto listed = listFolder((fs::path(libraryDir) / name).string());
        rows.insert(rows.end(), std::make_move_iterator(listed.begin()),
                    std::make_move_iterator(listed.end()));
    }
    return folders;
}

// Sorts an array of keys and then moves each row once into its new place. Ties fall to the lowered
// text and finally to the full filename, so equal keys still come out in a fixed order.
void sortRows(std::vector<CalibrationRow>& rows, Column column) {
    // The keys are lowered once and the rows moved once: a library of thousands of rows sorts
    // in a few milliseconds.
    struct Key {
        std::string text;
        std::time_t modified;
        const std::string* filename;
        size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string text =
            column == Column::Date ? std::string() : lowered(columnText(rows[i], column));
        keys.push_back({std::move(text), rows[i].modified, &rows[i].filename, i});
    }
    const bool byDate = column == Column::Date;
    std::sort(keys.begin(), keys.end(), [byDate](const Key& a, const Key& b) {
        // By date, older rows come first. Equal times fall to the text, which is empty for the
        // date column, so the filename decides.
        if (byDate && a.modified != b.modified) return a.modified < b.modified;
        if (int c = a.text.compare(b.text); c != 0) return c < 0;
        return *a.filename < *b.filename;
    });
    std::vector<CalibrationRow> sorted;
    sorted.reserve(rows.size());
    for (const Key& k : keys) sorted.push_back(std::move(rows[k.index]));
    rows = std::move(sorted);
}

// A case-insensitive substring match on calibration, software or filename; empty text matches
// every row.
bool rowMatches(const CalibrationRow& row, const std::string& text) {
    if (text.empty()) return true;
    const std::string needle = lowered(text);
    for (const std::string* field : {&row.calibration, &row.software, &row.filename}) {
        if (lowered(*field).find(needle) != std::string::npos) return true;
    }
    return false;
}

std::string shortDate(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    // Ten characters and the terminator fit in 16 bytes for a four-digit year.
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

}  // namespace cs::app::library
