#pragma once
// The program's message boxes, input boxes and file dialogs. Every box is modal to the main
// window and carries the application title.
#include <QPointer>
#include <QWidget>

#include "common/dialogs.h"

namespace cs::app {

class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void error(const std::string& text) override;
    bool confirm(const std::string& text) override;
    void info(const std::string& text) override;
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& initial) override;
    std::optional<std::string> openFile(const FileDialogRequest& request) override;
    std::optional<std::string> saveFile(const FileDialogRequest& request) override;
    // A box with the text and an OK button, without an icon.
    void plain(const std::string& text);

  private:
    QPointer<QWidget> parent_;
};

}  // namespace cs::app
