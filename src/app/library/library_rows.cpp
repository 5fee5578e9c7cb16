#include "app/library/library_rows.h"

#include <algorithm>
#include <cctype>
#include <chrono>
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

bool hasCalibrationExtension(const fs::path& p) {
    return lowered(p.extension().string()) == kCalibrationExtension;
}

std::time_t toTimeT(fs::file_time_type t) {
    // The file clock's epoch differs from the system clock's; the offset is taken now.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        t - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    return std::chrono::system_clock::to_time_t(system);
}

int compareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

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
        if (!hasCalibrationExtension(it->path())) continue;
        CalibrationRow row;
        row.filename = it->path().string();
        if (model::readCalibrationHeader(row.filename, row.calibration, row.software) != 0)
            continue;
        std::error_code timeError;
        const auto written = it->last_write_time(timeError);
        if (!timeError) row.modified = toTimeT(written);
        out.push_back(std::move(row));
    }
    return out;
}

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

void sortRows(std::vector<CalibrationRow>& rows, Column column) {
    std::sort(rows.begin(), rows.end(), [column](const CalibrationRow& a, const CalibrationRow& b) {
        if (column == Column::Date && a.modified != b.modified) return a.modified < b.modified;
        if (column != Column::Date) {
            if (int c = compareNoCase(columnText(a, column), columnText(b, column)); c != 0)
                return c < 0;
        }
        return a.filename < b.filename;
    });
}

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
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

}  // namespace cs::app::library
