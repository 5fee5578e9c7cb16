/*
 * Lays a calibration set out in ECU memory by its software description. placedLength decides which
 * descriptions get a place and how long it is. calibrationPlacements turns the set's values and
 * tables into an address and bytes each. makeUploadImage zero-fills the span of all placed
 * descriptions and copies the placements in, in that order, so where two overlap the later one
 * wins.
 */
#include "model/memory_image.h"

#include <algorithm>
#include <unordered_map>

#include "model/conversion.h"
#include "model/ecu_address.h"

namespace cs::model {

namespace {

constexpr int32_t kMaxBytesPerValue = 4;  // a raw value is a 32-bit integer

// A place needs kind 2 or 3, a non-zero address no greater than the mask, and 1 to 4 bytes per
// value.
bool placeable(const ParameterDescription& p) {
    return (p.kind == kKindValue || p.kind == kKindTable) && p.address > 0 &&
           static_cast<uint32_t>(p.address) <= kAddressMask && p.size >= 1 &&
           p.size <= kMaxBytesPerValue;
}

// No table description, or a negative element count, gives 0 elements and so a placed length of 0.
int32_t describedElements(const ParameterDescription& p, const t_software& sw) {
    const TableDescription* t = sw.tables.byId(p.tableId);
    return t ? std::max(t->elementCount, 0) : 0;
}

// The first description in pre-order of every parameter id.
std::unordered_map<int32_t, const ParameterDescription*> indexById(const t_software& sw) {
    // emplace keeps an existing entry, so when ids repeat the first description in pre-order wins.
    std::unordered_map<int32_t, const ParameterDescription*> index;
    for (const ParameterDescription* p : sw.parameters.inFileOrder()) index.emplace(p->id, p);
    return index;
}

}  // namespace

uint32_t placedLength(const ParameterDescription& p, const t_software& sw) {
    if (!placeable(p)) return 0;
    const uint64_t count = p.kind == kKindTable ? describedElements(p, sw) : 1;
    // The sum is computed in 64 bits, so it cannot wrap. Example: a table at 0x1000 with 16
    // elements of 2 bytes ends at 0x1020 and has length 32. A range that ends past the mask's
    // highest address is rejected whole.
    const uint64_t end = static_cast<uint64_t>(p.address) + count * p.size;
    if (end > uint64_t(kAddressMask) + 1) return 0;
    return static_cast<uint32_t>(count * p.size);
}

std::vector<Placement> calibrationPlacements(const t_version& set, const t_software& sw) {
    const auto index = indexById(sw);
    // Only the indexed description is tried, so another description with the same id and the right
    // kind is never used.
    auto describe = [&](int32_t id, int32_t kind) -> const ParameterDescription* {
        auto it = index.find(id);
        if (it == index.end() || it->second->kind != kind) return nullptr;
        return placedLength(*it->second, sw) > 0 ? it->second : nullptr;
    };
    std::vector<Placement> out;
    for (const t_calibs* c : set.valuesInFileOrder()) {
        if (const ParameterDescription* p = describe(c->id, kKindValue)) {
            out.push_back({static_cast<uint32_t>(p->address), rawBytes(c->value, p->size)});
        }
    }
    for (const t_tabcals* t : set.tablesInFileOrder()) {
        const ParameterDescription* p = describe(t->id, kKindTable);
        if (!p) continue;
        const size_t count =
            std::min(t->elements.size(), static_cast<size_t>(describedElements(*p, sw)));
        Placement placement{static_cast<uint32_t>(p->address), {}};
        placement.bytes.reserve(count * static_cast<size_t>(p->size));
        for (size_t i = 0; i < count; ++i) {
            const auto bytes = rawBytes(t->elements[i], p->size);
            placement.bytes.insert(placement.bytes.end(), bytes.begin(), bytes.end());
        }
        if (!placement.bytes.empty()) out.push_back(std::move(placement));
    }
    return out;
}

std::optional<MemoryImage> makeUploadImage(const t_version& set, const t_software& sw) {
    // With nothing placed, high stays 0, which is below low, and no image is made. Example: 2
    // bytes at 0x100 and 10 one-byte elements at 0x200 give start 0x100 and 0x10A bytes.
    uint32_t low = kAddressMask + 1, high = 0;
    for (const ParameterDescription* p : sw.parameters.inFileOrder()) {
        const uint32_t length = placedLength(*p, sw);
        if (length == 0) continue;
        low = std::min(low, static_cast<uint32_t>(p->address));
        high = std::max(high, static_cast<uint32_t>(p->address) + length);
    }
    if (high <= low) return std::nullopt;
    MemoryImage image{low, std::vector<uint8_t>(high - low, 0)};
    for (const Placement& placement : calibrationPlacements(set, sw)) {
        std::copy(placement.bytes.begin(), placement.bytes.end(),
                  image.bytes.begin() + (placement.address - low));
    }
    return image;
}

}  // namespace cs::model
