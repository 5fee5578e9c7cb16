/*
 * Records the top-level windows that are visible at construction and filters every event of the
 * application while it lives, swallowing user input whose target widget belongs to a recorded
 * window and letting everything else through. The windows are held through QPointer, so a recorded
 * window that is destroyed turns into a null entry rather than a dangling pointer.
 */
#include "app/input_blocker.h"

#include <QApplication>
#include <QEvent>

namespace cs::app {

InputBlocker::InputBlocker() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) windows_.emplace_back(w);
    qApp->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    qApp->removeEventFilter(this);
}

bool InputBlocker::isUserInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

bool InputBlocker::isBlockedWindow(const QWidget* window) const {
    for (const auto& w : windows_)
        if (w == window) return true;
    return false;
}

// Receivers that are not widgets pass untouched. A child widget is matched through its top-level
// window, so input to any control inside a recorded window is swallowed.
bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    if (!isUserInput(event)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    return isBlockedWindow(widget->window());
}

}  // namespace cs::app
