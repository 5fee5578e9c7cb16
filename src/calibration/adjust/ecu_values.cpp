/*
 * Reads a calibration's values and tables back from ECU memory. planEcuRead finds, through the
 * software description, an address for every value and table. Ids without one go to notPlaced, and
 * nearby places merge into spans so fewer reads are needed. readEcuValues claims the link, reads
 * each span in address order and releases the link. valuesFromSpans then decodes each place from
 * its span's bytes into a new calibration. Ids with no place keep the calibration's own contents,
 * so they never show as differences.
 */
#include "calibration/adjust/ecu_values.h"

#include <algorithm>
#include <cstdio>

#include "comm/com_thread.h"
#include "model/conversion.h"
#include "model/memory_image.h"

namespace cs::calibration {

namespace {

// The description of id when it places a value (or table) in memory; null otherwise.
const model::ParameterDescription* placed(const model::t_software& sw, int32_t id, int32_t kind) {
    // Gives null when the id is undescribed, of the other kind, or has a placed length of 0.
    const model::ParameterDescription* p = sw.parameters.byId(id);
    if (!p || p->kind != kind || model::placedLength(*p, sw) == 0) return nullptr;
    return p;
}

// The working copy's address comes through the mapping's singleWriteAddress; the stored copy uses
// the described address as it is.
uint32_t readAddress(const model::ParameterDescription& p, const model::AddressMapping& mapping,
                     EcuCopy copy) {
    const auto address = static_cast<uint32_t>(p.address);
    return copy == EcuCopy::Working ? model::singleWriteAddress(mapping, address) : address;
}

// Groups the places, sorted by address, into spans.
void groupIntoSpans(ReadPlan& plan) {
    std::sort(plan.places.begin(), plan.places.end(),
              [](const ReadPlace& a, const ReadPlace& b) { return a.address < b.address; });
    for (ReadPlace& place : plan.places) {
        const uint64_t end = uint64_t(place.address) + place.length();
        if (!plan.spans.empty()) {
            MemorySpan& last = plan.spans.back();
            const uint64_t lastEnd = uint64_t(last.address) + last.length;
            if (place.address <= lastEnd + kSpanGapBytes) {
                last.length = static_cast<uint32_t>(std::max(lastEnd, end) - last.address);
                place.span = plan.spans.size() - 1;
                continue;
            }
        }
        plan.spans.push_back({place.address, place.length()});
        place.span = plan.spans.size() - 1;
    }
}

// Bytes are taken low byte first: 0x34, 0x12 with size 2 give 0x1234, which signedValue then
// interprets. bytes.at throws when the place runs past its span.
int32_t rawAt(const std::vector<uint8_t>& bytes, size_t at, const model::ParameterDescription& p) {
    uint32_t pattern = 0;
    for (int32_t i = 0; i < p.size; ++i)
        pattern |= static_cast<uint32_t>(bytes.at(at + static_cast<size_t>(i))) << (8 * i);
    return model::signedValue(p, pattern);
}

}  // namespace

const char* ecuCopyText(EcuCopy copy) {
    return copy == EcuCopy::Working ? "ECU working copy" : "ECU stored copy";
}

ReadPlan planEcuRead(const model::t_version& calibration, const model::t_software& sw,
                     const model::AddressMapping& mapping, EcuCopy copy) {
    ReadPlan plan;
    for (const model::t_calibs* c : calibration.valuesInFileOrder()) {
        const auto* p = placed(sw, c->id, model::kKindValue);
        if (!p) {
            plan.notPlaced.push_back(c->id);
            continue;
        }
        plan.places.push_back({c->id, false, p, readAddress(*p, mapping, copy), 1});
    }
    for (const model::t_tabcals* t : calibration.tablesInFileOrder()) {
        const auto* p = placed(sw, t->id, model::kKindTable);
        // The described element count is the placed length divided by the element size.
        const auto described = p ? static_cast<size_t>(model::placedLength(*p, sw) / p->size) : 0;
        // Elements beyond the described count have no place either.
        if (!p || t->elements.size() > described) plan.notPlaced.push_back(t->id);
        if (!p || t->elements.empty()) continue;
        const auto count = static_cast<int32_t>(std::min(t->elements.size(), described));
        plan.places.push_back({t->id, true, p, readAddress(*p, mapping, copy), count});
    }
    std::sort(plan.notPlaced.begin(), plan.notPlaced.end());
    groupIntoSpans(plan);
    return plan;
}

model::t_version valuesFromSpans(const ReadPlan& plan,
                                 const std::vector<std::vector<uint8_t>>& bytes,
                                 const model::t_version& calibration, const model::t_software& sw) {
    model::t_version out(calibration.name(), sw.identification);
    for (const ReadPlace& place : plan.places) {
        const std::vector<uint8_t>& span = bytes.at(place.span);
        // The offset of the place inside its span's buffer.
        const size_t at = place.address - plan.spans.at(place.span).address;
        const auto size = static_cast<size_t>(place.description->size);
        if (!place.table) {
            out.setValue(place.id, rawAt(span, at, *place.description));
            continue;
        }
        std::vector<int32_t> elements;
        for (int32_t i = 0; i < place.elements; ++i)
            elements.push_back(rawAt(span, at + static_cast<size_t>(i) * size, *place.description));
        out.setTable(place.id, std::move(elements));
    }
    // What has no place in memory is the calibration's own: it cannot differ in the ECU.
    for (int32_t id : plan.notPlaced) {
        if (const model::t_calibs* c = calibration.findValue(id)) out.setValue(id, c->value);
        const model::t_tabcals* t = calibration.findTable(id);
        if (!t) continue;
        std::vector<int32_t> elements = t->elements;
        if (const model::t_tabcals* read = out.findTable(id))
            std::copy(read->elements.begin(), read->elements.end(), elements.begin());
        out.setTable(id, std::move(elements));
    }
    return out;
}

EcuReading readEcuValues(comm::TComThread& thread, const model::t_version& calibration,
                         const model::t_software& sw, EcuCopy copy) {
    EcuReading reading;
    // The link is released below on every path, because errors break out of the loop instead of
    // returning.
    thread.claimLinkLimited();
    const link::Identification* id = thread.identification();
    const model::AddressMapping mapping =
        id ? model::mappingForType(id->type, thread.addressMapping()) : thread.addressMapping();
    const ReadPlan plan = planEcuRead(calibration, sw, mapping, copy);
    std::vector<std::vector<uint8_t>> bytes;
    // The connection is checked again before each span, so a drop part-way through stops further
    // reads.
    if (!thread.connected()) reading.error = "not connected to the ECU";
    for (const MemorySpan& span : plan.spans) {
        if (!reading.error.empty()) break;
        if (!thread.connected()) {
            reading.error = "not connected to the ECU";
            break;
        }
        bytes.emplace_back(span.length);
        ++reading.requests;
        // A non-zero return counts as a failed read; the message gives its length and address.
        if (thread.connection().readMemoryPieces(span.address, bytes.back().data(), span.length) !=
            0) {
            char where[64];
            std::snprintf(where, sizeof where, "%u bytes at 0x%06X", span.length, span.address);
            reading.error = std::string("the ECU did not answer the read of ") + where;
            break;
        }
    }
    thread.releaseLink();
    // On error, values and notPlaced stay empty and result is left at its default.
    if (!reading.error.empty()) return reading;
    reading.values = valuesFromSpans(plan, bytes, calibration, sw);
    reading.notPlaced = plan.notPlaced;
    // 0 marks a complete reading.
    reading.result = 0;
    return reading;
}

}  // namespace cs::calibration
