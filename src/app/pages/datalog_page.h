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
    Dialogs* dialogs = nullptr;
    std::string programDir;
    // Opens the datalog viewer on a file (the context menu of BLoadData).
    std::function<void(const std::string& path)> openViewer;
};

// BBFuel and BBFuel2: the other fuel, only with a software description loaded and the thread
// running. Returns the switch's result (0 success, 1 failure), or -1 when nothing was tried.
int switchToOtherFuel(comm::TComThread* thread, const model::t_software* software);

class DatalogPage {
  public:
    DatalogPage(QWidget* sheet, DatalogPageEnvironment env);

    void loadData();  // BLoadData
    void saveData();  // BSaveData
    void openViewerOnChosenFile();

    // LLinkHealth, from the display tick while the page is shown.
    void showLinkHealth(const link::LinkHealth& health) { linkHealth_.refresh(health); }

  private:
    QWidget* sheet_;
    DatalogPageEnvironment env_;
    LinkHealthLine linkHealth_;
};

}  // namespace cs::app
