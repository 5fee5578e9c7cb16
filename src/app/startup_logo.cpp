/*
 * Builds the splash window: a palette-filled background, three centred labels stacked in a
 * vertical layout, and a fixed size no smaller than 420 by 220. showAndPaint then centres it on
 * the primary screen and forces it onto the screen before the event loop runs.
 */
#include "app/startup_logo.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QVBoxLayout>

namespace cs::app {

TStartupLogo::TStartupLogo()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("TStartupLogo");
    setWindowTitle("Starting up Kalo tool");
    setAccessibleName(windowTitle());
    setAccessibleDescription(objectName());
    // A palette rather than a style sheet: the splash is up while the program starts, and a
    // style sheet has its own price to parse and apply.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0x1f, 0x4e, 0x79));
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    auto* picture = new QLabel("LPG | CNG", this);
    picture->setObjectName("ImageLogo");
    QFont big = picture->font();
    big.setPointSize(big.pointSize() * 3);
    big.setBold(true);
    picture->setFont(big);
    picture->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel("Dravik Dodazi Kalo Tool", this);
    name->setObjectName("LBName");
    QFont bold = name->font();
    bold.setPointSize(bold.pointSize() + 4);
    bold.setBold(true);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    auto* text = new QLabel("Starting up...", this);
    text->setObjectName("LBText");
    text->setAlignment(Qt::AlignCenter);
    for (QLabel* l : {picture, name, text}) {
        l->setAccessibleName(l->text());
        l->setAccessibleDescription(l->objectName());
        layout->addWidget(l);
    }
    // expandedTo takes the larger of each dimension, so a size hint of 300 by 250 gives 420 by
    // 250.
    setFixedSize(sizeHint().expandedTo(QSize(420, 220)));
}

void TStartupLogo::showAndPaint() {
    // Moving by the screen centre less the window's own centre puts the window's centre there;
    // without a primary screen the window keeps its default place.
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();
    // repaint paints at once, and processEvents handles pending window events while holding back
    // clicks and keys.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace cs::app
