#pragma once
// A picture of an analysis: fitted and reference points of x and tau over coolant temperature
// with the two map lines, as a self-contained SVG document.
#include <string>

#include "analysis/transient_analysis.h"

namespace cs::analysis {

std::string renderAnalysisSvg(const AnalysisResult& result);

}  // namespace cs::analysis
