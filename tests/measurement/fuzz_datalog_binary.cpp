// Binary datalog reader, followed by the analysis preparation on whatever it read (damaged
// time stamps and speeds must not hang or overrun the resampling).
#include <cstddef>
#include <cstdint>

#include "analysis/transient_steps.h"
#include "measurement/current_measurement.h"
#include "measurement/datalog_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace cs::measurement;
    using namespace cs::analysis;
    t_meetdata m;
    (void)parseBinaryDatalog({data, size}, m);  // a damaged file keeps what it read
    if (m.count() > 4000) return 0;
    t_meetdata copy = copyForAnalysis(m);
    classifyNodes(copy);
    computeNodeValues(copy);
    const t_meetdata steady = steadySubset(copy, 400, 850);
    const float tw = warmTemperatureOf(steady);
    const t_meetdata warm = warmSubset(steady, tw);
    delaytimeFactorOf(warm);
    subtractFromValues(copy, fitValueOverMap(warm).intercept);
    for (const auto& seg : transientSegments(copy)) {
        checkSegment(seg);
        resampleSegment(seg);
    }
    return 0;
}
