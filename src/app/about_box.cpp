/*
 * Builds the about dialog: a large bold text picture, the product name and a version line made
 * from the build's version string. A single centred default OK button accepts the dialog.
 */
#include "app/about_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <regex>

namespace cs::app {

// The whole text must match: "2.10.3-beta" gives "Version 2.10", while "2" or "2.1x" give the
// unknown text.
std::string versionLine(const std::string& version) {
    static const std::regex form(R"((\d+)\.(\d+)(\..*)?)");
    std::smatch m;
    if (!std::regex_match(version, m, form)) return "Unknown version number";
    return "Version " + m[1].str() + "." + m[2].str();
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("TAboutBox");
    setWindowTitle("About this Kalo Tool for Kalo ZIZ");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    auto* picture = new QLabel("LPG | CNG", this);
    picture->setObjectName("ProgramIcon");
    QFont big = picture->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    picture->setFont(big);
    auto* product = new QLabel("Kalo Tool for Kalo ZIz", this);
    product->setObjectName("ProductName");
    auto* version = new QLabel(QString::fromStdString(versionLine(CALSTATION_VERSION)), this);
    version->setObjectName("LabelVersion");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* top = new QHBoxLayout;
    top->addWidget(picture);
    auto* texts = new QVBoxLayout;
    texts->addWidget(product);
    texts->addWidget(version);
    top->addSpacing(16);
    top->addLayout(texts);
    layout->addLayout(top);
    layout->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    layout->addLayout(buttons);
    setAccessibleName(windowTitle());
    setAccessibleDescription(objectName());
    // Each child gets its object name as accessible description, and labels also get their text as
    // accessible name. The button's accessible name is set right after.
    for (QWidget* w : std::initializer_list<QWidget*>{picture, product, version, ok}) {
        w->setAccessibleDescription(w->objectName());
        if (auto* l = qobject_cast<QLabel*>(w)) w->setAccessibleName(l->text());
    }
    ok->setAccessibleName("OK");
    // Fixing the size at the size hint once the layout is complete keeps the dialog from being
    // resized.
    setFixedSize(sizeHint());
}

}  // namespace cs::app
