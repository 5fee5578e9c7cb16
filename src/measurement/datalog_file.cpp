#include "measurement/datalog_file.h"

#include <charconv>
#include <optional>

#include "common/atomic_file.h"
#include "common/numtext.h"

namespace cs::measurement {

namespace {

constexpr size_t kCountBytes = 4;

uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::vector<std::string_view> splitBlanks(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) tokens.push_back(line.substr(start, i - start));
    }
    return tokens;
}

// One text line: time stamp and engine speed as integers, eight numbers, the fuel flag as an
// integer. Further tokens are ignored.
std::optional<t_sample> parseTextLine(std::string_view line) {
    auto tokens = splitBlanks(line);
    if (tokens.size() < 11) return std::nullopt;
    auto time = parseLong(tokens[0]);
    auto speed = parseLong(tokens[1]);
    auto fuel = parseLong(tokens[10]);
    if (!time || !speed || !fuel) return std::nullopt;
    float numbers[8];
    for (size_t i = 0; i < 8; ++i) {
        auto v = parseDouble(tokens[2 + i]);
        if (!v) return std::nullopt;
        numbers[i] = static_cast<float>(*v);
    }
    t_sample s;
    s.time = static_cast<float>(*time);
    s.engineSpeed = static_cast<float>(*speed);
    s.petrolTime = numbers[0];
    s.auxA = numbers[1];
    s.map = numbers[2];
    s.reserved = numbers[3];
    s.coolant = numbers[4];
    s.petrolOffset = numbers[5];
    s.auxB = numbers[6];
    s.injectorGain = numbers[7];
    s.fuelGas = *fuel != 0 ? 1 : 0;
    return s;
}

bool isBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

}  // namespace

bool isTextDatalogPath(const std::string& path) {
    size_t dot = path.find('.');
    return dot != std::string::npos && startsWithNoCase(std::string_view(path).substr(dot), ".TXT");
}

std::vector<uint8_t> encodeDatalog(const t_meetdata& measurement) {
    std::vector<uint8_t> out;
    out.reserve(kCountBytes + measurement.count() * kSampleRecordSize);
    const uint32_t n = static_cast<uint32_t>(measurement.count());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    for (const auto& node : measurement.nodes()) {
        auto record = encodeSample(node.sample);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

int parseBinaryDatalog(std::span<const uint8_t> bytes, t_meetdata& into) {
    if (bytes.size() < kCountBytes) return kDatalogBadCount;
    const auto count = static_cast<int32_t>(readLe32(bytes.data()));
    if (count < 0) return kDatalogBadCount;
    auto records = bytes.subspan(kCountBytes);
    for (int32_t i = 0; i < count; ++i) {
        if (records.size() < kSampleRecordSize) return kDatalogBadRecord;
        into.appendPlain(decodeSample(records.first(kSampleRecordSize)));
        records = records.subspan(kSampleRecordSize);
    }
    return kDatalogOk;
}

int parseTextDatalog(std::string_view text, t_meetdata& into) {
    size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return kDatalogOk;  // header only
    text.remove_prefix(eol + 1);
    while (!text.empty()) {
        eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (isBlank(line)) continue;
        auto sample = parseTextLine(line);
        if (!sample) return kDatalogBadRecord;
        into.appendPlain(*sample);
    }
    return kDatalogOk;
}

int saveDatalog(const t_meetdata& measurement, const std::string& path) {
    return writeFileAtomic(path, encodeDatalog(measurement)) ? kDatalogOk : kDatalogCannotOpen;
}

int loadDatalog(const std::string& path, t_meetdata& into) {
    auto bytes = readFileBytes(path, kMaxDatalogFileBytes);
    if (!bytes) return kDatalogCannotOpen;
    if (isTextDatalogPath(path)) {
        return parseTextDatalog(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), into);
    }
    return parseBinaryDatalog(*bytes, into);
}

int t_meetdata::save(const std::string& path) const {
    return saveDatalog(*this, path);
}
int t_meetdata::load(const std::string& path) {
    return loadDatalog(path, *this);
}

std::string floatText(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string datalogToCsv(const t_meetdata& measurement) {
    std::string out =
        "time [ms],engine speed [1/min],petrol injection time [ms],auxiliary value A [-],"
        "MAP [mbar],reserved [-],coolant temperature [degC],petrol time offset [ms],"
        "auxiliary value B [-],petrol injector gain [-],fuel gas [0/1]\n";
    for (const auto& node : measurement.nodes()) {
        const t_sample& s = node.sample;
        const float fields[] = {s.time,     s.engineSpeed, s.petrolTime,   s.auxA, s.map,
                                s.reserved, s.coolant,     s.petrolOffset, s.auxB, s.injectorGain};
        for (float f : fields) {
            out += floatText(f);
            out += ',';
        }
        out += s.fuelGas ? '1' : '0';
        out += '\n';
    }
    return out;
}

}  // namespace cs::measurement
