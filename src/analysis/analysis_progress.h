#pragma once
// The three progress bars of the analysis page, each with positions 0 to 100.
namespace cs::analysis {

enum class AnalysisBar { Prepare, Dynamic, Static };

class AnalysisProgress {
  public:
    virtual ~AnalysisProgress() = default;
    virtual void setPosition(AnalysisBar bar, int position) = 0;
};

// "a of b": position 100 a / b with the fraction dropped, held within the bar's range so that
// an overshoot shows a full bar; b = 0 is ignored. progress may be null.
void reportProgress(AnalysisProgress* progress, AnalysisBar bar, long done, long total);

}  // namespace cs::analysis
