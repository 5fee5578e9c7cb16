#pragma once
// TUpldCntr: the small window that shows how far a calibration upload has come, and the
// UploadProgressSink that opens, updates and closes it.
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "comm/sinks.h"

namespace cs {
class Language;
}

namespace cs::comm::ui {

class TUpldCntr : public QDialog {
  public:
    TUpldCntr(const Language& language, QWidget* parent = nullptr);
    void setProgress(long done, long total);
    QProgressBar* bar() const { return bar_; }

  private:
    QLabel* uploading_;
    QLabel* doNotTurnOff_;
    QProgressBar* bar_;
};

// Opens a fresh window for every upload; updates let the window paint (without taking user
// input) because the upload runs on the user-interface thread.
class UploadProgressWindow : public UploadProgressSink {
  public:
    UploadProgressWindow(const Language& language, QWidget* parent = nullptr)
        : language_(language), parent_(parent) {}
    ~UploadProgressWindow() override;
    void open() override;
    void update(long done, long total) override;
    void close() override;
    TUpldCntr* window() const { return window_; }
    // Called after every update with the window (tests render it while it is shown).
    std::function<void(TUpldCntr&)> afterUpdate;

  private:
    const Language& language_;
    QPointer<QWidget> parent_;
    QPointer<TUpldCntr> window_;
};

}  // namespace cs::comm::ui
