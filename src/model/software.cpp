/*
 * Implements the description collections, the fixed-size record codecs, and the reading and
 * writing of the description file. Every name is normalized to 35 characters before it enters a
 * tree, so lookups and duplicates are judged on what a file can hold. readBody takes the header,
 * identification, parameters, groups, tables and enums in that order. toBytes emits the same
 * sections in the same order, each collection in pre-order. Names and units are scrambled on file;
 * the identification is not.
 */
#include "model/software.h"

#include <cstring>

#include "common/atomic_file.h"
#include "model/file_reader.h"

namespace cs::model {

// --- collections -----------------------------------------------------------------------------

void t_group::addMember(const std::string& member) {
    // Normalizing first makes two members that differ only past 35 characters one member, and
    // keeps the tree key equal to what a file holds.
    std::string name = normalizedName(member);
    if (!members_.find(name)) members_.insert(std::move(name));
}

std::vector<std::string> t_group::members() const {
    std::vector<std::string> out;
    members_.preOrder([&](const std::string& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

const ParameterDescription& t_sgidata::insert(ParameterDescription p) {
    p.name = normalizedName(p.name);
    // The replacement keeps the node, so the record's place in pre-order, and so in a written
    // file, does not change. Its normalized name compares equal to the old key, so the tree order
    // stays valid.
    if (ParameterDescription* present = tree_.find(p.name)) {
        *present = std::move(p);
        return *present;
    }
    return tree_.insert(std::move(p));
}

const ParameterDescription* t_sgidata::byName(const std::string& name) const {
    return tree_.find(name);
}

// This is a linear pre-order walk, because the tree is ordered by name and not by id. It returns
// the first match in pre-order.
const ParameterDescription* t_sgidata::byId(int32_t id) const {
    const ParameterDescription* found = nullptr;
    tree_.preOrder([&](const ParameterDescription& p) {
        if (p.id != id) return true;
        found = &p;
        return false;
    });
    return found;
}

int32_t t_sgidata::idByName(const std::string& name) const {
    const ParameterDescription* p = byName(name);
    return p ? p->id : 0;
}

t_group& t_groups::insert(const std::string& name) {
    const std::string key = normalizedName(name);
    // An existing group is returned as it is, so members read later are added to it.
    if (t_group* present = tree_.find(key)) return *present;
    return tree_.insert(t_group(key));
}

const t_group* t_groups::byName(const std::string& name) const {
    return tree_.find(name);
}

const TableDescription& t_tables::insert(TableDescription t) {
    t.axisInputName = normalizedName(t.axisInputName);
    t.breakpointName = normalizedName(t.breakpointName);
    // Tables are keyed by id, so records with equal ids are all kept; only the two axis names are
    // normalized.
    return tree_.insert(std::move(t));
}

const EnumEntry& t_enums::insert(EnumEntry e) {
    e.name = normalizedName(e.name);
    return tree_.insert(std::move(e));
}

// --- record codecs ---------------------------------------------------------------------------

namespace {

void putName(const std::string& text, uint8_t* field) {
    putFieldText(text, field, kNameFieldSize);
    // The plain text is written with zero padding first. Scrambling leaves zeros as they are, so
    // the padding stays zero on file.
    scrambleField(field, kNameFieldSize);
}

std::string getName(const uint8_t* field) {
    uint8_t plain[kNameFieldSize];
    // The input is const, so unscrambling works on a local copy.
    std::memcpy(plain, field, kNameFieldSize);
    scrambleField(plain, kNameFieldSize);
    return fieldText(plain, kNameFieldSize, kNameLength);
}

}  // namespace

void encodeParameter(const ParameterDescription& p, uint8_t* out) {
    // Byte layout: name 0-35, kind 36, address 40, size 44, isSigned 48, importLock 49, conversion
    // 50, tableId 54, id 58, factor 62, offset 66, unit 70-80. This fills the 81 bytes of
    // kParameterRecordSize, and the offsets must match decodeParameter.
    putName(p.name, out);
    putInt32(out + 36, p.kind);
    putInt32(out + 40, p.address);
    putInt32(out + 44, p.size);
    out[48] = p.isSigned;
    out[49] = p.importLock;
    putInt32(out + 50, p.conversion);
    putInt32(out + 54, p.tableId);
    putInt32(out + 58, p.id);
    putFloat(out + 62, p.factor);
    putFloat(out + 66, p.offset);
    putFieldText(p.unit, out + 70, kUnitFieldSize);
    scrambleField(out + 70, kUnitFieldSize);
}

ParameterDescription decodeParameter(const uint8_t* in) {
    ParameterDescription p;
    p.name = getName(in);
    p.kind = getInt32(in + 36);
    p.address = getInt32(in + 40);
    p.size = getInt32(in + 44);
    p.isSigned = in[48];
    p.importLock = in[49];
    p.conversion = getInt32(in + 50);
    p.tableId = getInt32(in + 54);
    p.id = getInt32(in + 58);
    p.factor = getFloat(in + 62);
    p.offset = getFloat(in + 66);
    uint8_t unit[kUnitFieldSize];
    std::memcpy(unit, in + 70, kUnitFieldSize);
    scrambleField(unit, kUnitFieldSize);
    p.unit = fieldText(unit, kUnitFieldSize, kUnitFieldSize - 1);
    return p;
}

void encodeTable(const TableDescription& t, uint8_t* out) {
    // Layout: id 0, elementCount 4, axis input name 8-43, breakpoint name 44-79, 80 bytes in all.
    putInt32(out, t.id);
    putInt32(out + 4, t.elementCount);
    putName(t.axisInputName, out + 8);
    putName(t.breakpointName, out + 44);
}

TableDescription decodeTable(const uint8_t* in) {
    return TableDescription{getInt32(in), getInt32(in + 4), getName(in + 8), getName(in + 44)};
}

void encodeEnum(const EnumEntry& e, uint8_t* out) {
    // Layout: number 0, value 4, name 8-43, 44 bytes in all.
    putInt32(out, e.number);
    putInt32(out + 4, e.value);
    putName(e.name, out + 8);
}

EnumEntry decodeEnum(const uint8_t* in) {
    return EnumEntry{getInt32(in), getInt32(in + 4), getName(in + 8)};
}

// --- reading ---------------------------------------------------------------------------------

namespace {

// Reads count records of Size bytes and hands each to store; false on a short record.
template <size_t Size, class Store>
bool readRecords(FileReader& in, int32_t count, Store&& store) {
    // One stack buffer is reused, so nothing is allocated from count. A count larger than the file
    // ends in a short read, and a negative count reads nothing. Records stored before a short read
    // stay in their collection.
    uint8_t record[Size];
    for (int32_t i = 0; i < count; ++i) {
        if (!in.read(record, Size)) return false;
        store(record);
    }
    return true;
}

int readGroups(FileReader& in, t_groups& groups) {
    int32_t count = 0;
    // Each group is a name field, a member count and that many member name fields.
    if (!in.readInt32(count)) return kSwReadGroupCountMissing;
    uint8_t field[kNameFieldSize];
    for (int32_t g = 0; g < count; ++g) {
        if (!in.read(field, kNameFieldSize)) return kSwReadGroupNameShort;
        t_group& group = groups.insert(getName(field));
        int32_t members = 0;
        if (!in.readInt32(members)) return kSwReadMemberCountMissing;
        for (int32_t m = 0; m < members; ++m) {
            if (!in.read(field, kNameFieldSize)) return kSwReadMemberNameShort;
            group.addMember(getName(field));
        }
    }
    return kSwReadOk;
}

int readBody(FileReader& in, t_software& sw) {
    uint8_t header[kSoftwareHeaderSize];
    if (!in.read(header, sizeof header)) return kSwReadHeaderShort;
    // All 40 bytes are compared; the terminator of the header constant is not part of the file.
    if (std::memcmp(header, kSoftwareFileHeader, kSoftwareHeaderSize) != 0) {
        return kSwReadHeaderDiffers;
    }
    uint8_t ident[kIdentificationSize];
    if (!in.read(ident, sizeof ident)) return kSwReadIdentificationShort;
    // The identification is plain text, not scrambled, and at most 49 characters long.
    sw.identification = fieldText(ident, kIdentificationSize, kIdentificationSize - 1);

    int32_t count = 0;
    if (!in.readInt32(count)) return kSwReadParameterCountMissing;
    if (!readRecords<kParameterRecordSize>(
            in, count, [&](const uint8_t* r) { sw.parameters.insert(decodeParameter(r)); })) {
        return kSwReadParameterShort;
    }
    if (int code = readGroups(in, sw.groups); code != kSwReadOk) return code;
    if (!in.readInt32(count)) return kSwReadTableCountMissing;
    if (!readRecords<kTableRecordSize>(
            in, count, [&](const uint8_t* r) { sw.tables.insert(decodeTable(r)); })) {
        return kSwReadTableShort;
    }
    if (!in.readInt32(count)) return kSwReadEnumCountMissing;
    if (!readRecords<kEnumRecordSize>(in, count,
                                      [&](const uint8_t* r) { sw.enums.insert(decodeEnum(r)); })) {
        return kSwReadEnumShort;
    }
    return kSwReadOk;
}

}  // namespace

t_software::ReadResult t_software::readDetailed(const std::string& path) {
    FileReader in;
    // openFailed separates a system error number from a read code, because the two overlap: 2
    // means both a missing file and kSwReadHeaderShort.
    if (int err = in.open(path); err != 0) return {err, true};
    return {readBody(in, *this), false};
}

// --- writing ---------------------------------------------------------------------------------

namespace {

void appendInt32(std::vector<uint8_t>& out, int32_t value) {
    uint8_t b[4];
    putInt32(b, value);
    out.insert(out.end(), b, b + 4);
}

template <size_t Size, class Record, class Encode>
void appendRecords(std::vector<uint8_t>& out, const std::vector<const Record*>& records,
                   Encode encode) {
    // Each section starts with its record count as a 32-bit integer.
    appendInt32(out, static_cast<int32_t>(records.size()));
    uint8_t buffer[Size];
    for (const Record* r : records) {
        encode(*r, buffer);
        out.insert(out.end(), buffer, buffer + Size);
    }
}

}  // namespace

std::vector<uint8_t> t_software::toBytes() const {
    // Only kSoftwareHeaderSize bytes are copied, so the terminator of the array is not written.
    std::vector<uint8_t> out(kSoftwareFileHeader, kSoftwareFileHeader + kSoftwareHeaderSize);
    uint8_t ident[kIdentificationSize];
    putFieldText(identification, ident, kIdentificationSize);
    out.insert(out.end(), ident, ident + kIdentificationSize);

    appendRecords<kParameterRecordSize>(out, parameters.inFileOrder(), encodeParameter);
    // Groups are written in pre-order, each with its members in the pre-order of its own tree,
    // matching the layout readGroups expects.
    const auto groupList = groups.inFileOrder();
    appendInt32(out, static_cast<int32_t>(groupList.size()));
    uint8_t field[kNameFieldSize];
    for (const t_group* g : groupList) {
        putName(g->name(), field);
        out.insert(out.end(), field, field + kNameFieldSize);
        const auto members = g->members();
        appendInt32(out, static_cast<int32_t>(members.size()));
        for (const std::string& m : members) {
            putName(m, field);
            out.insert(out.end(), field, field + kNameFieldSize);
        }
    }
    appendRecords<kTableRecordSize>(out, tables.inFileOrder(), encodeTable);
    appendRecords<kEnumRecordSize>(out, enums.inFileOrder(), encodeEnum);
    return out;
}

int t_software::write(const std::string& path) const {
    // Any false from writeFileAtomic becomes the single write error code.
    return writeFileAtomic(path, toBytes()) ? kSwWriteOk : kSwWriteCannotCreate;
}

}  // namespace cs::model
