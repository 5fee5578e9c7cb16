/*
 * Implements the calibration set: raw values and tables held in two trees keyed by parameter id,
 * serialized to and parsed from the binary calibration file. Writing emits the newest header
 * variant with ids in the records. Reading accepts three header variants, and the two older ones
 * identify each value by a name field that is resolved through a software description. Reading
 * overlays records through mergeValue and mergeTable, so several files can be read in turn into
 * one set. Writing composes the whole file in memory with toBytes and hands it to writeFileAtomic.
 */
#include "model/version.h"

#include <cstring>
#include <new>

#include "common/atomic_file.h"
#include "model/file_reader.h"

namespace cs::model {

// Each constant is compared over its own length only, without the terminating zero, so the
// remaining header bytes are not checked. Variants are tried in the order 0, 1, 2 and the first
// match wins.
int calibrationHeaderVariant(const uint8_t* header) {
    const char* variants[] = {kCalHeaderV0, kCalHeaderV1, kCalHeaderV2};
    for (int v = 0; v < 3; ++v) {
        if (std::memcmp(header, variants[v], std::strlen(variants[v])) == 0) return v;
    }
    return -1;
}

t_version::t_version(const std::string& name, const std::string& software) {
    setName(name);
    setSoftware(software);
}

void t_version::setName(const std::string& name) {
    // Cut to 99 characters, one less than the 100-byte file field.
    name_ = cutText(name, kCalTextSize - 1);
}
void t_version::setSoftware(const std::string& software) {
    software_ = cutText(software, kCalTextSize - 1);
}

// --- values and tables -----------------------------------------------------------------------

void t_version::setValue(int32_t id, int32_t value) {
    // A new id is inserted into the tree, and its position there decides where toBytes writes it.
    t_calibs* present = values_.find(id);
    if (!present) {
        values_.insert(t_calibs{id, value, 0, 0});
    } else if (present->value != value) {
        *present = t_calibs{id, value, 0, 0};
    }
}

int32_t t_version::valueOf(int32_t id) const {
    const t_calibs* c = values_.find(id);
    // A stored 0 and a missing value look the same here; findValue tells them apart.
    return c ? c->value : 0;
}

void t_version::setTable(int32_t id, std::vector<int32_t> elements) {
    // Replacing the vector may change the element count; the flags stay.
    if (t_tabcals* present = tables_.find(id)) {
        present->elements = std::move(elements);
    } else {
        tables_.insert(t_tabcals{id, std::move(elements), 0, 0});
    }
}

void t_version::setTableElement(int32_t id, int32_t index, int32_t value) {
    t_tabcals* t = tables_.find(id);
    // The sign check comes before the cast, so a negative index cannot wrap to a large size_t.
    if (t && index >= 0 && static_cast<size_t>(index) < t->elements.size()) {
        t->elements[static_cast<size_t>(index)] = value;
    }
}

bool t_version::tableElement(int32_t id, int32_t index, int32_t& out) const {
    const t_tabcals* t = tables_.find(id);
    if (!t || index < 0 || static_cast<size_t>(index) >= t->elements.size()) return false;
    out = t->elements[static_cast<size_t>(index)];
    return true;
}

bool t_version::isValid() const {
    // Only the first four elements are checked. A longer marker table passes, and a shorter one
    // fails.
    const t_tabcals* marker = tables_.find(kMarkerTableId);
    if (!marker || marker->elements.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (marker->elements[i] != kMarkerValue) return false;
    }
    return true;
}

// Unlike setValue, a new or changed value keeps the record's flags from the file. An equal value
// keeps the flags already held, so a later file's flags are dropped in that case.
void t_version::mergeValue(const t_calibs& record) {
    t_calibs* present = values_.find(record.id);
    if (!present) {
        values_.insert(record);
    } else if (present->value != record.value) {
        *present = record;
    }
}

void t_version::mergeTable(t_tabcals record) {
    // A table already held keeps its flags and takes only the new elements; a new table keeps the
    // flags from the file.
    if (t_tabcals* present = tables_.find(record.id)) {
        present->elements = std::move(record.elements);
    } else {
        tables_.insert(std::move(record));
    }
}

// --- writing ---------------------------------------------------------------------------------

namespace {

void appendInt32(std::vector<uint8_t>& out, int32_t value) {
    uint8_t b[4];
    putInt32(b, value);
    out.insert(out.end(), b, b + 4);
}

// The field is grown by width first, so putFieldText fills exactly width bytes at the old end.
void appendField(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    const size_t at = out.size();
    out.resize(at + width);
    putFieldText(text, out.data() + at, width);
}

}  // namespace

// Layout: a 50-byte header, two 100-byte texts, the value and table counts, then value records of
// 4+4+1+1 bytes and table records of id, count, 4 bytes per element and two flags. A 3-element
// table takes 4+4+12+2 = 22 bytes.
std::vector<uint8_t> t_version::toBytes() const {
    std::vector<uint8_t> out;
    appendField(out, kCalHeaderV2, kCalHeaderSize);  // text, zero, zero filler
    appendField(out, name_, kCalTextSize);
    appendField(out, software_, kCalTextSize);
    appendInt32(out, valueCount());
    appendInt32(out, tableCount());
    // Pre-order is the order valuesInFileOrder and tablesInFileOrder report, so the file lists
    // records as the set shows them.
    values_.preOrder([&](const t_calibs& c) {
        appendInt32(out, c.id);
        appendInt32(out, c.value);
        out.push_back(c.flagA);
        out.push_back(c.flagB);
        return true;
    });
    tables_.preOrder([&](const t_tabcals& t) {
        appendInt32(out, t.id);
        appendInt32(out, static_cast<int32_t>(t.elements.size()));
        for (int32_t e : t.elements) appendInt32(out, e);
        out.push_back(t.flagA);
        out.push_back(t.flagB);
        return true;
    });
    return out;
}

int t_version::write(const std::string& path) const {
    return writeFileAtomic(path, toBytes()) ? kCalWriteOk : kCalWriteCannotCreate;
}

// --- reading ---------------------------------------------------------------------------------

namespace {

// Holds what one read pass shares: the open file, the header variant, the optional description
// used to resolve names, and the optional list for names it cannot resolve.
struct RecordReader {
    FileReader& in;
    int variant;
    const t_software* description;
    std::vector<std::string>* unresolved;

    // One value record; kCalReadOk with resolved == false when its name is unknown.
    int readValue(t_calibs& record, bool& resolved) {
        resolved = true;
        // Variant 2 stores the id. Variants 0 and 1 store a kNameFieldSize name field, which is
        // unscrambled in place before at most kNameLength characters are taken.
        if (variant == 2) {
            if (!in.readInt32(record.id)) return kCalReadRecordShort;
        } else {
            uint8_t field[kNameFieldSize];
            if (!in.read(field, sizeof field)) return kCalReadRecordShort;
            scrambleField(field, sizeof field);
            const std::string name = fieldText(field, kNameFieldSize, kNameLength);
            const ParameterDescription* p =
                description ? description->parameters.byName(name) : nullptr;
            resolved = p != nullptr;
            if (p)
                record.id = p->id;
            else if (unresolved)
                unresolved->push_back(name);
        }
        // The value and flags are read even for an unresolved record, so the reader stays
        // positioned at the next record.
        if (!in.readInt32(record.value)) return kCalReadRecordShort;
        // Variant 0 records carry no flag bytes, so their flags stay 0.
        if (variant != 0 && !(in.readByte(record.flagA) && in.readByte(record.flagB))) {
            return kCalReadRecordShort;
        }
        return kCalReadOk;
    }

    int readTable(t_tabcals& record) {
        if (!in.readInt32(record.id)) return kCalReadTableIdMissing;
        int32_t count = 0;
        if (!in.readInt32(count)) return kCalReadTableCountMissing;
        // The count is checked against the file before the elements are allocated.
        if (!in.holds(count, 4)) return kCalReadElementsShort;
        // Even a count the file holds can fail to allocate. bad_alloc is turned into a read code
        // instead of escaping.
        try {
            record.elements.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return kCalReadNoMemory;
        }
        // All elements are read in one call and then decoded 4 bytes at a time.
        std::vector<uint8_t> raw(static_cast<size_t>(count) * 4);
        if (!in.read(raw.data(), raw.size())) return kCalReadElementsShort;
        for (size_t i = 0; i < record.elements.size(); ++i) {
            record.elements[i] = getInt32(raw.data() + 4 * i);
        }
        if (variant != 0 && !(in.readByte(record.flagA) && in.readByte(record.flagB))) {
            return kCalReadRecordShort;
        }
        return kCalReadOk;
    }
};

// The header is read at full size before its variant is known, because every variant uses the same
// 50-byte field.
int readHeader(FileReader& in, int& variant) {
    uint8_t header[kCalHeaderSize];
    if (!in.read(header, sizeof header)) return kCalReadHeaderShort;
    variant = calibrationHeaderVariant(header);
    return variant < 0 ? kCalReadUnknownHeader : kCalReadOk;
}

bool readText(FileReader& in, std::string& text) {
    uint8_t field[kCalTextSize];
    if (!in.read(field, sizeof field)) return false;
    text = fieldText(field, kCalTextSize, kCalTextSize - 1);
    return true;
}

}  // namespace

// Returns the first failing code. Records merged before the failing record stay in the set.
int t_version::read(const std::string& path, const t_software* description,
                    std::vector<std::string>* unresolved) {
    // The path is stored before opening, so the set remembers it even when the open fails.
    path_ = path.substr(0, kCalPathSize - 1);
    FileReader in;
    if (in.open(path) != 0) return kCalReadCannotOpen;
    int variant = -1;
    if (int code = readHeader(in, variant); code != kCalReadOk) return code;
    if (!readText(in, name_) || !readText(in, software_)) return kCalReadHeaderShort;
    int32_t valueCount = 0, tableCount = 0;
    if (!in.readInt32(valueCount) || !in.readInt32(tableCount)) return kCalReadHeaderShort;

    RecordReader records{in, variant, description, unresolved};
    // The counts come from the file; a negative count reads no records.
    for (int32_t i = 0; i < valueCount; ++i) {
        t_calibs record;
        bool resolved = true;
        if (int code = records.readValue(record, resolved); code != kCalReadOk) return code;
        // Unresolved value records are dropped after being read in full.
        if (resolved) mergeValue(record);
    }
    for (int32_t i = 0; i < tableCount; ++i) {
        t_tabcals record;
        if (int code = records.readTable(record); code != kCalReadOk) return code;
        mergeTable(std::move(record));
    }
    return kCalReadOk;
}

// modified is filled in before the header is checked, so it is reported even for rejected files.
// name and software are assigned only after both texts have been read.
int readCalibrationHeader(const std::string& path, std::string& name, std::string& software,
                          std::time_t* modified) {
    FileReader in;
    if (in.open(path) != 0) return kCalReadCannotOpen;
    if (modified) *modified = in.modified();
    int variant = -1;
    if (int code = readHeader(in, variant); code != kCalReadOk) return code;
    if (variant == 1) return kCalReadUnknownHeader;
    std::string n, s;
    if (!readText(in, n) || !readText(in, s)) return kCalReadHeaderShort;
    name = std::move(n);
    software = std::move(s);
    return kCalReadOk;
}

}  // namespace cs::model
