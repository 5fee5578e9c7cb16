#pragma once
// What the calibration library lists: the software folders below klcalibs/ and one row per
// readable calibration file in them, read from the file's header alone so that a library of
// thousands of files lists quickly.
#include <ctime>
#include <string>
#include <vector>

namespace cs::app::library {

// The four columns of the list, in their order on screen.
enum class Column { Calibration, Date, Software, Filename };

struct CalibrationRow {
    std::string calibration;   // identification from the header
    std::time_t modified = 0;  // last write of the file
    std::string software;      // software identification from the header
    std::string filename;      // full path
};

// A sub-folder counts as a software folder when its name is longer than five characters
// ("930413"); shorter names (and "." and "..") are someone else's.
bool isSoftwareFolderName(const std::string& name);

// Names of the software folders of the library folder, in the order the directory gives them.
std::vector<std::string> softwareFolders(const std::string& libraryDir);

// The rows of the calibration files (extension .klc in any letter case) of one folder; files
// whose header cannot be read are left out.
std::vector<CalibrationRow> listFolder(const std::string& folder);

// All software folders' rows, appended to rows; returns the folder names.
std::vector<std::string> scanLibrary(const std::string& libraryDir,
                                     std::vector<CalibrationRow>& rows);

// Sorts by the column's text without regard to letter case (the date by time); equal texts
// keep a fixed order by file name, so the list does not change between refreshes.
void sortRows(std::vector<CalibrationRow>& rows, Column column = Column::Calibration);

// True when the row's identification, software or file name contains text (letter case
// ignored); an empty text matches every row.
bool rowMatches(const CalibrationRow& row, const std::string& text);

// The local date of a file time as year-month-day.
std::string shortDate(std::time_t t);

}  // namespace cs::app::library
