/*
 * Builds a fixed-size dialog with the language's hint texts (one introductory line and two
 * dash-marked points) and a centred button that rejects it. The main window's timer calls
 * closeWhenConnected, which accepts the dialog once a connection exists. The dialog's result and
 * closedByConnection then tell a connection apart from a cancel.
 */
#include "comm/ui/upld_not_ready.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "lang/language.h"

namespace cs::comm::ui {

namespace {
// Each label gets its object name as accessible description and its text as accessible name.
QLabel* label(QWidget* parent, const char* name, const std::string& text) {
    auto* l = new QLabel(QString::fromStdString(text), parent);
    l->setObjectName(name);
    l->setAccessibleDescription(name);
    l->setAccessibleName(l->text());
    return l;
}
}  // namespace

TUpldNotReady::TUpldNotReady(const Language& language, QWidget* parent) : QDialog(parent) {
    setObjectName("TUpldNotReady");
    setWindowTitle(QString::fromStdString(language.message(Msg::NotReadyForUpload)));
    setAccessibleName(windowTitle());
    setAccessibleDescription(objectName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(label(this, "LBMakeSure", language.message(Msg::MakeSure)));
    auto* points = new QGridLayout;
    points->setContentsMargins(12, 0, 0, 0);
    points->addWidget(label(this, "LBDash1", "-"), 0, 0);
    points->addWidget(label(this, "LBCableConnected", language.message(Msg::CheckCable)), 0, 1);
    points->addWidget(label(this, "LBDash2", "-"), 1, 0);
    points->addWidget(label(this, "LBRunningOnPetrol", language.message(Msg::EngineOnPetrol)), 1,
                      1);
    // Only the text column stretches, so the dashes stay narrow.
    points->setColumnStretch(1, 1);
    layout->addLayout(points);
    // The button's text is the "can" key of the language section; "Cancel" without a file.
    auto* cancel = new QPushButton(QString::fromStdString(language.text("can", "Cancel")), this);
    cancel->setObjectName("BCancel");
    cancel->setAccessibleDescription("BCancel");
    cancel->setAccessibleName(cancel->text());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // Fixed to the size the layout asks for once every widget is in.
    setFixedSize(sizeHint());
}

bool TUpldNotReady::closeWhenConnected(bool connected) {
    if (!connected || !isVisible()) return false;
    // The flag is set before accept, so it is already true while the dialog finishes. Without a
    // connection, or while hidden, nothing changes and false is returned.
    closedByConnection_ = true;
    accept();
    return true;
}

}  // namespace cs::comm::ui
