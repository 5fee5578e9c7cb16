/*
 * Keeps the five status bar panel texts in memory and reports each change through onChange when it
 * is set. Panel 0 is stored as a message number with two parameters and composed in the current
 * language, so rebuildMessage can compose it again.
 */
#include "comm/sinks.h"

#include "lang/language.h"

namespace cs::comm {

const std::array<const char*, 5> kPanelResetTexts = {"", "--.--.--.--.--", "--.--.--", "----",
                                                     "0k"};

StatusBarModel::StatusBarModel(const Language& language) : language_(language) {
    // Panel 0 stays empty until a message arrives; panels 1 to 4 start with their reset texts.
    for (int i = 1; i < kPanels; ++i)
        panels_[static_cast<size_t>(i)] = kPanelResetTexts[static_cast<size_t>(i)];
}

void StatusBarModel::showStatusText(int panel, const std::string& text) {
    // Out-of-range panels are ignored and trigger no onChange.
    if (panel < 0 || panel >= kPanels) return;
    panels_[static_cast<size_t>(panel)] = text;
    if (onChange) onChange(panel);
}

void StatusBarModel::showStatusMessage(Msg number, const std::string& param1,
                                       const std::string& param2) {
    number_ = number;
    param1_ = param1;
    param2_ = param2;
    rebuildMessage();
}

void StatusBarModel::rebuildMessage() {
    panels_[0] = composeStatusMessage(language_, number_, param1_, param2_);
    if (onChange) onChange(0);
}

}  // namespace cs::comm
