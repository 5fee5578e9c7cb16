#pragma once
// The loading dialog: shows the image name, the memo of the programming sequence and its
// progress; OK is enabled once the sequence has ended.
#include <QDialog>
#include <memory>

#include "loader/flash_sequence.h"
#include "loader/load_thread.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace cs::loader {

class TLoaderDlg : public QDialog {
  public:
    // sleeper: null for real waits.
    TLoaderDlg(FlashJob job, const LoaderTexts& texts, PortOpener openPort,
               QWidget* parent = nullptr, Sleeper* sleeper = nullptr);
    ~TLoaderDlg() override;

    void setFileNameLabel(const QString& name);
    bool sequenceEnded() const { return ended_; }
    int resultCode() const { return result_; }
    // Escape and the like: ignored until the sequence has ended.
    void reject() override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    class MemoSink;
    void nameForAssistiveTools();
    void FormActivate();
    void OKClick();
    void sequenceCompleted(int result);

    FlashJob job_;
    const LoaderTexts& texts_;
    PortOpener openPort_;
    RealSleeper realSleeper_;
    Sleeper* sleeper_;
    QLabel* LFilename;
    QPlainTextEdit* MText;
    QProgressBar* ProgressBar;
    QPushButton* OK;
    std::unique_ptr<MemoSink> sink_;
    std::unique_ptr<LoadThread> worker_;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace cs::loader
