/*
 * Implements the program's Dialogs on Qt widgets. Each message kind builds one modal QMessageBox
 * through showBox, titled with the application name and tagged with an object name and accessible
 * texts, so the box can be found by name. Input and file dialogs use Qt's static helpers and turn
 * a cancelled dialog into an empty optional. Every box is parented to parent_, which is null if
 * that widget is gone.
 */
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace cs::app {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// objectName is set as both the object name and the accessible description, and the message text
// as the accessible name. The result is the standard button that closed the box, as exec() reports
// it.
int showBox(QWidget* parent, QMessageBox::Icon icon, const std::string& text,
            QMessageBox::StandardButtons buttons, const char* objectName) {
    QMessageBox box(icon, QApplication::applicationName(), qs(text), buttons, parent);
    box.setObjectName(objectName);
    box.setAccessibleDescription(objectName);
    box.setAccessibleName(qs(text));
    return box.exec();
}

// A cancelled file dialog gives an empty path, which becomes nullopt; any other path is converted
// as it is.
std::optional<std::string> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
}

}  // namespace

void QtDialogs::error(const std::string& text) {
    showBox(parent_, QMessageBox::Critical, text, QMessageBox::Ok, "ErrorBox");
}

bool QtDialogs::confirm(const std::string& text) {
    // Only the Yes button counts as consent; any other way of closing the box yields false.
    return showBox(parent_, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   "ConfirmBox") == QMessageBox::Yes;
}

void QtDialogs::info(const std::string& text) {
    showBox(parent_, QMessageBox::Information, text, QMessageBox::Ok, "InfoBox");
}

void QtDialogs::plain(const std::string& text) {
    showBox(parent_, QMessageBox::NoIcon, text, QMessageBox::Ok, "MessageBox");
}

std::optional<std::string> QtDialogs::inputBox(const std::string& caption,
                                               const std::string& prompt,
                                               const std::string& initial) {
    bool ok = false;
    const QString text = QInputDialog::getText(parent_, qs(caption), qs(prompt), QLineEdit::Normal,
                                               qs(initial), &ok);
    // Cancel gives nullopt, while OK with an empty field gives an empty string, so callers can
    // tell the two apart.
    if (!ok) return std::nullopt;
    return text.toStdString();
}

std::optional<std::string> QtDialogs::openFile(const FileDialogRequest& request) {
    return chosen(QFileDialog::getOpenFileName(parent_, qs(request.title), qs(request.folder),
                                               qs(request.filter)));
}

std::optional<std::string> QtDialogs::saveFile(const FileDialogRequest& request) {
    QString start = qs(request.folder);
    // The suggested name is joined to the folder with a slash, so folder "cal" and name "a.cal"
    // give "cal/a.cal". With no folder the name stands alone, and with no name the folder is used
    // by itself.
    if (!request.name.empty())
        start = start.isEmpty() ? qs(request.name) : start + "/" + qs(request.name);
    return chosen(
        QFileDialog::getSaveFileName(parent_, qs(request.title), start, qs(request.filter)));
}

}  // namespace cs::app
