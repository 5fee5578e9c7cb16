#pragma once
// Software description of one ECU software version (t_software): its parameters, groups,
// tables and enumeration entries, and the description file (.kld) they are read from and
// written to.
//
// A description is filled by one read and afterwards only read from; reads from several
// threads are safe once nobody inserts. Records are never removed. The collections are
// insertion-order binary trees whose shape fixes the record order of a written file.
//
// Errors are integer codes (0 = success), see the code enums below; nothing here shows
// anything or throws on bad input.
#include <cstdint>
#include <string>
#include <vector>

#include "model/insertion_tree.h"
#include "model/name_field.h"

namespace cs::model {

// Parameter kinds.
constexpr int32_t kKindValue = 2;
constexpr int32_t kKindTable = 3;
// Conversions between the stored integer and the physical value.
constexpr int32_t kConversionInteger = 0;
constexpr int32_t kConversionLinear = 1;
constexpr int32_t kConversionBit = 2;
constexpr int32_t kConversionInteger4 = 4;

// One parameter description: 81 bytes on file.
struct ParameterDescription {
    std::string name;        // at most 35 characters
    int32_t kind = 0;        // kKindValue, kKindTable; other kinds are carried only
    int32_t address = 0;     // 0: no place in the ECU image
    int32_t size = 0;        // bytes per value
    uint8_t isSigned = 0;    // non-zero: two's complement values
    uint8_t importLock = 0;  // non-zero: the text import never changes it
    int32_t conversion = 0;
    int32_t tableId = 0;  // kind 3: id of its table description
    int32_t id = 0;       // key of the value or table in a calibration
    float factor = 0;     // linear factor; bit number for the bit conversion
    float offset = 0;
    std::string unit;  // at most 10 characters

    bool operator==(const ParameterDescription&) const = default;
};

struct TableDescription {
    int32_t id = 0;
    int32_t elementCount = 0;
    std::string axisInputName;   // parameter that formats the breakpoints
    std::string breakpointName;  // table parameter with the breakpoints, or kEvenBreakpoints
    bool operator==(const TableDescription&) const = default;
};
// Breakpoint name of an axis whose breakpoints are evenly spaced over the input's range.
constexpr const char* kEvenBreakpoints = "Table_bkpt_identite";

struct EnumEntry {
    int32_t number = 0;  // carried and written back, not interpreted
    int32_t value = 0;   // its low byte is what goes into the ECU
    std::string name;
    bool operator==(const EnumEntry&) const = default;
};

struct NameTraits {
    static int compare(const std::string& a, const std::string& b) { return compareNames(a, b); }
};
struct IdTraits {
    static int compare(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
};

struct ParameterTraits : NameTraits {
    static const std::string& keyOf(const ParameterDescription& p) { return p.name; }
};
struct MemberTraits : NameTraits {
    static const std::string& keyOf(const std::string& name) { return name; }
};
struct TableTraits : IdTraits {
    static int32_t keyOf(const TableDescription& t) { return t.id; }
};
struct EnumTraits : NameTraits {
    static const std::string& keyOf(const EnumEntry& e) { return e.name; }
};

// A named set of parameter names, ordered by name.
class t_group {
  public:
    explicit t_group(std::string name) : name_(normalizedName(name)) {}
    const std::string& name() const { return name_; }
    // Adds a member unless a member with that name is present.
    void addMember(const std::string& member);
    size_t memberCount() const { return members_.size(); }
    bool hasMember(const std::string& member) const { return members_.find(member) != nullptr; }
    // Members in file order.
    std::vector<std::string> members() const;

  private:
    std::string name_;
    InsertionTree<std::string, MemberTraits, FirstBranch::Smaller> members_;
};
struct GroupTraits : NameTraits {
    static const std::string& keyOf(const t_group& g) { return g.name(); }
};

// Parameter descriptions by name. A description whose name is present replaces the stored one
// in all its fields.
class t_sgidata {
  public:
    const ParameterDescription& insert(ParameterDescription p);
    const ParameterDescription* byName(const std::string& name) const;
    // First description in pre-order whose parameter id matches.
    const ParameterDescription* byId(int32_t id) const;
    // Parameter id of a name; 0 when no parameter has that name.
    int32_t idByName(const std::string& name) const;
    size_t count() const { return tree_.size(); }
    std::vector<const ParameterDescription*> inFileOrder() const { return tree_.inPreOrder(); }

  private:
    InsertionTree<ParameterDescription, ParameterTraits, FirstBranch::Greater> tree_;
};

// Groups by name. Inserting a name that is present returns the existing group.
class t_groups {
  public:
    t_group& insert(const std::string& name);
    const t_group* byName(const std::string& name) const;
    void addMember(t_group& group, const std::string& member) { group.addMember(member); }
    size_t count() const { return tree_.size(); }
    std::vector<const t_group*> inFileOrder() const { return tree_.inPreOrder(); }

  private:
    InsertionTree<t_group, GroupTraits, FirstBranch::Greater> tree_;
};

// Table descriptions by id; records with the same id are all kept, a lookup finds the first.
class t_tables {
  public:
    const TableDescription& insert(TableDescription t);
    const TableDescription* byId(int32_t id) const { return tree_.find(id); }
    size_t count() const { return tree_.size(); }
    std::vector<const TableDescription*> inFileOrder() const { return tree_.inPreOrder(); }

  private:
    InsertionTree<TableDescription, TableTraits, FirstBranch::Smaller> tree_;
};

// Enumeration entries by name; entries with the same name are all kept, a lookup finds the
// first.
class t_enums {
  public:
    const EnumEntry& insert(EnumEntry e);
    const EnumEntry* byName(const std::string& name) const { return tree_.find(name); }
    size_t count() const { return tree_.size(); }
    std::vector<const EnumEntry*> inFileOrder() const { return tree_.inPreOrder(); }

  private:
    InsertionTree<EnumEntry, EnumTraits, FirstBranch::Greater> tree_;
};

// Read codes of the description file. An open failure returns the system's error number
// instead (for example 2 for a missing file).
enum SoftwareReadCode : int {
    kSwReadOk = 0,
    kSwReadHeaderShort = 2,
    kSwReadHeaderDiffers = 3,
    kSwReadIdentificationShort = 4,
    kSwReadParameterCountMissing = 5,
    kSwReadParameterShort = 6,
    kSwReadGroupCountMissing = 7,
    kSwReadGroupNameShort = 8,
    kSwReadMemberCountMissing = 9,
    kSwReadMemberNameShort = 10,
    kSwReadTableCountMissing = 11,
    kSwReadTableShort = 12,
    kSwReadEnumCountMissing = 13,
    kSwReadEnumShort = 14,
};
// Write codes of the description file. The file is composed in memory and written to a
// temporary name that is renamed over the target: any failure to create, write or rename it
// gives 1, and the previous file stays as it was.
enum SoftwareWriteCode : int {
    kSwWriteOk = 0,
    kSwWriteCannotCreate = 1,
};

// The file's 40-byte header text (37 characters and three blanks, no terminator).
constexpr char kSoftwareFileHeader[] = "Mirel VKA310 ZIZ Softwarefile Rel 2.0   ";
constexpr size_t kSoftwareHeaderSize = 40;
constexpr size_t kIdentificationSize = 50;
constexpr size_t kParameterRecordSize = 81;
constexpr size_t kTableRecordSize = 80;
constexpr size_t kEnumRecordSize = 44;

class t_software {
  public:
    struct ReadResult {
        int code = 0;
        bool openFailed = false;  // code is the system's error number of the open
    };

    std::string identification;  // e.g. "93.04.13"
    t_sgidata parameters;
    t_groups groups;
    t_tables tables;
    t_enums enums;

    // Adds the file's records to the collections and replaces the identification. Records
    // read before a failure stay.
    [[nodiscard]] int read(const std::string& path) { return readDetailed(path).code; }
    [[nodiscard]] ReadResult readDetailed(const std::string& path);
    [[nodiscard]] int write(const std::string& path) const;
    // The file's bytes, records in pre-order with their texts scrambled.
    std::vector<uint8_t> toBytes() const;
};

// Record codecs (texts plain in memory, scrambled in the buffer).
void encodeParameter(const ParameterDescription& p, uint8_t* out);
ParameterDescription decodeParameter(const uint8_t* in);
void encodeTable(const TableDescription& t, uint8_t* out);
TableDescription decodeTable(const uint8_t* in);
void encodeEnum(const EnumEntry& e, uint8_t* out);
EnumEntry decodeEnum(const uint8_t* in);

}  // namespace cs::model
