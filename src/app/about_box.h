#pragma once
// TAboutBox: the product name and the program's version.
#include <QDialog>
#include <string>

namespace cs::app {

// "Version <major>.<minor>" of a version text "major.minor[.patch]"; "Unknown version number"
// when it does not start with two numbers.
std::string versionLine(const std::string& version);

class TAboutBox : public QDialog {
  public:
    explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace cs::app
