#pragma once
// The datalog viewer: a recorded .dat or .TXT datalog as stacked plots of every channel over
// one linked time axis. The mouse wheel zooms and dragging pans the time axis of all plots at
// once; the cursor line reads every channel at one time; the accepted transients are marked;
// the shown time range is exported as CSV.
#include <QWidget>
#include <string>
#include <vector>

#include "app/viewer/viewer_data.h"
#include "measurement/meetdata.h"

class QCustomPlot;
class QCPAxisRect;
class QLabel;

namespace cs::app {

class ChannelTrace;

class DatalogViewer : public QWidget {
  public:
    explicit DatalogViewer(QWidget* parent = nullptr);

    // Loads and draws a datalog; the load's result code (0 success), or -1 when the file is
    // too large for memory. The readout line says what was wrong. As in the datalog load, a
    // damaged record ends the datalog and the records before it are shown; any other failure
    // leaves the viewer empty.
    int open(const std::string& path);
    // The time range shown, seconds from the first sample.
    void showRange(double from, double to);
    std::pair<double, double> shownRange() const;
    // The cursor at a time; the readout line shows every channel's value there.
    void setCursorAt(double seconds);
    QString cursorReadout() const;
    // Vertical marks at the given sample times (ms, as recorded).
    void markTransients(const std::vector<float>& timesMs);
    std::size_t markCount() const { return marks_; }
    // Runs the analysis on the shown datalog and marks what it accepted.
    void markAcceptedTransients();
    // The samples of the shown range as CSV; false when the file cannot be written.
    bool exportShownRange(const std::string& path) const;
    const viewer::Columns& columns() const { return columns_; }
    QCustomPlot* plot() const { return plot_; }
    // Channel k's trace, in the order of viewer::channelInfo().
    const ChannelTrace* trace(std::size_t k) const { return traces_.at(k); }

  private:
    void buildPlots();
    // Buckets of samples per trace, each giving at most two points: the plots' width in pixels.
    std::size_t plotBuckets() const;
    std::array<viewer::Series, viewer::kChannels> seriesOfWhole() const;
    // The whole datalog on the time axis, each plot's value axis fitted to its channel.
    void showWhole(std::array<viewer::Series, viewer::kChannels> series);
    // Hands the plots what the shown time range holds, thinned to the plots' width.
    void drawShownRange();
    void showSeries(std::array<viewer::Series, viewer::kChannels> series);
    void showAll();
    void linkTimeAxes(QCPAxisRect* changed);
    void chooseAndOpen();
    void chooseAndExport();

    QCustomPlot* plot_;
    QLabel* readout_;
    std::vector<QCPAxisRect*> rects_;
    std::vector<ChannelTrace*> traces_;
    viewer::Columns columns_;
    std::string path_;
    std::size_t marks_ = 0;
    bool linking_ = false;
};

}  // namespace cs::app
