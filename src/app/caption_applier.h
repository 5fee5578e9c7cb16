#pragma once
// Puts the captions of the current language on the main window's controls, found by name, in
// the order of the caption table; and gives every named control its accessible name (what the
// user reads on it) and its name as accessible description, so that screen readers and UI
// automation reach each control.
#include <QString>
#include <QWidget>
#include <map>
#include <string>

namespace cs {
class Language;
}

namespace cs::app {

// Texts of the caption table that are kept rather than shown at once (button captions of the
// static procedure, the fuel and gain words of the correction meter, "Ready!").
using CaptionWords = std::map<std::string, QString>;

// Applies every row of the caption table under root; returns the kept words. Rows whose control
// does not exist under root are skipped.
CaptionWords applyCaptions(QWidget* root, const Language& language);

// A caption without its access-key marker ("&Next" gives "Next"; "&&" stays one "&").
QString withoutAccessKey(const QString& caption);

// Sets accessible name and description of every named widget under root (root included).
void nameForAccessibility(QWidget* root);

}  // namespace cs::app
