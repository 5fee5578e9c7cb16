#pragma once
// The link-health line under the datalog and static pages' instruments: the fitter sees a bad
// cable (retries, reconnections, a slow round trip) before he trusts the numbers above it.
#include <QLabel>
#include <chrono>

namespace cs::link {
class LinkHealth;
}

namespace cs::app {

// LLinkHealth, empty until the first refresh.
QLabel* buildLinkHealthLabel(QWidget* parent);

class LinkHealthLine {
  public:
    explicit LinkHealthLine(QLabel* label) : label_(label) {}
    // Called on every display tick; the text changes at most once a second so it stays
    // readable and costs the tick nothing the other nine times.
    void refresh(const link::LinkHealth& health,
                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  private:
    static constexpr std::chrono::seconds kRefreshPeriod{1};
    QLabel* label_;
    std::chrono::steady_clock::time_point last_{};
    bool shown_ = false;
};

}  // namespace cs::app
