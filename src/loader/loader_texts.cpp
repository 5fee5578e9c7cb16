/*
 * Keeps the table of language keys with their English defaults in TextId order, and fills a
 * LoaderTexts from it or from a language file. The table is a function-local static, built on
 * first use. loadLanguage rewrites every entry. Each key's value passes through
 * processLanguageValue, and getString is given the default as fallback. A later call with another
 * section therefore replaces every text from the earlier one.
 */
#include "loader/loader_texts.h"

#include "common/ini_file.h"

namespace cs::loader {

const std::array<TextEntry, kTextCount>& textTable() {
    // Entries must follow TextId order, because get indexes texts by the enum value and both the
    // constructor and loadLanguage index this table by position. More entries than kTextCount do
    // not compile. The "\\n" in the source is the two characters backslash and n, which
    // LoaderReport::memo splits into lines.
    static const std::array<TextEntry, kTextCount> table{{
        TextEntry{"FlashMsgProcessingFile", "Processing file. . . "},
        TextEntry{"FlashMsgChecksumError", "Checksum error at line "},
        TextEntry{"FlashMsgCouldNotOpen", "Could not open "},
        TextEntry{"FlashMsgComOpened", " opened for communication"},
        TextEntry{"FlashMsgCouldNotOpenComm", " could not be opened for communication"},
        TextEntry{"FlashMsgCouldNotStartComm",
                  "Could not start communication with ECU.\\n\\nMake sure ECU is:\\n- powered on "
                  "AND\\n- the ECU is connected correctly AND\\n- the connected ECU is a VKB ECU."},
        TextEntry{"FlashMsgCommStarted", "Communication started up"},
        TextEntry{"FlashMsgEmptyECU", "Empty ECU"},
        TextEntry{"FlashMsgUsedECU", "Used ECU"},
        TextEntry{"FlashMsgFailedErrorInComm",
                  "Failed to get information about the ECU: Error in communication"},
        TextEntry{"FlashMsgFailedInvalidService",
                  "Failed to get information about the ECU: service not supported"},
        TextEntry{"FlashMsgFailedGetInfo", "Failed to get information about the ECU"},
        TextEntry{"FlashMsgECUunlocked", "ECU unlocked."},
        TextEntry{"FlashMsgFailedUnlocking",
                  "Failed to unlock ECU: Make sure that the engine is:\\n- running on petrol "
                  "OR\\n- engine is switched off."},
        TextEntry{"FlashMsgFailedUnlockingInvalidKey", "Failed to unlock ECU: Invalid key."},
        TextEntry{"FlashMsgErrorUnlocking", "Error unlocking the ECU."},
        TextEntry{"FlashMsgErrorEraseFlash", "Error erasing flash."},
        TextEntry{"FlashMsgErasing", "Erasing. . ."},
        TextEntry{"FlashMsgErasingNotStarted", "Erasing flash not started up"},
        TextEntry{"FlashMsgErasingdone", "Erasing flash done"},
        TextEntry{"FlashMsgErasingErrorCalZone", "Erasing flash: Error in calibration zone"},
        TextEntry{"FlashMsgErasingErrorSoftZone", "Erasing flash: Error in software zone"},
        TextEntry{"FlashMsgErasingErrorStatus", "Error getting status of flash erasing"},
        TextEntry{"FlashMsgBaudrateHighSpeed", "Baudrate switched to high speed"},
        TextEntry{"FlashMsgBaudrateNoHighSpeed", "Could not switch baudrate to high speed"},
        TextEntry{"FlashMsgNoData", " does not contain data"},
        TextEntry{"FlashMsgLoading", "Loading"},
        TextEntry{"FlashMsgErrorWhileFlashing", "Error while flashing"},
        TextEntry{"FlashMsgCRCdata", "CRC error in data"},
        TextEntry{"FlashMsgUnknownError", "Unknown error"},
        TextEntry{"FlashMsgConditionsNotSatis", "Execution conditions not satisfied"},
        TextEntry{"FlashMsgErrorSendingData", "Error sending data"},
        TextEntry{"FlashMsgErrorSelfCheck", "Error in self check."},
        TextEntry{"FlashMsgChecking", "Checking. . ."},
        TextEntry{"FlashMsgNoCheckStarted", "Check routine not started"},
        TextEntry{"FlashMsgSelfCheckOK", "Self check OK"},
        TextEntry{"FlashMsgCheckingErrorCalZone", "Checking flash: Error in calibration zone"},
        TextEntry{"FlashMsgCheckingErrorSoftZone", "Checking flash: Error in software zone"},
        TextEntry{"FlashMsgCheckingErrorStatus", "Error getting status of self check"},
        TextEntry{"FlashMsgNoSpaceHistoricZone",
                  "No more space available for writing Historic Zone"},
        TextEntry{"FlashMsgCommClosedIncorrectly", "Communication closed incorrectly"},
        TextEntry{"FlashMsgFileLoadingReady", "File loading ready (press OK to continue)"},
        TextEntry{"FlashMsgImageNotLoaded",
                  "The file contains errors and is not loaded into the ECU"},
        TextEntry{"FlashMsgDataNotAccepted",
                  "Not all data was accepted by the ECU: the software in the ECU is incomplete"},
    }};
    return table;
}

std::string processLanguageValue(const std::string& value) {
    // Values without a double quote, the empty value included, come back unchanged.
    if (value.find('"') == std::string::npos) return value;
    std::string out;
    // A value with a quote has at least one character, so size() - 1 cannot wrap. For example,
    // "Erasing. . ." in quotes drops its closing quote here and its opening quote in the loop.
    const std::string_view kept(value.data(), value.size() - 1);
    for (char c : kept)
        if (c != '"') out.push_back(c);
    return out;
}

LoaderTexts::LoaderTexts() {
    // Every text starts as its default, so get works without any language file.
    for (size_t i = 0; i < kTextCount; ++i) texts[i] = std::string(textTable()[i].defaultText);
}

bool LoaderTexts::loadLanguage(const std::string& languageFile, const std::string& section) {
    IniFile ini;
    // The result only becomes the return value; the loop still runs, handing each default to
    // getString as fallback.
    const bool found = ini.load(languageFile);
    for (size_t i = 0; i < kTextCount; ++i) {
        const auto& entry = textTable()[i];
        const std::string fallback(entry.defaultText);
        // The defaults also pass through processLanguageValue; none contains a double quote, so
        // they stay as they are.
        texts[i] = processLanguageValue(ini.getString(section, std::string(entry.key), fallback));
    }
    return found;
}

}  // namespace cs::loader
