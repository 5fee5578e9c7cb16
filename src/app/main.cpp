// calstation: the workshop tool's main program.
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/calstation_application.h"
#include "app/command_line.h"
#include "app/main_form.h"
#include "app/qt_dialogs.h"
#include "app/qt_ui_bridge.h"
#include "common/paths.h"

// Returns 0 after help, 2 after a command-line error with the usage text on standard error, 1 when
// building the window throws, and otherwise the event loop's result.
int main(int argc, char** argv) {
    // Help needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::cout << cs::app::usageText();
            return 0;
        }
    cs::app::CalstationApplication app(argc, argv);
    std::vector<std::string> args;
    // The first argument, the program's own path, is dropped before parsing.
    for (const QString& a : app.arguments().mid(1)) args.push_back(a.toStdString());
    cs::app::CommandLine cl = cs::app::parseCommandLine(args);
    if (cl.help) {
        std::cout << cs::app::usageText();
        return 0;
    }
    if (!cl.error.empty()) {
        std::cerr << "calstation: " << cl.error << "\n" << cs::app::usageText();
        return 2;
    }
    cs::app::QtUiBridge bridge;
    cs::app::QtDialogs dialogs;
    cs::app::MainFormSetup setup;
    // Without a program directory on the command line, the executable's folder is used.
    setup.programDir = cl.programDir.empty() ? cs::executableDir() : cl.programDir;
    setup.portMap = cl.portMap;
    setup.dialogs = &dialogs;
    setup.bridge = &bridge;
    std::unique_ptr<cs::app::TMainForm> form;
    // formCreate runs after show. Any std::exception thrown while building or starting the window
    // is shown to the user and ends the program with 1.
    try {
        form = std::make_unique<cs::app::TMainForm>(setup);
        dialogs.setParent(form.get());
        form->show();
        form->formCreate();
    } catch (const std::exception& e) {
        cs::app::CalstationApplication::showException(QString::fromUtf8(e.what()));
        return 1;
    }
    const int result = app.exec();
    // The window, whose destructor stops the communication thread, is destroyed while the
    // application object still exists.
    form.reset();
    return result;
}
