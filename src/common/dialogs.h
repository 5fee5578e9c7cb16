#pragma once
// Every question, message box and file dialog of the core goes through this interface, so the
// core never shows anything itself: the GUI implements it with Qt, the CLI and the tests with
// ScriptedDialogs.
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace cs {

struct FileDialogRequest {
    std::string title;
    std::string folder;  // initial folder
    std::string filter;  // e.g. "Calibration (*.klc)"
    std::string name;    // suggested file name (save)
};

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Error box with OK.
    virtual void error(const std::string& text) = 0;
    // Confirmation with Yes and No; true for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // Information box with OK.
    virtual void info(const std::string& text) = 0;
    // Input box; nullopt when cancelled.
    virtual std::optional<std::string> inputBox(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial) = 0;
    virtual std::optional<std::string> openFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> saveFile(const FileDialogRequest& request) = 0;
};

// A Dialogs that answers from queues and records what it was asked. Used by the CLI (answers
// come from options) and by tests (answers come from the test, and the log is asserted).
class ScriptedDialogs : public Dialogs {
  public:
    enum class Kind { Error, Confirm, Info, Input, OpenFile, SaveFile };
    struct Entry {
        Kind kind;
        std::string text;  // message text, or caption + "\n" + prompt, or dialog title
    };

    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void info(const std::string& text) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial) override;
    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;

    // Answers are used in order; when a queue is empty the default answer is given
    // (confirm: defaultConfirm; input box: its initial text; files: cancelled).
    std::deque<bool> confirmAnswers;
    std::deque<std::optional<std::string>> inputAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    bool defaultConfirm = false;

    std::vector<Entry> log;
    // Texts of the logged entries of one kind, in order.
    std::vector<std::string> texts(Kind kind) const;
};

}  // namespace cs
