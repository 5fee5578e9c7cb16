#pragma once
// The loader's message texts: one per language key, with the built-in English defaults. The
// main program hands its language file and the chosen language's section over; a missing file,
// section or key leaves the default. The two characters backslash and n in a text mark a line
// break that the memo turns into separate lines.
#include <array>
#include <string>
#include <string_view>

namespace cs::loader {

enum class TextId {
    ProcessingFile,
    ChecksumError,
    CouldNotOpen,
    ComOpened,
    CouldNotOpenComm,
    CouldNotStartComm,
    CommStarted,
    EmptyECU,
    UsedECU,
    FailedErrorInComm,
    FailedInvalidService,
    FailedGetInfo,
    ECUunlocked,
    FailedUnlocking,
    FailedUnlockingInvalidKey,
    ErrorUnlocking,
    ErrorEraseFlash,
    Erasing,
    ErasingNotStarted,
    Erasingdone,
    ErasingErrorCalZone,
    ErasingErrorSoftZone,
    ErasingErrorStatus,
    BaudrateHighSpeed,
    BaudrateNoHighSpeed,
    NoData,
    Loading,
    ErrorWhileFlashing,
    CRCdata,
    UnknownError,
    ConditionsNotSatis,
    ErrorSendingData,
    ErrorSelfCheck,
    Checking,
    NoCheckStarted,
    SelfCheckOK,
    CheckingErrorCalZone,
    CheckingErrorSoftZone,
    CheckingErrorStatus,
    NoSpaceHistoricZone,
    CommClosedIncorrectly,
    FileLoadingReady,
    ImageNotLoaded,
    DataNotAccepted,
    Count
};

constexpr size_t kTextCount = static_cast<size_t>(TextId::Count);

struct TextEntry {
    std::string_view key;
    std::string_view defaultText;
};

// Key and default of every text, in TextId order.
const std::array<TextEntry, kTextCount>& textTable();

// How a value read from the language file becomes a text: a value with a double quote loses
// its last character and every double quote (so "text" gives text); others stay as they are.
std::string processLanguageValue(const std::string& value);

struct LoaderTexts {
    std::array<std::string, kTextCount> texts;

    LoaderTexts();  // the defaults
    const std::string& get(TextId id) const { return texts[static_cast<size_t>(id)]; }
    // Reads every key from section of the language file; false when the file is missing (the
    // defaults stay).
    bool loadLanguage(const std::string& languageFile, const std::string& section);
};

}  // namespace cs::loader
