#pragma once
// The machine's own pseudo-terminal round trip: one byte out, the same byte back from an echo
// process, with no protocol and no byte timing. Its tail (p99, p999, max) shows the stalls that
// any figure measured over a pseudo-terminal on this machine also carries.
#include <nlohmann/json.hpp>

namespace bench {

nlohmann::json ptyEchoFigure(int roundTrips);

}  // namespace bench
