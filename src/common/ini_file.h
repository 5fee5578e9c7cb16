#pragma once
// In-memory ini file: keeps every key it does not touch and writes the whole file back on
// request. Section and key names compare without letter case. When a key appears twice in a
// section, the first one counts (as the Windows profile functions read it); setting a key
// replaces all of its occurrences. Numbers are parsed and written with a '.' whatever the
// locale.
#include <memory>
#include <string>
#include <vector>

namespace cs {

class IniFile {
  public:
    IniFile();
    ~IniFile();
    IniFile(IniFile&&) noexcept;
    IniFile& operator=(IniFile&&) noexcept;

    // Reads a file; a missing file gives an empty ini and false.
    bool load(const std::string& path);
    bool loadFromString(const std::string& text);
    // Writes to a temporary file beside the target and renames it over the target.
    [[nodiscard]] bool save(const std::string& path) const;
    std::string toString() const;

    bool hasSection(const std::string& section) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& fallback = "") const;
    // A value that is not a whole number (or out of range) gives the fallback.
    long getInt(const std::string& section, const std::string& key, long fallback = 0) const;
    double getDouble(const std::string& section, const std::string& key,
                     double fallback = 0.0) const;
    bool getBool(const std::string& section, const std::string& key, bool fallback) const;

    void setString(const std::string& section, const std::string& key, const std::string& value);
    void setInt(const std::string& section, const std::string& key, long value);
    void setDouble(const std::string& section, const std::string& key, double value);
    void setBool(const std::string& section, const std::string& key, bool value);
    void deleteKey(const std::string& section, const std::string& key);

    // Names in file order.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(const std::string& section) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cs
