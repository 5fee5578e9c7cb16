// The parameter text import: lines of "name value" or "name v0<tab>v1<tab>..." applied to a
// calibration with the help of a software description. The result file of the wizard (the
// analysis results, the corrected gains and the values the builder put aside) comes back into
// the calibration this way.
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "common/atomic_file.h"
#include "model/conversion.h"
#include "model/version.h"

namespace cs::model {

namespace {

constexpr size_t kLineChunk = 999;               // characters read per line
constexpr int32_t kMaxImportElements = 1 << 20;  // no ECU table comes near this
constexpr size_t kMaxImportFile = size_t(64) << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and an optional sign; returns the position of the digits.
size_t skipToNumber(std::string_view text, size_t pos, bool& negative) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
    negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    return pos;
}

// A decimal floating-point number at pos (white space before it allowed), as scanf's "%f"
// takes it into a single-precision value.
std::optional<double> scanFloat(std::string_view text, size_t pos) {
    bool negative = false;
    pos = skipToNumber(text, pos, negative);
    if (pos >= text.size() || text[pos] == '+' || text[pos] == '-') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (end == text.data() + pos) return std::nullopt;
    if (ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
    if (std::isnan(value)) return std::nullopt;
    const auto single = static_cast<float>(negative ? -value : value);
    return static_cast<double>(single);
}

// A decimal integer at pos, as scanf's "%d" takes it; out-of-range numbers saturate.
std::optional<int64_t> scanInteger(std::string_view text, size_t pos) {
    bool negative = false;
    pos = skipToNumber(text, pos, negative);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
    if (end == text.data() + pos) return std::nullopt;
    constexpr uint64_t kLimit = uint64_t(std::numeric_limits<int64_t>::max());
    if (ec == std::errc::result_out_of_range || value > kLimit) value = kLimit;
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// Turns number texts into raw values of one parameter. A text without a number repeats the
// number read before it (0 before the first).
class RawScanner {
  public:
    explicit RawScanner(const ParameterDescription& p) : p_(p) {}

    int32_t next(std::string_view text, size_t pos) {
        if (p_.conversion == kConversionLinear) {
            if (auto v = scanFloat(text, pos)) physical_ = *v;
            if (p_.factor == 0) return limitRaw(p_, 0);
            const double factor = p_.factor;
            return limitRaw(p_, truncateToInt64((physical_ - p_.offset + factor / 2) / factor));
        }
        if (auto v = scanInteger(text, pos)) integer_ = *v;
        return limitRaw(p_, integer_);
    }

  private:
    const ParameterDescription& p_;
    double physical_ = 0;
    int64_t integer_ = 0;
};

struct LineImporter {
    t_version& set;
    const t_software& description;
    bool overwrite;

    // True when the line set a value or a table.
    bool apply(std::string_view line) {
        size_t end = line.find(' ');
        if (end == std::string_view::npos) end = line.find('\t');
        if (end == std::string_view::npos) return false;
        const ParameterDescription* p =
            description.parameters.byName(std::string(line.substr(0, end)));
        if (!p || p->importLock) return false;
        size_t pos = end;
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (p->kind == kKindValue) return applyValue(*p, line, pos);
        if (p->kind == kKindTable) return applyTable(*p, line, pos);
        return false;
    }

    bool applyValue(const ParameterDescription& p, std::string_view line, size_t pos) {
        const int32_t raw = RawScanner(p).next(line, pos);
        if (!overwrite && set.findValue(p.id)) return false;
        set.setValue(p.id, raw);
        return true;
    }

    bool applyTable(const ParameterDescription& p, std::string_view line, size_t pos) {
        const TableDescription* table = description.tables.byId(p.tableId);
        if (!table || table->elementCount > kMaxImportElements) return false;
        std::vector<int32_t> elements(static_cast<size_t>(std::max(table->elementCount, 0)));
        RawScanner scanner(p);
        bool pastLastTab = false;
        for (int32_t& element : elements) {
            if (pastLastTab) {
                element = scanner.next("0", 0);
                continue;
            }
            element = scanner.next(line, pos);
            const size_t tab = line.find('\t', pos);
            if (tab == std::string_view::npos)
                pastLastTab = true;
            else
                pos = tab + 1;
        }
        if (!overwrite && set.findTable(p.id)) return false;
        set.setTable(p.id, std::move(elements));
        return true;
    }
};

}  // namespace

int t_version::importParameterText(const std::string& text, const t_software& description,
                                   bool overwrite) {
    LineImporter importer{*this, description, overwrite};
    int applied = 0;
    std::string_view rest(text);
    while (!rest.empty()) {
        // A line as a 1000-byte line buffer reads it: up to and including its line end, at most
        // 999 characters; the rest of a longer line comes as the next line.
        const size_t newline = rest.find('\n');
        const size_t length =
            std::min(newline == std::string_view::npos ? rest.size() : newline + 1, kLineChunk);
        if (importer.apply(rest.substr(0, length))) ++applied;
        rest.remove_prefix(length);
    }
    return applied;
}

TextImportResult t_version::importParameterTexts(const std::string& path,
                                                 const t_software& description, bool overwrite) {
    TextImportResult result;
    auto bytes = readFileBytes(path, kMaxImportFile);
    if (!bytes) return result;
    result.opened = true;
    result.applied =
        importParameterText(std::string(bytes->begin(), bytes->end()), description, overwrite);
    return result;
}

}  // namespace cs::model
