#pragma once
// Checks a command makes before it reads a file or contacts the ECU, each saying what is
// wrong and what to do: a file of another kind, a file that cannot be read, a missing
// calstation.ini, a name that is not there (with the names that are close).
#include <string>
#include <vector>

#include "cli/cli_context.h"
#include "common/ini_file.h"

namespace cs::cli {

enum class FileKind { Calibration, Description, Datalog, Image };

// The message for a file whose extension names another kind than the command reads
// ("x.klc is a calibration, not a datalog - use klc dump"); empty when the extension is of
// the expected kind or of no known kind.
std::string wrongKindText(const std::string& path, FileKind expected);

// False (and said) when the file is of another kind or cannot be opened for reading.
bool checkInputFile(const CliContext& ctx, const std::string& path, FileKind expected);

// Loads the program folder's calstation.ini; false (and said) when it is missing or cannot be
// read.
bool loadMainIni(const CliContext& ctx, IniFile& ini);

// The same where the command has defaults for every setting: a missing file is fine (and the
// defaults are used), one that is there but cannot be read is not.
bool loadMainIniIfPresent(const CliContext& ctx, IniFile& ini);

// Up to `count` candidates closest to the name (edit distance, letter case ignored), closest
// first.
std::vector<std::string> closestNames(const std::string& name,
                                      const std::vector<std::string>& candidates, size_t count = 3);

// "A, B, C".
std::string joinNames(const std::vector<std::string>& names);

}  // namespace cs::cli
