/*
 * Takes one documentation screenshot set: the base folder and one subfolder per language are made,
 * the picture number is read from the main settings file, the target is switched through every
 * language and captured, and the number is raised and written back. Language names reach the file
 * system only through languageFolderName.
 */
#include "app/flow/screenshots.h"

#include <filesystem>

#include "common/ini_file.h"

namespace cs::app::flow {

namespace fs = std::filesystem;

std::string screenshotFolder(const std::string& homeDir) {
#ifdef _WIN32
    (void)homeDir;
    return "c:\\screenshots\\";
#else
    // An empty home falls back to the working directory, and the trailing slash makes the result
    // end in a separator like the Windows path.
    return (fs::path(homeDir.empty() ? "." : homeDir) / "screenshots").string() + "/";
#endif
}

std::string languageFolderName(const std::string& language) {
    std::string out = language;
    for (char& c : out)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    // Example: ".." becomes "_.." and "" becomes "_", so a name can map neither to the screenshot
    // folder itself nor to its parent.
    if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
    return out;
}

ScreenshotSetResult takeScreenshotSet(ScreenshotTarget& target,
                                      const std::vector<std::string>& languages, int storedLanguage,
                                      const std::string& folder, IniFile& mainIni,
                                      const std::string& mainIniPath) {
    ScreenshotSetResult result;
    std::error_code ec;
    // Errors land in ec and are not checked, so an existing folder or one that cannot be made does
    // not stop the set.
    fs::create_directory(folder, ec);
    for (const auto& language : languages)
        fs::create_directory(fs::path(folder) / languageFolderName(language), ec);
    result.number = mainIni.getInt(kScreenShotSection, kScreenShotCounterKey, 0);
    const int count = static_cast<int>(languages.size());
    // Example: with three languages, a storedLanguage of 5 or -1 counts as 0.
    const int stored = storedLanguage >= 0 && storedLanguage < count ? storedLanguage : 0;
    auto shoot = [&](int j) {
        target.applyLanguage(j);
        const auto path = fs::path(folder) / languageFolderName(languages[static_cast<size_t>(j)]) /
                          (std::to_string(result.number) + ".BMP");
        if (target.capture(path.string())) result.pictures.push_back(path.string());
    };
    // The stored language is skipped here and taken last, so the window ends in it; with three
    // languages and stored 1 the order is 0, 2, 1.
    for (int j = 0; j < count; ++j)
        if (j != stored) shoot(j);
    if (count > 0) shoot(stored);
    // The number is raised even when no picture was captured or the language list is empty.
    mainIni.setInt(kScreenShotSection, kScreenShotCounterKey, result.number + 1);
    (void)mainIni.save(mainIniPath);
    return result;
}

}  // namespace cs::app::flow
