/*
 * Builds the adjust and upload sheets and keeps the library panel on them in step with a
 * CalibrationLibrary. buildLibrarySheet creates the controls and gives each an object name, and
 * the LibraryView constructor finds them again by those names under the adjust sheet. Each user
 * action calls into the library, then calls sync or syncButtons, which rebuild the tree, the list
 * and the convert offer from the library's state. syncing_ is set while the controls are rebuilt,
 * so the selection signals that rebuilding fires are not passed back to the library as user
 * choices. There is one panel widget, and openOn moves it between the two sheets.
 */
#include "app/library/library_view.h"

#include "app/library/compare_dialog.h"
#include "app/pages/page_parts.h"
#include "calibration/adjust/ecu_values.h"
#include "common/dialogs.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cs::app::library {

using pageparts::button;
using pageparts::buttonRow;
using pageparts::named;

namespace {

// Each list item stores the index of its row in library_.rows() under this role. A selection then
// maps back to the right row even when the filter hides rows and the positions on screen no longer
// match the row indices.
constexpr int kRowIndexRole = Qt::UserRole;

// Cells with grid lines, as a report list shows them.
class GridDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the cell as usual, then draws its right and bottom edges in the palette's Mid colour.
    // save and restore keep the pen change from carrying over to later painting with the same
    // painter.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The tree sits on the left with stretch 1 and the search field and list on the right with stretch
// 3, so the list gets three quarters of the width. The tree starts with only its root item, and
// syncTree adds the folder nodes under it. LibraryView finds these controls by object name, so the
// names must stay as they are. It addresses the popup's actions by index, so their order (convert,
// compare, compare with ECU) must also stay.
QWidget* buildPanel(QWidget* page) {
    auto* panel = named(new QWidget(page), "PanelFin");
    auto* row = new QHBoxLayout(panel);
    auto* tree = named(new QTreeWidget(panel), "TVSoftware");
    tree->setHeaderHidden(true);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{"All Calibrations"}));
    row->addWidget(tree, 1);
    auto* right = new QVBoxLayout;
    auto* search = named(new QLineEdit(panel), "ELibrarySearch");
    search->setPlaceholderText("Search calibration, software or file");
    search->setClearButtonEnabled(true);
    right->addWidget(search);
    auto* list = named(new QTreeWidget(panel), "LVCalibs");
    list->setColumnCount(4);
    list->setHeaderLabels({"Calibration", "Date", "Software", "Filename"});
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(new GridDelegate(list));
    // The selection stays visible while another control has the focus.
    QPalette palette = list->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    list->setPalette(palette);
    // Clicks on column titles do nothing. A right click on the header goes to columnRightClicked
    // through the header's context menu signal, which is connected in connectControls.
    list->header()->setSectionsClickable(false);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* popup = named(new QMenu(list), "PMCalibs");
    popup->addAction(named(new QAction("Convert to ECU", popup), "MIConvert"));
    popup->addAction(named(new QAction("Compare with...", popup), "MICompare"));
    popup->addAction(named(new QAction("Compare with ECU", popup), "MICompareEcu"));
    right->addWidget(list, 1);
    row->addLayout(right, 3);
    return panel;
}

}  // namespace

// Without upload, the sheet gets the panel above its buttons. With upload, it gets a stretch above
// its buttons and no panel, because the single panel is moved there later by openOn.
QWidget* buildLibrarySheet(const char* sheet, bool upload) {
    auto* page = named(new QWidget, sheet);
    auto* layout = new QVBoxLayout(page);
    if (!upload) {
        // The panel is built on the adjust page; the upload page takes it over when it opens.
        layout->addWidget(buildPanel(page), 1);
        layout->addLayout(buttonRow(
            {button(page, "BReturn2")},
            {button(page, "BAdjustCal"), button(page, "BDeleteCal"), button(page, "BConvCal")}));
    } else {
        // openOn inserts the panel at index 0, above this stretch. While the panel is away, the
        // stretch keeps the buttons at the bottom.
        layout->addStretch();
        layout->addLayout(buttonRow({button(page, "BReturn3")}, {button(page, "BUploadCal")}));
    }
    return page;
}

// The view is a QObject child of the adjust sheet, so it is deleted with that sheet. PanelFin is
// searched for only under adjustSheet, so that sheet must be the one built with upload false. The
// first refresh and sync fill the tree and list before any page is opened.
LibraryView::LibraryView(LibraryContext context, QWidget* adjustSheet, QWidget* uploadSheet)
    : QObject(adjustSheet),
      library_(std::move(context)),
      adjustSheet_(adjustSheet),
      uploadSheet_(uploadSheet),
      panel_(adjustSheet->findChild<QWidget*>("PanelFin")),
      tree_(panel_->findChild<QTreeWidget*>("TVSoftware")),
      list_(panel_->findChild<QTreeWidget*>("LVCalibs")),
      search_(panel_->findChild<QLineEdit*>("ELibrarySearch")),
      popup_(panel_->findChild<QMenu*>("PMCalibs")) {
    connectControls();
    library_.refresh();
    sync();
}

void LibraryView::connectControls() {
    // The lambdas ignore the signals' arguments; each handler reads the current state from the
    // controls or the library itself.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { treeChanged(); });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { rowSelected(); });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { doubleClicked(); });
    connect(list_->header(), &QWidget::customContextMenuRequested, this, [this] {
        library_.columnRightClicked();
        syncButtons();
    });
    // Without CustomContextMenu the header would not emit customContextMenuRequested, and a right
    // click on a column title would never reach the library.
    list_->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    // popupOpening runs and the buttons are synced before the popup shows, so the convert action's
    // visibility matches the library's state at that moment. The list reports the click position
    // in viewport coordinates, so the position is mapped from the viewport.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        library_.popupOpening();
        syncButtons();
        popup_->popup(list_->viewport()->mapToGlobal(at));
    });
    // A filter change affects only the rows shown, so only the list is rebuilt; the tree and its
    // current folder stay as they are.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        library_.setFilter(text.toStdString());
        syncList();
    });
    // Looks the button up by name on the given sheet and connects it only when found. A sheet
    // without that button leaves its handler unconnected.
    auto onClick = [this](QWidget* sheet, const char* name, auto handler) {
        auto* b = sheet->findChild<QPushButton*>(name);
        if (b) connect(b, &QPushButton::clicked, this, handler);
    };
    // Shared by BConvCal and the popup's first action, so both convert the same way and refresh
    // every control afterwards.
    auto convert = [this] {
        library_.convertSelected();
        sync();
    };
    onClick(adjustSheet_, "BAdjustCal", [this] { adjustClicked(); });
    onClick(adjustSheet_, "BDeleteCal", [this] {
        library_.deleteSelected();
        sync();
    });
    onClick(adjustSheet_, "BConvCal", convert);
    onClick(uploadSheet_, "BUploadCal", [this] { uploadClicked(); });
    connect(popup_->actions().value(0), &QAction::triggered, this, convert);
    connect(popup_->actions().value(1), &QAction::triggered, this, [this] { compareClicked(); });
    connect(popup_->actions().value(2), &QAction::triggered, this, [this] { compareEcuClicked(); });
}

// setParent hides a widget, so the panel must be shown again after it moves. The cast relies on
// buildLibrarySheet giving each sheet a QVBoxLayout. For example, on the first opening of the
// upload page the panel's parent is still the adjust sheet, so it is moved, inserted above the
// stretch and shown. Opening the same page again skips all three steps. The page is set before
// refresh, and the current calibration is freed before the software's folder is selected.
void LibraryView::openOn(LibraryPage page, const std::string& connectedSoftware) {
    QWidget* sheet = page == LibraryPage::Adjust ? adjustSheet_ : uploadSheet_;
    if (panel_->parentWidget() != sheet) {
        panel_->setParent(sheet);
        static_cast<QVBoxLayout*>(sheet->layout())->insertWidget(0, panel_, 1);
        panel_->show();
    }
    library_.setPage(page);
    library_.refresh();
    library_.freeCurrent();
    if (!connectedSoftware.empty()) library_.selectSoftware(connectedSoftware);
    sync();
}

// Rescans before selecting, so selectSoftware works on the library's current folder list.
void LibraryView::softwareLoaded(const std::string& identification) {
    library_.refresh();
    library_.selectSoftware(identification);
    sync();
}

// The outer flag covers both rebuilds. syncButtons runs after the flag is cleared because it
// changes only visibility and fires no selection signals.
void LibraryView::sync() {
    syncing_ = true;
    syncTree();
    syncList();
    syncing_ = false;
    syncButtons();
}

// Saves the previous flag so the method can run inside sync or alone and still restore it. All
// folder nodes are deleted and rebuilt, and the node whose name equals selectedFolder becomes
// current. For example, with folders "930413" and "951120" and selected folder "951120", the
// second node becomes current. With no match, the root "All Calibrations" item is current.
void LibraryView::syncTree() {
    const bool was = syncing_;
    syncing_ = true;
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    qDeleteAll(root->takeChildren());
    QTreeWidgetItem* chosen = root;
    for (const std::string& name : library_.folders()) {
        auto* node = new QTreeWidgetItem(root, QStringList{qs(name)});
        if (library_.selectedFolder() == name) chosen = node;
    }
    root->setExpanded(true);
    tree_->setCurrentItem(chosen);
    syncing_ = was;
}

// Rebuilds every item from visibleRows, which are indices into rows, and stores each index on its
// item. The date is shown in the locale's short format. The first three columns are sized to their
// contents. The file name column is left to the header's last-section stretch. The selection is
// restored after all items exist; the signal it fires is ignored because syncing_ is set.
void LibraryView::syncList() {
    const bool was = syncing_;
    syncing_ = true;
    list_->clear();
    const auto& rows = library_.rows();
    QTreeWidgetItem* selected = nullptr;
    for (size_t i : library_.visibleRows()) {
        const CalibrationRow& r = rows[i];
        const QDate date = QDateTime::fromSecsSinceEpoch(r.modified).date();
        auto* item = new QTreeWidgetItem(
            list_, QStringList{qs(r.calibration), QLocale().toString(date, QLocale::ShortFormat),
                               qs(r.software), qs(r.filename)});
        item->setData(0, kRowIndexRole, static_cast<qulonglong>(i));
        if (library_.selectedRow() == i) selected = item;
    }
    for (int c = 0; c < 3; ++c) list_->resizeColumnToContents(c);
    if (selected) selected->setSelected(true);
    syncing_ = was;
}

// One decision, convertOffered, drives both the BConvCal button and the popup's convert action, so
// the two are always shown or hidden together.
void LibraryView::syncButtons() {
    const bool offered = library_.convertOffered();
    adjustSheet_->findChild<QWidget*>("BConvCal")->setVisible(offered);
    popup_->actions().value(0)->setVisible(offered);
}

// Ignored during syncTree, whose setCurrentItem fires this signal. The root item rescans the whole
// library; a folder node selects that folder by its shown name. Either way everything is synced
// afterwards.
void LibraryView::treeChanged() {
    if (syncing_) return;
    QTreeWidgetItem* node = tree_->currentItem();
    if (!node) return;
    if (!node->parent()) {
        library_.refresh();
    } else {
        library_.selectNode(node->text(0).toStdString());
    }
    sync();
}

// A click only records the row and updates the convert offer. The list is not rebuilt, so the
// user's selection and scroll position stay as they are.
void LibraryView::rowSelected() {
    if (syncing_) return;
    const auto items = list_->selectedItems();
    if (items.isEmpty()) return;  // a deselection changes nothing
    library_.selectRow(items.front()->data(0, kRowIndexRole).toULongLong());
    syncButtons();
}

// A double click does what the current page's main button does: adjust on the adjust page, upload
// otherwise.
void LibraryView::doubleClicked() {
    if (library_.page() == LibraryPage::Adjust) {
        adjustClicked();
    } else {
        uploadClicked();
    }
}

// prepareAdjust returns the software description when an adjustment can start; otherwise nothing
// opens and only the controls are synced. This relies on current() holding a calibration whenever
// a description is returned. With no dialog installed, the adjustment is finished as not accepted.
void LibraryView::adjustClicked() {
    auto sw = library_.prepareAdjust();
    if (sw && adjustDialog_) {
        const bool accepted = adjustDialog_(*library_.current(), *sw);
        library_.finishAdjust(accepted);
    } else if (sw) {
        library_.finishAdjust(false);
    }
    sync();
}

void LibraryView::uploadClicked() {
    library_.upload();
    sync();
}

// Returns quietly when no row is selected or the file dialog is cancelled. The selected row's file
// goes on the left and the picked file on the right, and both are read with the library's software
// description. The first file that fails to read shows an error and ends the comparison before the
// dialog opens.
void LibraryView::compareClicked() {
    const auto& selected = library_.selectedRow();
    if (!selected) return;
    FileDialogRequest request;
    request.title = "Compare with";
    request.folder = library_.libraryDir();
    request.filter = "Calibration (*.klc)";
    const auto other = library_.dialogs().openFile(request);
    if (!other) return;
    model::t_version left, right;
    const std::string& file = library_.rows()[*selected].filename;
    // Each pair holds a pointer to the version to fill and the path to read into it.
    for (auto [cal, path] : {std::pair{&left, file}, std::pair{&right, *other}}) {
        if (cal->read(path, library_.software()) != 0) {
            library_.dialogs().error("Cannot read " + path);
            return;
        }
    }
    TCompareDlg dialog(left, right, library_.software(), panel_->window());
    dialog.exec();
}

// sync runs before the result is checked, so the controls show whatever the reading changed in the
// library even when it failed. The second side is titled as the ECU's working copy.
void LibraryView::compareEcuClicked() {
    const auto comparison = library_.readEcuForCompare();
    sync();
    if (!comparison) return;
    TCompareDlg dialog(comparison->calibration, comparison->ecu, library_.software(),
                       panel_->window());
    dialog.setSecondTitle(calibration::ecuCopyText(calibration::EcuCopy::Working));
    dialog.exec();
}

}  // namespace cs::app::library
