#pragma once
// The language tables: every caption and message of the program comes from the section of the
// chosen language in language.ini, with a built-in English text for every key the section does
// not define. A language section therefore only needs the keys it translates.
//
//   cs::Language lang;
//   lang.load(programDir + "/language.ini", storedIndex);
//   dialogs.error(lang.message(Msg::CalibrationUnreadable));   // or lang.text("S14")
//   label->setText(lang.text("tss"));   // "Settings" unless translated
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/ini_file.h"
#include "lang/messages.h"

namespace cs {

class Language {
  public:
    static constexpr int kMessageCount = cs::kMessageCount;
    static constexpr int kMenuLanguages = 10;  // the language menu has ten actions
    static constexpr const char* kFileName = "language.ini";
    static constexpr const char* kLanguagesSection = "Languages";

    // Without a file: every lookup gives the built-in English text.
    Language();

    // Reads the language file (a missing file reads as empty and gives false) and selects the
    // language with the given index.
    bool load(const std::string& path, int index = 0);
    void loadFromString(const std::string& text, int index = 0);

    // Selects a language of the file. An index past the last language selects the last one; a
    // negative index selects the first. Returns the index in use, -1 when the file lists none.
    int select(int index);

    int currentIndex() const { return index_; }
    // Section of the current language; empty when the file lists no language.
    const std::string& currentName() const { return name_; }
    // Key names of section "Languages", in file order (all of them, also beyond the tenth).
    const std::vector<std::string>& languages() const { return languages_; }
    // The languages that get a menu entry: the first ten.
    std::vector<std::string> menuLanguages() const;

    // Text of a key in the current language with its built-in default. "S0".."S50" give the
    // message table (line-break markers processed); unknown keys without a translation give "".
    std::string text(std::string_view key) const;
    // Text of a key with a default of the caller's own (the dialogs have keys of their own, and
    // some share a key with the main window but not its default).
    std::string text(std::string_view key, std::string_view fallback) const;
    // A message of the table; "" for the status-bar numbers outside it.
    const std::string& message(Msg m) const;

    const IniFile& file() const { return ini_; }

  private:
    void rebuildMessages();

    IniFile ini_;
    std::vector<std::string> languages_;
    int index_ = -1;
    std::string name_;
    std::array<std::string, kMessageCount> messages_;
};

// Built-in English text of a key of the main window or the message table ("S12"); "" for a
// key that has none.
std::string_view defaultText(std::string_view key);
// The message in the given language, or its built-in English text without one.
std::string messageText(const Language* lang, Msg m);
// Built-in English text of a message; "" outside the table.
std::string_view defaultMessage(Msg m);
// "S" followed by the number.
std::string messageKey(Msg m);
std::string messageKey(int n);

// Translators cannot write a line break into an ini value, so they mark it with bars: every bar
// is dropped, and every second bar (counted from the start) becomes a line break; "||" is
// therefore a line break and a single "|" vanishes.
std::string expandLineBreaks(std::string_view text);

// Where each caption of the main window goes, so that the window can apply a language by walking
// one table in reading order.
enum class CaptionTarget {
    Caption,    // caption of the control (followed by suffix)
    Item,       // radio-group item at index
    AddedItem,  // appended to the drop-down list (which is emptied first)
    Column,     // list-view column at index
    GridRow,    // column 0 of grid row index, followed by suffix
    RootNode,   // text of the tree's root node
    Word,       // a stored word; control names its use ("BValStat.start", "fuel.lpg", "gain", ...)
};

struct CaptionEntry {
    std::string_view key;
    std::string_view fallback;
    CaptionTarget target;
    std::string_view control;
    int index;
    std::string_view suffix;
};

// The main window's caption table in reading order (keys may repeat).
const std::vector<CaptionEntry>& captionTable();

// Status bar panel 0 is kept as a message number and two parameters so that it can be rebuilt in
// another language; this composes its text.
std::string composeStatusMessage(const Language& lang, Msg number, const std::string& param1,
                                 const std::string& param2);

}  // namespace cs
