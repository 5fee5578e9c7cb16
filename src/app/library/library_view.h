#pragma once
// The library panel (PanelFin) on the adjust and upload pages: the software tree TVSoftware,
// the calibration list LVCalibs with its search field and popup PMCalibs, and the buttons
// BAdjustCal, BDeleteCal, BConvCal and BUploadCal. A thin view: every decision is made by
// CalibrationLibrary; this class only mirrors its state into the controls.
#include <QObject>
#include <functional>
#include <memory>

#include "app/library/calibration_library.h"

class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace cs::app::library {

// The adjust sheet (with the panel and its three buttons) or the upload sheet (with the upload
// button; the panel is moved there when the page opens).
QWidget* buildLibrarySheet(const char* sheet, bool upload);

class LibraryView : public QObject {
  public:
    // Opens the adjustment dialog for the current calibration with the description that was
    // read for it; true when it closed with OK.
    using AdjustDialog = std::function<bool(model::t_version&, const model::t_software&)>;

    // The sheets hold the controls that buildLibrarySheet made.
    LibraryView(LibraryContext context, QWidget* adjustSheet, QWidget* uploadSheet);

    CalibrationLibrary& library() { return library_; }
    void setAdjustDialog(AdjustDialog dialog) { adjustDialog_ = std::move(dialog); }

    // Opening the adjust or upload page: the panel moves there, the library is scanned, the
    // current calibration freed and the connected software's folder selected.
    void openOn(LibraryPage page, const std::string& connectedSoftware);
    // The description of the connected software became known: its folder is selected.
    void softwareLoaded(const std::string& identification);
    // Mirrors the library's tree, list, selection and convert offer into the controls.
    void sync();

  private:
    void connectControls();
    void syncTree();
    void syncList();
    void syncButtons();
    void treeChanged();
    void rowSelected();
    void doubleClicked();
    void adjustClicked();
    void uploadClicked();
    // Compares the selected calibration with a file the user picks.
    void compareClicked();
    void compareEcuClicked();

    CalibrationLibrary library_;
    QWidget* adjustSheet_;
    QWidget* uploadSheet_;
    QWidget* panel_;
    QTreeWidget* tree_;
    QTreeWidget* list_;
    QLineEdit* search_;
    QMenu* popup_;
    AdjustDialog adjustDialog_;
    bool syncing_ = false;
};

}  // namespace cs::app::library
