/*
 * Turns the sequence's memo texts and progress calls into sink calls. Texts are split at
 * two-character backslash-n markers, and retry counts become one replaced row of dots. Position,
 * maximum and step are kept here, and every progress call ends in showProgress, so the sink always
 * gets the current pair.
 */
#include <algorithm>
#include <vector>

#include "loader/loader_sink.h"

namespace cs::loader {

namespace {
constexpr std::string_view kLineBreakMarker = "\\n";

// The lines of a text with line-break markers; at least one, maybe empty.
std::vector<std::string> markedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(kLineBreakMarker, from);
        if (at == std::string::npos) break;
        lines.push_back(text.substr(from, at - from));
        from = at + kLineBreakMarker.size();
    }
    // The rest after the last marker is always added: "a\nb" gives a and b, "a\n" gives a and an
    // empty line.
    lines.push_back(text.substr(from));
    return lines;
}
}  // namespace

void LoaderReport::memo(const std::string& text) {
    for (const auto& line : markedLines(text)) sink_.memoAdd(line);
}

void LoaderReport::memoAround(const std::string& before, const std::string& name,
                              const std::string& after) {
    std::vector<std::string> lines = markedLines(before);
    std::vector<std::string> rest = markedLines(after);
    // The name is never split: before "Could not open " with after "" gives the single line "Could
    // not open C:\new\x.ULP".
    lines.back() += name + rest.front();
    lines.insert(lines.end(), rest.begin() + 1, rest.end());
    for (const auto& line : lines) sink_.memoAdd(line);
}

void LoaderReport::retryLine(int n) {
    if (n <= 0) {
        sink_.memoAdd(".");
    } else {
        // The row grows one dot per retry: n = 1 gives "..", n = 2 gives "...".
        sink_.memoReplaceLast(std::string(static_cast<size_t>(n) + 1, '.'));
    }
}

void LoaderReport::progressReset() {
    progressSet(0, 100, 1);
}

void LoaderReport::progressStep() {
    // A progress bar stops at its maximum; a long busy phase keeps it full.
    position_ = std::min(position_ + step_, maximum_);
    showProgress();
}

void LoaderReport::progressFull() {
    position_ = maximum_;
    showProgress();
}

void LoaderReport::progressSet(int position, int maximum, std::optional<int> step) {
    // Clamping the maximum first keeps clamp's lower bound at or below its upper bound; a negative
    // maximum becomes 0.
    maximum_ = std::max(maximum, 0);
    position_ = std::clamp(position, 0, maximum_);
    // Without a step the previous one stays.
    if (step) step_ = *step;
    showProgress();
}

void LoaderReport::showProgress() {
    sink_.progress(position_, maximum_);
}

}  // namespace cs::loader
