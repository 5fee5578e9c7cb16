#pragma once
// Automatic datalog names: the numbers rotate over FileCountMax values kept in the program's
// ini file, and the old datalogs of the number about to be used are deleted first.
#include <string>

namespace cs::measurement {

struct AutomaticDatalogName {
    std::string path;    // program folder + "data/" + prefix + "_" + calibration id + ".dat"
    std::string prefix;  // "D" and the number with at least two digits
    long nextCount = 0;  // value written back as FileCount
    bool iniSaved = false;
};

// Reads FileCount/FileCountMax from section Settings of iniPath, deletes data/<prefix>*.dat
// in programDir (letter case ignored), writes the next count back at once and returns the
// name under which the measurement is to be saved.
AutomaticDatalogName makeAutomaticDatalogName(const std::string& programDir,
                                              const std::string& iniPath,
                                              const std::string& calibId);

// "D%0.2d": 0 gives D00, 7 gives D07, 123 gives D123.
std::string datalogPrefix(long count);

}  // namespace cs::measurement
