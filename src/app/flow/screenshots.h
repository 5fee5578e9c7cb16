#pragma once
// Screenshot sets for the documentation: the window in every language of the language file,
// one BMP per language as <folder>/<language>/<n>.BMP, n counted in the main settings file.
#include <string>
#include <vector>

namespace cs {
class IniFile;
}

namespace cs::app::flow {

// Section and key of the counter in the main settings file.
constexpr const char* kScreenShotSection = "ScreenShot";
constexpr const char* kScreenShotCounterKey = "number";

// The window photographed: it switches its language and saves its picture.
class ScreenshotTarget {
  public:
    virtual ~ScreenshotTarget() = default;
    virtual void applyLanguage(int index) = 0;
    virtual bool capture(const std::string& bmpPath) = 0;
};

// Where the sets go: the home folder's "screenshots" here ("c:\screenshots\" on Windows).
std::string screenshotFolder(const std::string& homeDir);

// A language name as a folder name: path separators and a leading dot replaced, so a name in
// the language file cannot point outside the screenshot folder.
std::string languageFolderName(const std::string& language);

struct ScreenshotSetResult {
    long number = 0;                    // the n of the pictures
    std::vector<std::string> pictures;  // in the order taken; the stored language last
};

// One set: every language but the stored one, then the stored one again (so the window ends in
// it), the counter raised and the settings file written. storedLanguage past the list counts as
// the first language. Folders that cannot be made and pictures that cannot be written are
// skipped silently: the set is a convenience for the documentation.
ScreenshotSetResult takeScreenshotSet(ScreenshotTarget& target,
                                      const std::vector<std::string>& languages, int storedLanguage,
                                      const std::string& folder, IniFile& mainIni,
                                      const std::string& mainIniPath);

}  // namespace cs::app::flow
