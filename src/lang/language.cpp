/*
 * Loads a language file, picks one of its sections and answers caption and message lookups from
 * it. load and loadFromString read the file and its language list, then call select; select fixes
 * the section name and rebuilds the message table, so messages follow the section chosen last.
 * Message keys are served from that table with bars expanded. Other keys go to the section, with a
 * built-in or caller fallback.
 */
#include "lang/language.h"

#include <algorithm>
#include <charconv>

namespace cs {

namespace {

// "S7" -> 7; -1 for anything that is not a message key.
int messageNumber(std::string_view key) {
    // Accepts S or s followed by one or two digits. "S7" gives 7; "S123" fails this length test,
    // and "S07" fails the check below.
    if (key.size() < 2 || key.size() > 3 || (key[0] != 'S' && key[0] != 's')) return -1;
    int n = -1;
    auto [end, ec] = std::from_chars(key.data() + 1, key.data() + key.size(), n);
    if (ec != std::errc() || end != key.data() + key.size()) return -1;
    if (key.size() == 3 && key[1] == '0') return -1;  // "S07" is not a message key
    return n < Language::kMessageCount ? n : -1;
}

}  // namespace

// Bars toggle a flag: the first of each pair is dropped and the second becomes a line break, so
// "a|b|c" gives "ab", a line break, then "c".
std::string expandLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool second = false;
    for (char c : text) {
        if (c != '|') {
            out += c;
            continue;
        }
        if (second) out += '\n';
        second = !second;
    }
    return out;
}

Language::Language() {
    rebuildMessages();
}

bool Language::load(const std::string& path, int index) {
    bool found = ini_.load(path);
    // The language list must be refreshed before select, because select clamps the index against
    // it.
    languages_ = ini_.keys(kLanguagesSection);
    select(index);
    return found;
}

void Language::loadFromString(const std::string& text, int index) {
    ini_.loadFromString(text);
    languages_ = ini_.keys(kLanguagesSection);
    select(index);
}

int Language::select(int index) {
    if (languages_.empty()) {
        index_ = -1;
        name_.clear();
    } else {
        // With three languages, index 7 selects 2 and index -4 selects 0.
        index_ = std::clamp(index, 0, static_cast<int>(languages_.size()) - 1);
        name_ = languages_[static_cast<size_t>(index_)];
    }
    rebuildMessages();
    return index_;
}

std::vector<std::string> Language::menuLanguages() const {
    // With fewer than ten languages the list is shorter; languages past the tenth stay reachable
    // only through languages().
    size_t n = std::min(languages_.size(), static_cast<size_t>(kMenuLanguages));
    return {languages_.begin(), languages_.begin() + static_cast<std::ptrdiff_t>(n)};
}

std::string Language::text(std::string_view key, std::string_view fallback) const {
    // Without a language there is no section to look in: keys before the first section header
    // of the file must not be taken for translations.
    if (name_.empty()) return std::string(fallback);
    return ini_.getString(name_, std::string(key), std::string(fallback));
}

std::string Language::text(std::string_view key) const {
    // Message keys come from the table that select rebuilt, so their bars are already expanded.
    // Other keys fall back to the built-in English text, or to "" when there is none.
    int n = messageNumber(key);
    if (n >= 0) return messages_[static_cast<size_t>(n)];
    return text(key, defaultText(key));
}

const std::string& Language::message(Msg m) const {
    static const std::string empty;
    // The reference points into messages_, whose contents change when select runs again.
    return inTable(m) ? messages_[static_cast<size_t>(number(m))] : empty;
}

void Language::rebuildMessages() {
    // When the constructor calls this, name_ is still empty, so every message gets its built-in
    // text.
    for (int n = 0; n < kMessageCount; ++n) {
        std::string_view fallback = defaultMessage(static_cast<Msg>(n));
        std::string read = text(messageKey(n), fallback);
        // A text equal to the built-in one is taken as it stands, bars and all.
        messages_[static_cast<size_t>(n)] = read == fallback ? read : expandLineBreaks(read);
    }
}

std::string messageText(const Language* lang, Msg m) {
    return lang ? lang->message(m) : std::string(defaultMessage(m));
}

std::string composeStatusMessage(const Language& lang, Msg number, const std::string& param1,
                                 const std::string& param2) {
    // Messages that stand alone are returned bare; the others join the message and its parameters
    // with single spaces, except FoundOn.
    switch (number) {
        case Msg::Uploading:
        case Msg::SwitchedToGas:
        case Msg::SwitchedToPetrol:
        case Msg::Disconnected:
        case Msg::CalibrationLoaded:
            return lang.message(number);
        case Msg::RecordsRecorded:
        case Msg::SearchingOn:
            return lang.message(number) + " " + param1;
        case Msg::FoundOn:
            // param1 stands directly before the text with no separator, and param2 follows after a
            // space.
            return param1 + lang.message(Msg::FoundOn) + " " + param2;
        case Msg::UnknownEcu:
        case Msg::UsableEcu:
        case Msg::CurrentEcu:
            return lang.message(number) + " " + lang.message(Msg::FoundOn) + " " + param1;
        default:  // StatusBlank among them
            return {};
    }
}

}  // namespace cs
