/*
 * A modal dialog runs a programming job on a worker thread and shows its memo lines and progress.
 * The first show starts a LoadThread. The worker reports through MemoSink, which queues every
 * widget update onto the dialog's thread. The completion callback queues sequenceCompleted, which
 * records the result and enables OK. Escape and the window's close button are refused until the
 * sequence has ended, and OK stays disabled until then.
 */
#include "loader/ui/loader_dlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace cs::loader {

// Memo and progress from the worker thread, applied on the dialog's thread.
class TLoaderDlg::MemoSink : public LoaderSink {
  public:
    MemoSink(QPlainTextEdit* memo, QProgressBar* bar) : memo_(memo), bar_(bar) {}

    // The line is converted and captured by value on the worker thread, so the queued call never
    // refers to the caller's string.
    void memoAdd(const std::string& line) override {
        post(memo_,
             [memo = memo_, text = QString::fromStdString(line)] { memo->appendPlainText(text); });
    }
    void memoReplaceLast(const std::string& line) override {
        post(memo_, [memo = memo_, text = QString::fromStdString(line)] {
            // With at most one line, the whole text is simply replaced.
            if (memo->document()->blockCount() <= 1) {
                memo->setPlainText(text);
                return;
            }
            QTextCursor cursor(memo->document());
            cursor.movePosition(QTextCursor::End);
            // On a later line, BlockUnderCursor also takes the separator before the line. Removing
            // it leaves the previous line last for appendPlainText.
            cursor.select(QTextCursor::BlockUnderCursor);
            cursor.removeSelectedText();
            memo->appendPlainText(text);
        });
    }
    void progress(int position, int maximum) override {
        post(bar_, [bar = bar_, position, maximum] {
            // The maximum is set first: QProgressBar ignores a value outside its current range, so
            // a position above the old maximum would be lost.
            bar->setMaximum(maximum);
            bar->setValue(position);
        });
    }

  private:
    template <typename Fn>
    static void post(QObject* target, Fn fn) {
        QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
    }
    QPlainTextEdit* memo_;
    QProgressBar* bar_;
};

TLoaderDlg::TLoaderDlg(FlashJob job, const LoaderTexts& texts, PortOpener openPort, QWidget* parent,
                       Sleeper* sleeper)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      job_(std::move(job)),
      texts_(texts),
      openPort_(std::move(openPort)),
      sleeper_(sleeper ? sleeper : &realSleeper_) {
    setObjectName("TLoaderDlg");
    setWindowTitle("Loading ECU");
    setModal(true);

    LFilename = new QLabel(this);
    LFilename->setObjectName("LFilename");
    LFilename->hide();  // until there is a name: no empty strip above the memo
    MText = new QPlainTextEdit(this);
    MText->setObjectName("MText");
    MText->setReadOnly(true);
    MText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont memoFont = MText->font();
    memoFont.setPointSize(10);
    MText->setFont(memoFont);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName("ProgressBar");
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    OK = new QPushButton("&OK", this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    connect(OK, &QPushButton::clicked, this, [this] { OKClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LFilename);
    layout->addWidget(MText, 1);
    layout->addWidget(ProgressBar);
    layout->addWidget(OK, 0, Qt::AlignHCenter);
    // setFixedSize takes the size just set, so the dialog cannot be resized.
    resize(480, 360);
    setFixedSize(size());

    // Runs after every widget exists. LFilename's caption is still empty here; setFileNameLabel
    // updates it.
    nameForAssistiveTools();
    // The sink must exist before FormActivate dereferences it.
    sink_ = std::make_unique<MemoSink>(MText, ProgressBar);
}

// Screen readers and UI automation find each control by its name (the description) and read
// its caption (the accessible name).
void TLoaderDlg::nameForAssistiveTools() {
    const std::pair<QWidget*, QString> captions[] = {
        {this, windowTitle()},
        {LFilename, LFilename->text()},
        {MText, "Messages"},
        {ProgressBar, "Progress"},
        {OK, "OK"},
    };
    for (const auto& [widget, caption] : captions) {
        widget->setAccessibleName(caption);
        widget->setAccessibleDescription(widget->objectName());
    }
}

TLoaderDlg::~TLoaderDlg() {
    worker_.reset();  // waits for the sequence
}

void TLoaderDlg::setFileNameLabel(const QString& name) {
    LFilename->setText(name);
    LFilename->setAccessibleName(name);
    LFilename->setVisible(!name.isEmpty());
}

void TLoaderDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The worker_ check keeps a second show from starting another run.
    if (!worker_) FormActivate();
}

void TLoaderDlg::FormActivate() {
    // OK stays disabled until sequenceCompleted, and repaint shows that before the worker starts.
    OK->setEnabled(false);
    repaint();
    // The callback comes from the worker thread. The queued lambda checks self on the dialog's
    // thread, so a destroyed dialog is not touched.
    QPointer<TLoaderDlg> self(this);
    worker_ = std::make_unique<LoadThread>(job_, texts_, *sink_, openPort_, *sleeper_,
                                           [self](int result) {
                                               QMetaObject::invokeMethod(
                                                   self.data(),
                                                   [self, result] {
                                                       if (self) self->sequenceCompleted(result);
                                                   },
                                                   Qt::QueuedConnection);
                                           });
}

void TLoaderDlg::sequenceCompleted(int result) {
    // ended_ is what lets reject and closeEvent through.
    ended_ = true;
    result_ = result;
    OK->setEnabled(true);
}

void TLoaderDlg::OKClick() {
    // The worker is released before accept.
    worker_.reset();
    accept();
}

// The sequence cannot be cancelled: the dialog stays until it has ended, so the worker never
// outlives the memo it writes to.
void TLoaderDlg::reject() {
    if (ended_) QDialog::reject();
}

void TLoaderDlg::closeEvent(QCloseEvent* event) {
    // A dialog whose sequence never started, because it was never shown, may be closed.
    if (ended_ || !worker_)
        event->accept();
    else
        event->ignore();
}

}  // namespace cs::loader
