#pragma once
// The extremes of a run of values, the innermost loop of thinning a datalog for its plots: a
// one-hour datalog passes every one of its two million values through here when it opens.
#include <cstddef>
#include <utility>

namespace cs::app::viewer {

// The first smallest and the first largest of v[begin, end), end > begin, as indices. A value
// that compares with nothing (NaN) is passed over unless it comes first, as a running minimum
// that starts at v[begin] and takes only smaller values does.
std::pair<std::size_t, std::size_t> bucketExtremes(const float* v, std::size_t begin,
                                                   std::size_t end);

}  // namespace cs::app::viewer
