// The synchronised call of the program against a waiting user-interface thread, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/qt_dialogs.h"
#include "app/qt_ui_bridge.h"

using cs::app::QtUiBridge;

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "app_bridge_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit and the application must not outlive
    // them.
    static auto* a = new QApplication(argc, argv);
    return *a;
}

// A shown window with a button that counts its clicks.
struct ClickWindow {
    QWidget window;
    QPushButton* button = new QPushButton("Press", &window);
    int clicks = 0;
    ClickWindow() {
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window.show();
    }
    // What a user's click delivers to the button.
    void click() {
        const QPoint at = button->rect().center();
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
    }
};

}  // namespace

TEST(QtUiBridge, SynchronisedCallsRunOnTheWaitingUiThreadWithoutDeadlock) {
    app();
    QtUiBridge bridge;
    const auto uiThread = std::this_thread::get_id();
    std::atomic<int> ranOnUi{0};
    std::atomic<bool> workerDone{false};
    bool sawWaitInProgress = true;
    std::thread worker([&] {
        // Many calls in a row, as the thread's status messages arrive during a claim.
        for (int i = 0; i < 200; ++i)
            bridge.runOnUi([&] {
                if (std::this_thread::get_id() == uiThread) ++ranOnUi;
                sawWaitInProgress = sawWaitInProgress && bridge.waitDepth() == 1;
            });
        workerDone = true;
    });
    const bool finished =
        bridge.waitUntil([&] { return workerDone.load(); }, std::chrono::seconds(20));
    worker.join();
    EXPECT_TRUE(finished);
    EXPECT_EQ(ranOnUi.load(), 200);
    EXPECT_TRUE(sawWaitInProgress);
}

TEST(QtUiBridge, CallsFromTheUiThreadRunAtOnceAndAWaitEndsAtItsLimit) {
    app();
    QtUiBridge bridge;
    int ran = 0;
    bridge.runOnUi([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(bridge.waitUntil([] { return false; }, std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(QtUiBridge, OpenWindowsTakeNoInputWhileTheUiThreadWaits) {
    app();
    QtUiBridge bridge;
    ClickWindow open;
    std::atomic<bool> workerDone{false};
    int clicksDuringWait = -1;
    int newWindowClicks = 0;
    std::thread worker([&] {
        bridge.runOnUi([&] {
            // A click on the window that was open when the wait began is swallowed ...
            open.click();
            clicksDuringWait = open.clicks;
            // ... while a window shown by the synchronised call itself is operated as usual.
            ClickWindow shownByCall;
            shownByCall.click();
            newWindowClicks = shownByCall.clicks;
        });
        workerDone = true;
    });
    EXPECT_TRUE(bridge.waitUntil([&] { return workerDone.load(); }, std::chrono::seconds(20)));
    worker.join();
    EXPECT_EQ(clicksDuringWait, 0);
    EXPECT_EQ(newWindowClicks, 1);
    open.click();  // after the wait the window takes input again
    EXPECT_EQ(open.clicks, 1);
}

TEST(QtUiBridge, AnExceptionOfTheCallReachesTheCallingThread) {
    app();
    QtUiBridge bridge;
    std::atomic<bool> workerDone{false};
    std::string caught;
    std::thread worker([&] {
        try {
            bridge.runOnUi([] { throw std::runtime_error("broken handler"); });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        workerDone = true;
    });
    EXPECT_TRUE(bridge.waitUntil([&] { return workerDone.load(); }, std::chrono::seconds(20)));
    worker.join();
    EXPECT_EQ(caught, "broken handler");
}

TEST(QtDialogs, ConfirmationAnswersYesOrNoFromTheBoxButtons) {
    app();
    cs::app::QtDialogs dialogs;
    for (auto [button, expected] : {std::pair{QMessageBox::Yes, true}, {QMessageBox::No, false}}) {
        QTimer::singleShot(0, [button = button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->objectName(), "ConfirmBox");
            box->button(button)->click();
        });
        EXPECT_EQ(dialogs.confirm("Reflash ECU?"), expected);
    }
}
