#pragma once
// A calibration set (t_version): raw values and tables of one software version, keyed by
// parameter id, and the calibration file (.klc) they are read from and written to.
//
// Values and tables carry two flag bytes from file to file; the program creates them as 0, and
// changing a value clears them. Reading a file into a set overlays what it holds (component
// files are read over a basic calibration). Not thread-safe: one owner at a time.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "model/insertion_tree.h"
#include "model/software.h"

namespace cs::model {

// One value.
struct t_calibs {
    int32_t id = 0;
    int32_t value = 0;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    bool operator==(const t_calibs&) const = default;
};

// One table; its element count is elements.size().
struct t_tabcals {
    int32_t id = 0;
    std::vector<int32_t> elements;
    uint8_t flagA = 0;
    uint8_t flagB = 0;
    bool operator==(const t_tabcals&) const = default;
};

struct CalibsTraits : IdTraits {
    static int32_t keyOf(const t_calibs& c) { return c.id; }
};
struct TabcalsTraits : IdTraits {
    static int32_t keyOf(const t_tabcals& t) { return t.id; }
};

// Read codes of the calibration file.
enum VersionReadCode : int {
    kCalReadOk = 0,
    kCalReadCannotOpen = 1,
    kCalReadHeaderShort = 2,  // header, name, software identification or a count
    kCalReadRecordShort = 3,  // a value record, or a table's flag bytes
    kCalReadUnknownHeader = 4,
    kCalReadTableIdMissing = 5,
    kCalReadTableCountMissing = 6,
    kCalReadElementsShort = 7,  // also a negative element count
    kCalReadNoMemory = 8,
};
// Write codes: the file is composed in memory and written to a temporary name renamed over the
// target; any failure of that gives 1 and leaves the previous file as it was.
enum VersionWriteCode : int { kCalWriteOk = 0, kCalWriteCannotCreate = 1 };

// Header variants of the calibration file.
constexpr char kCalHeaderV0[] = "Mirel VKA310 ZIZ Calibrationfile";
constexpr char kCalHeaderV1[] = "Dravik Dodazi VKA310 ZIZ Calibrationfile";
constexpr char kCalHeaderV2[] = "Dravik Dodazi VKA310 ZIZ Calibration V2.0";
constexpr size_t kCalHeaderSize = 50;
constexpr size_t kCalTextSize = 100;  // name and software identification fields
constexpr size_t kCalPathSize = 260;

// Parameter id and element value of the validity marker.
constexpr int32_t kMarkerTableId = 3297;
constexpr int32_t kMarkerValue = 197;

// Variant of a 50-byte header: 0, 1, 2, or -1 when it is none of them.
int calibrationHeaderVariant(const uint8_t* header);

struct TextImportResult {
    bool opened = false;
    int applied = 0;  // lines that set a value or a table
};

class t_version {
  public:
    t_version() = default;
    t_version(const std::string& name, const std::string& software);

    const std::string& name() const { return name_; }
    const std::string& software() const { return software_; }
    const std::string& path() const { return path_; }
    void setName(const std::string& name);          // at most 99 characters
    void setSoftware(const std::string& software);  // at most 99 characters

    // Adds the value with flags 0, replaces a different value (both flags become 0), and
    // leaves an equal value (and its flags) alone.
    void setValue(int32_t id, int32_t value);
    // The value, or 0 when the set holds none with that id.
    int32_t valueOf(int32_t id) const;
    const t_calibs* findValue(int32_t id) const { return values_.find(id); }
    const t_tabcals* findTable(int32_t id) const { return tables_.find(id); }
    // Adds the table with flags 0, or replaces its elements and keeps its flags.
    void setTable(int32_t id, std::vector<int32_t> elements);
    // Changes an element when the table exists and index is below its count.
    void setTableElement(int32_t id, int32_t index, int32_t value);
    // Stores the element in out when the table exists and index is below its count; out is
    // left alone otherwise. True when it was stored.
    bool tableElement(int32_t id, int32_t index, int32_t& out) const;
    int32_t valueCount() const { return static_cast<int32_t>(values_.size()); }
    int32_t tableCount() const { return static_cast<int32_t>(tables_.size()); }
    std::vector<const t_calibs*> valuesInFileOrder() const { return values_.inPreOrder(); }
    std::vector<const t_tabcals*> tablesInFileOrder() const { return tables_.inPreOrder(); }

    // Table 3297 exists and its elements 0 to 3 are all 197.
    bool isValid() const;

    [[nodiscard]] int write(const std::string& path) const;
    std::vector<uint8_t> toBytes() const;
    // Reads a file over what the set holds. Value records of the two older header variants
    // name their parameter instead of giving its id: the name is resolved through
    // description. A record whose name the description lacks (or every such record when no
    // description is given) is skipped and its name appended to unresolved, when given.
    [[nodiscard]] int read(const std::string& path, const t_software* description = nullptr,
                           std::vector<std::string>* unresolved = nullptr);

    // Applies a file of "name value(s)" lines with the help of description; see
    // text_import.cpp. overwrite off keeps values and tables the set already holds.
    TextImportResult importParameterTexts(const std::string& path, const t_software& description,
                                          bool overwrite);
    // The same on text in memory (the file's content).
    [[nodiscard]] int importParameterText(const std::string& text, const t_software& description,
                                          bool overwrite);

    // Overlay rules of reading a record.
    void mergeValue(const t_calibs& record);
    void mergeTable(t_tabcals record);

  private:
    std::string name_;
    std::string software_;
    std::string path_;
    InsertionTree<t_calibs, CalibsTraits, FirstBranch::Greater> values_;
    InsertionTree<t_tabcals, TabcalsTraits, FirstBranch::Greater> tables_;
};

// Reads only the header, name and software identification. Variants 0 and 2 are accepted;
// variant 1 and unknown headers give 4. modified, when given, receives the file's last write
// (a library listing shows it without a second status call per file).
[[nodiscard]] int readCalibrationHeader(const std::string& path, std::string& name,
                                        std::string& software, std::time_t* modified = nullptr);

}  // namespace cs::model
