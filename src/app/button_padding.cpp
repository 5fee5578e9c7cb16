#include "app/button_padding.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>

namespace cs::app {

namespace {

// Padding around the caption plus the one-pixel frame on each side.
constexpr int kHorizontalPadding = 2 * (14 + 1);
constexpr int kVerticalPadding = 2 * (4 + 1);

class PaddedButtonStyle : public QProxyStyle {
  public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        if (type == CT_PushButton) return contents + QSize(kHorizontalPadding, kVerticalPadding);
        return QProxyStyle::sizeFromContents(type, option, contents, widget);
    }
};

// One style for the whole application run; it follows the application's own style.
QStyle* paddedButtonStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new PaddedButtonStyle;
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

ButtonPadding::ButtonPadding(QWidget* window) : QObject(window), window_(window) {
    // A button is polished before it is first sized or painted, wherever it was made.
    qApp->installEventFilter(this);
}

bool ButtonPadding::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button && insideWindow(button)) pad(button);
    return false;
}

void ButtonPadding::padAll() {
    for (QPushButton* button : window_->findChildren<QPushButton*>()) pad(button);
}

void ButtonPadding::pad(QPushButton* button) {
    QStyle* style = paddedButtonStyle();
    if (button->style() != style) button->setStyle(style);
}

bool ButtonPadding::insideWindow(const QObject* object) const {
    // Dialogs are windows of their own, but children of the main window all the same.
    for (const QObject* o = object; o; o = o->parent())
        if (o == window_) return true;
    return false;
}

}  // namespace cs::app
