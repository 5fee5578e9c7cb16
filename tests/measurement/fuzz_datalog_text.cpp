// Text datalog reader and the reference-point reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/reference_points.h"
#include "measurement/datalog_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cs::measurement;
    using namespace cs::analysis;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    t_meetdata m;
    (void)parseTextDatalog(text, m);  // a damaged file keeps what it read
    parseReferencePoints(text);
    return 0;
}
