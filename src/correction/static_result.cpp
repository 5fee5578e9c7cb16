/*
 * Builds the seven tab-separated lines that record the static correction results, and appends them
 * to a results file that is read whole and then written back in one atomic step.
 */
#include "correction/static_result.h"

#include <fstream>
#include <sstream>

#include "common/atomic_file.h"
#include "common/numtext.h"

namespace cs::correction {

std::vector<std::string> staticResultLines(const StaticResultValues& v) {
    // newStyleFactor only picks the name of the first line; the gain value is formatted the same
    // way either way.
    const char* gainName = v.newStyleFactor ? "Gain_petrol_injectors" : "Gain_factor";
    return {
        cformat("%-32s\t%.3f\t-\n", gainName, static_cast<double>(v.gain)),
        cformat("%-32s\t%.3f\tms\n", "Dead_time_petrol_correction",
                static_cast<double>(v.deadTime)),
        cformat("%-32s\t%.1f\t1/min\n", "So_rpm_min", v.soRpmMin),
        cformat("%-32s\t%.1f\tmbar\n", "So_pression_collecteur_max", v.soPressionCollecteurMax),
        cformat("%-32s\t%.2f\ts\n", "Tempo_maxi_pwrl", v.tempoMaxiPwrl),
        cformat("%-32s\t%.2f\ts\n", "Tempo_mini_pwrl", v.tempoMiniPwrl),
        cformat("%-32s\t%.2f\ts\n", "So_switchdelay_to_lpg_delay", v.soSwitchdelayToLpgDelay),
    };
}

bool appendStaticResults(const std::string& resultFile, const StaticResultValues& values) {
    std::string text;
    {
        // Binary mode keeps the existing bytes exactly as they were. When the file cannot be
        // opened, text stays empty and the write creates the file with only the new lines.
        std::ifstream in(resultFile, std::ios::binary);
        if (in) {
            std::ostringstream existing;
            existing << in.rdbuf();
            text = existing.str();
        }
    }
    for (const std::string& line : staticResultLines(values)) text += line;
    return writeFileAtomic(resultFile, text);
}

}  // namespace cs::correction
