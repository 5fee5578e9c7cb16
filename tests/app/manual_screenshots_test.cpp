// The manual's viewer and page, and the screenshot sets with their counter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/flow/manual.h"
#include "app/flow/screenshots.h"
#include "common/ini_file.h"
#include "lang/language.h"
#include "support/temp_dir.h"

using namespace cs;
using namespace cs::app::flow;
using testsupport::TempDir;

namespace {

// Writes a shell stub and marks it 0755, so the viewer search counts it as executable. Returns its
// path.
std::string executable(const TempDir& dir, const std::string& name) {
    const auto p = dir.write(name, "#!/bin/sh\n");
    ::chmod(p.c_str(), 0755);
    return p;
}

// With no viewer anywhere the result has an empty path. A non-executable file is skipped, and an
// empty entry in the search string ("::") is tolerated.
TEST(PdfViewer, TheFirstKnownViewerOnThePathIsTaken) {
    TempDir a("viewer-a"), b("viewer-b");
    EXPECT_TRUE(findPdfViewer(a.str() + ":" + b.str()).path.empty());
    a.write("evince", "not executable");
    executable(b, "okular");
    EXPECT_EQ(findPdfViewer(a.str() + "::" + b.str()).name, "okular");
    executable(b, "evince");
    const auto v = findPdfViewer(a.str() + ":" + b.str());
    EXPECT_EQ(v.name, "evince") << "the order of the list wins over the order of the path";
    EXPECT_EQ(v.path, b.file("evince"));
}

// One manual request and its expected outcome. box is the expected start of the message, with
// empty meaning no message at all.
struct ManualCase {
    const char* what;
    const char* languageFile;
    Page page;
    bool manualPresent;
    bool viewer;
    std::vector<std::string> arguments;  // empty: no launch
    std::string box;
};

TEST(Manual, OpensAtThePageOfTheStepOrSaysWhatIsMissing) {
    const char* withKeys =
        "[Languages]\nEnglish=1\n[English]\nManualName=guide.pdf\nDynamicPage=3\nStaticPage=5\n";
    const char* withoutPages = "[Languages]\nEnglish=1\n[English]\nManualName=guide.pdf\n";
    // Without a StaticPage key the static step opens at page 17. A page with no key of its own,
    // such as Analysis, gives no launch and no message.
    const ManualCase cases[] = {
        {"datalog page", withKeys, Page::Datalog, true, true, {"--page-index=3", "M"}, ""},
        {"static page", withKeys, Page::Static, true, true, {"--page-index=5", "M"}, ""},
        {"static page without key",
         withoutPages,
         Page::Static,
         true,
         true,
         {"--page-index=17", "M"},
         ""},
        {"another page", withKeys, Page::Analysis, true, true, {}, ""},
        {"manual missing", withKeys, Page::Static, false, true, {}, "Manual not found"},
        {"no viewer", withKeys, Page::Static, true, false, {}, "PDF viewer not found ("},
    };
    for (const auto& c : cases) {
        TempDir dir("manual");
        const std::string manual =
            c.manualPresent ? dir.write("manuals/guide.pdf", "%PDF-1.4\n") : dir.file("x");
        Language lang;
        lang.loadFromString(c.languageFile, 0);
        ManualRequest r{dir.str(), readManualSettings(lang), c.page, {}};
        if (c.viewer) r.viewer = {"evince", "/usr/bin/evince"};
        std::string box;
        const auto launch = manualLaunch(r, lang, [&](const std::string& t) { box = t; });
        // Only a prefix is compared, because the no-viewer message goes on after "(".
        EXPECT_EQ(box.substr(0, c.box.size()), c.box) << c.what;
        if (c.box.empty()) {
            EXPECT_TRUE(box.empty()) << c.what << ": " << box;
        }
        if (c.arguments.empty()) {
            EXPECT_FALSE(launch) << c.what;
            continue;
        }
        ASSERT_TRUE(launch) << c.what;
        EXPECT_EQ(launch->program, "/usr/bin/evince");
        auto expected = c.arguments;
        expected.back() = manual;  // the folder "Manuals" found whatever its letter case
        EXPECT_EQ(launch->arguments, expected) << c.what;
    }
}

// Each known viewer has its own page syntax. qpdfview appends #page to the file name, and mupdf
// takes the page after the file.
TEST(Manual, EachViewerGetsThePageItsOwnWay) {
    EXPECT_EQ(viewerArguments("okular", 7, "m.pdf"),
              (std::vector<std::string>{"--page", "7", "m.pdf"}));
    EXPECT_EQ(viewerArguments("zathura", 7, "m.pdf"),
              (std::vector<std::string>{"--page=7", "m.pdf"}));
    EXPECT_EQ(viewerArguments("qpdfview", 7, "a b.pdf"), (std::vector<std::string>{"a b.pdf#7"}));
    EXPECT_EQ(viewerArguments("mupdf", 7, "m.pdf"), (std::vector<std::string>{"m.pdf", "7"}));
    // A file name with quotes and blanks stays one argument: nothing passes through a shell.
    EXPECT_EQ(viewerArguments("evince", 1, "a \"b\" $(c).pdf").back(), "a \"b\" $(c).pdf");
}

// Records each applied language. capture writes "BM" followed by the current index, so a file
// shows which language was active when it was taken.
struct FakeWindow : ScreenshotTarget {
    int language = -1;
    std::vector<int> applied;
    void applyLanguage(int i) override {
        language = i;
        applied.push_back(i);
    }
    bool capture(const std::string& path) override {
        return static_cast<bool>(std::ofstream(path) << "BM" << language);
    }
};

// The stored counter 7 names this set. The other languages are applied in list order and the
// stored one (1) last, so the window ends in it. The counter saved afterwards is 8.
TEST(Screenshots, OnePicturePerLanguageAndTheCounterRaised) {
    TempDir dir("shots");
    const std::string iniPath = dir.write("calstation.ini", "[ScreenShot]\nnumber=7\n");
    IniFile ini;
    ini.load(iniPath);
    FakeWindow window;
    const std::vector<std::string> languages{"English", "Nederlands", "Deutsch"};
    const std::string folder = dir.file("screenshots");
    const auto set = takeScreenshotSet(window, languages, 1, folder, ini, iniPath);
    EXPECT_EQ(set.number, 7);
    EXPECT_EQ(window.applied, (std::vector<int>{0, 2, 1})) << "the stored language last";
    for (const auto& l : languages)
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + l + "/7.BMP")) << l;
    EXPECT_EQ(testsupport::readText(folder + "/Nederlands/7.BMP"), "BM1");
    IniFile again;
    again.load(iniPath);
    EXPECT_EQ(again.getInt(kScreenShotSection, kScreenShotCounterKey, 0), 8);
    // A second set (the adjustment dialog) takes the next number.
    EXPECT_EQ(takeScreenshotSet(window, languages, 1, folder, ini, iniPath).number, 8);
}

// Stored language 9 lies past a two-item list, so index 0 is applied last. The slashes of
// "../evil" become underscores, keeping the folder inside s. With no stored counter the pictures
// are numbered 0.
TEST(Screenshots, AStoredLanguagePastTheListAndUnsafeNamesStayInTheFolder) {
    TempDir dir("shots");
    const std::string iniPath = dir.file("calstation.ini");
    IniFile ini;
    FakeWindow window;
    const std::vector<std::string> languages{"English", "../evil"};
    const auto set = takeScreenshotSet(window, languages, 9, dir.file("s"), ini, iniPath);
    EXPECT_EQ(window.applied, (std::vector<int>{1, 0}));
    EXPECT_EQ(window.language, 0);
    ASSERT_EQ(set.pictures.size(), 2u);
    EXPECT_EQ(set.pictures[0], dir.file("s") + "/_.._evil/0.BMP");
    EXPECT_FALSE(std::filesystem::exists(dir.file("evil")));
    EXPECT_EQ(screenshotFolder("/home/fitter"), "/home/fitter/screenshots/");
}

}  // namespace
