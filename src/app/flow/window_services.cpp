#include "app/flow/window_services.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QProcess>
#include <QWidget>

namespace cs::app::flow {

bool WindowScreenshots::capture(const std::string& bmpPath) {
    // Let the new language's layout settle before the picture is taken.
    QApplication::processEvents();
    return window_.grab().save(QString::fromStdString(bmpPath), "BMP");
}

bool ScreenshotKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // A key press is offered again to each parent of the focus widget; it is counted once,
    // where it first arrives.
    QWidget* first =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (event->type() == QEvent::KeyPress && watched == first) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F6 && !key->isAutoRepeat() && enabled_()) take_();
    }
    return false;  // the key passes on
}

bool startDetached(const ManualLaunch& launch) {
    QStringList args;
    for (const auto& a : launch.arguments) args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(launch.program), args);
}

}  // namespace cs::app::flow
