/*
 * ScriptedDialogs answers each dialog call from its own queues and appends an Entry to log before
 * it answers, so the CLI and tests can check which dialogs were shown and in what order. Each
 * queue is used from the front. When a queue is empty, confirm gives defaultConfirm, the input box
 * gives its initial text, and a file dialog gives nullopt. Open and save dialogs share
 * fileAnswers, so their answers must be queued in the order the dialogs are called.
 */
#include "common/dialogs.h"

namespace cs {

void ScriptedDialogs::error(const std::string& text) {
    log.push_back({Kind::Error, text});
}

bool ScriptedDialogs::confirm(const std::string& text) {
    log.push_back({Kind::Confirm, text});
    if (confirmAnswers.empty()) return defaultConfirm;
    bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void ScriptedDialogs::info(const std::string& text) {
    log.push_back({Kind::Info, text});
}

std::optional<std::string> ScriptedDialogs::inputBox(const std::string& caption,
                                                     const std::string& prompt,
                                                     const std::string& initial) {
    log.push_back({Kind::Input, caption + "\n" + prompt});
    if (inputAnswers.empty()) return initial;
    auto answer = inputAnswers.front();
    inputAnswers.pop_front();
    return answer;
}

// An empty queue gives nullopt, the same as a cancelled dialog, and a queued nullopt also cancels.
static std::optional<std::string> nextFile(std::deque<std::optional<std::string>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedDialogs::openFile(const FileDialogRequest& request) {
    log.push_back({Kind::OpenFile, request.title});
    return nextFile(fileAnswers);
}

std::optional<std::string> ScriptedDialogs::saveFile(const FileDialogRequest& request) {
    log.push_back({Kind::SaveFile, request.title});
    return nextFile(fileAnswers);
}

std::vector<std::string> ScriptedDialogs::texts(Kind kind) const {
    std::vector<std::string> out;
    for (const auto& e : log)
        if (e.kind == kind) out.push_back(e.text);
    return out;
}

}  // namespace cs
