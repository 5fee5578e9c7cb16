/*
 * Supplies the wall-film reference points, either from the fixed built-in table or from numbers
 * read out of a file of at most 16 MiB.
 */
#include "analysis/reference_points.h"

#include "common/atomic_file.h"
#include "common/numtext.h"

namespace cs::analysis {

namespace {
constexpr size_t kMaxReferenceFileBytes = size_t(16) << 20;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

const std::vector<ResultEntry>& builtInReferencePoints() {
    // A function-local static, built once on the first call and shared by every caller: ten points
    // from 0 to 90 degC.
    static const std::vector<ResultEntry> points = {
        {0, 0.650f, 1250, kBuiltInPointError},  {10, 0.678f, 1139, kBuiltInPointError},
        {20, 0.706f, 1028, kBuiltInPointError}, {30, 0.733f, 917, kBuiltInPointError},
        {40, 0.761f, 806, kBuiltInPointError},  {50, 0.789f, 695, kBuiltInPointError},
        {60, 0.817f, 584, kBuiltInPointError},  {70, 0.844f, 472, kBuiltInPointError},
        {80, 0.872f, 361, kBuiltInPointError},  {90, 0.900f, 250, kBuiltInPointError},
    };
    return points;
}

std::vector<ResultEntry> parseReferencePoints(std::string_view text) {
    std::vector<ResultEntry> out;
    const size_t eol = text.find('\n');
    // Text without a newline holds only the skipped first line, so it yields no points.
    if (eol == std::string_view::npos) return out;
    text.remove_prefix(eol + 1);
    float group[4];
    size_t filled = 0;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i == start) break;
        auto v = parseDouble(text.substr(start, i - start));
        // An unparsable token ends the read; like the end of the text, it drops any group of fewer
        // than four numbers.
        if (!v) break;
        group[filled++] = static_cast<float>(*v);
        if (filled == 4) {
            out.push_back({group[0], group[1], group[2], group[3]});
            filled = 0;
        }
    }
    return out;
}

std::vector<ResultEntry> loadReferencePoints(const std::string& path) {
    auto bytes = readFileBytes(path, kMaxReferenceFileBytes);
    // A failed read yields no points, the same as a missing file.
    if (!bytes) return {};
    return parseReferencePoints(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

}  // namespace cs::analysis
