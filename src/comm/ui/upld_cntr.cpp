/*
 * Builds the upload progress dialog from the language's texts, and lets UploadProgressWindow drive
 * it through the upload sink's calls. open creates and shows a new dialog, update moves the bar
 * and paints it at once, and close deletes it.
 */
#include "comm/ui/upld_cntr.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "lang/language.h"

namespace cs::comm::ui {

TUpldCntr::TUpldCntr(const Language& language, QWidget* parent) : QDialog(parent) {
    setObjectName("TUpldCntr");
    setWindowTitle("Loading...");
    // Fixed border without the close and help buttons: the upload ends it, not the user.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    uploading_ = new QLabel(QString::fromStdString(language.message(Msg::Uploading)), this);
    uploading_->setObjectName("LBUploadingToECU");
    doNotTurnOff_ = new QLabel(QString::fromStdString(language.message(Msg::KeepIgnitionOn)), this);
    doNotTurnOff_->setObjectName("LBDntoif");
    QFont bold = doNotTurnOff_->font();
    bold.setBold(true);
    doNotTurnOff_->setFont(bold);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("PBbar");
    // Starts as 0 to 100 at 0; the first setProgress replaces the maximum with the upload's size.
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setMinimumWidth(320);
    layout->addWidget(uploading_);
    layout->addWidget(doNotTurnOff_);
    layout->addWidget(bar_);
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(uploading_),
                       static_cast<QWidget*>(doNotTurnOff_), static_cast<QWidget*>(bar_)})
        w->setAccessibleDescription(w->objectName());
    setAccessibleName(windowTitle());
    uploading_->setAccessibleName(uploading_->text());
    doNotTurnOff_->setAccessibleName(doNotTurnOff_->text());
    bar_->setAccessibleName(uploading_->text());
    // Fixed to the layout's size, so the dialog cannot be resized.
    setFixedSize(sizeHint());
}

// total becomes the maximum and done the value: 160 done of 4096 fills about 4 percent.
void TUpldCntr::setProgress(long done, long total) {
    // The bar counts in int; an upload is far below that.
    bar_->setMaximum(static_cast<int>(total));
    bar_->setValue(static_cast<int>(done));
}

UploadProgressWindow::~UploadProgressWindow() {
    delete window_.data();
}

void UploadProgressWindow::open() {
    // Deleting nulls the QPointer, and deleting a null one does nothing. So open, close, the
    // destructor and an update after close work in any order, as does a window already removed
    // with its parent.
    delete window_.data();
    window_ = new TUpldCntr(language_, parent_);
    window_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void UploadProgressWindow::update(long done, long total) {
    if (!window_) return;
    window_->setProgress(done, total);
    window_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (afterUpdate) afterUpdate(*window_);
}

void UploadProgressWindow::close() {
    delete window_.data();
}

}  // namespace cs::comm::ui
