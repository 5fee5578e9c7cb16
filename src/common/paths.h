#pragma once
// The program folder and the case-insensitive file names of the installation.
#include <optional>
#include <string>

namespace cs {

// Full path of the running executable (the program, also when asked from inside a library).
std::string executablePath();
// Folder of the running executable.
std::string executableDir();
// The entry of folder whose name equals name without regard to letter case; the exact name is
// preferred. nullopt when there is none.
std::optional<std::string> findNoCase(const std::string& folder, const std::string& name);
// Joins folder and a relative path made of '/'-separated parts, resolving each part without
// regard to letter case where the folder exists; parts that do not exist are kept as given.
std::string resolveNoCase(const std::string& folder, const std::string& relative);
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace cs
