// The window entries with Qt. A caller without a Qt application (a plain program that loads
// the library) gets one for the duration of the call.
#include <QApplication>
#include <memory>

#include "loader/loader_ports.h"
#include "loader/ui/loader_dlg.h"
#include "loader/ui/main_form.h"
#include "loader/window_entry.h"

namespace cs::loader {

namespace {

class ApplicationScope {
  public:
    ApplicationScope() {
        if (QApplication::instance()) return;
        static int argc = 1;
        static char name[] = "romwriter";
        static char* argv[] = {name, nullptr};
        own_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationDisplayName("Dravik Dodazi ECU Loader");
    }

  private:
    std::unique_ptr<QApplication> own_;
};

}  // namespace

int runDealerTool(const std::string& imageFile, const std::string& portName,
                  const std::string& languageFile, const std::string& languageSection) {
    ApplicationScope app;
    LoaderTexts texts;
    texts.loadLanguage(languageFile, languageSection);
    TLoaderDlg dialog({imageFile, portName, kEcuAddressVkb}, texts, openLoaderPort);
    dialog.exec();
    return 0;
}

int runCalibrationTool() {
    ApplicationScope app;
    LoaderTexts texts;
    TMainForm form(mainSettingsPath(), texts);
    form.exec();
    return 0;
}

}  // namespace cs::loader
