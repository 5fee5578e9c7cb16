/*
 * Turns a done/total count into a bar position from 0 to 100: 3 of 7 gives 300/7 = 42, and
 * negative counts give 0.
 */
#include "analysis/analysis_progress.h"

#include <algorithm>

namespace cs::analysis {

void reportProgress(AnalysisProgress* progress, AnalysisBar bar, long done, long total) {
    if (!progress || total == 0) return;
    const long position = std::clamp(100 * done / total, 0L, 100L);
    progress->setPosition(bar, static_cast<int>(position));
}

}  // namespace cs::analysis
