#pragma once
// The datalog page (TSDatalog): the live gauges while the communication thread records, the
// fuel button, loading and saving the current measurement, and the automatic datalog the page
// flow saves when the page is left in strict mode.
#include <QWidget>
#include <functional>
#include <string>

#include "app/pages/link_health_line.h"

namespace cs {
class Dialogs;
namespace model {
class t_software;
}
namespace comm {
class TComThread;
}
namespace link {
class LinkHealth;
}
}  // namespace cs

namespace cs::app {

// The sheet with its controls, named as the window and the tests know them.
QWidget* buildDatalogSheet();

// What the page needs of the window; the thread exists only after the window's start.
struct DatalogPageEnvironment {
    std::function<comm::TComThread*()> thread;
    std::function<const model::t_software*()> software;
    std::function<std::string()> calibId;  // the text of ECalibId
    Dialogs* dialogs = nullptr;
    std::string programDir;
    std::string iniPath;
    // Opens the datalog viewer on a file (the context menu of BLoadData).
    std::function<void(const std::string& path)> openViewer;
};

// BBFuel and BBFuel2: the other fuel, only with a software description loaded and the thread
// running. Returns the switch's result (0 success, 1 failure), or -1 when nothing was tried.
int switchToOtherFuel(comm::TComThread* thread, const model::t_software* software);

class DatalogPage {
  public:
    DatalogPage(QWidget* sheet, QWidget* window, DatalogPageEnvironment env);

    void loadData();  // BLoadData
    void saveData();  // BSaveData
    void openViewerOnChosenFile();

    // Leaving the page in strict mode (datalog mode is off by then): the numbered name in
    // data/ with the calibration id, and the measurement saved under it. The save's result
    // code (0 success) is only returned; a missing data folder fails quietly.
    std::string automaticDatalogName();
    int saveAutomaticDatalog(const std::string& path);
    // Both steps; returns the path saved to, empty when saving failed.
    std::string saveAutomaticDatalog();

    // GMap, GRpm and GEct onto PanelLog.
    void takeGauges();

    // LLinkHealth, from the display tick while the page is shown.
    void showLinkHealth(const link::LinkHealth& health) { linkHealth_.refresh(health); }

  private:
    QWidget* sheet_;
    QWidget* window_;
    DatalogPageEnvironment env_;
    LinkHealthLine linkHealth_;
};

}  // namespace cs::app
