// The shared library as the main program and the CLI see it: loaded by path from the program
// folder through the same class they use, entries by name. Runs on Linux and, under Wine, on
// Windows (romwriter.dll).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/loader_library.h"
#include "loader/loader_test_support.h"
#include "loader/romwriter.h"

namespace {

// Each test fails already in SetUp when CALSTATION_BIN is unset or the library at that path does
// not load, and the library's own error text is attached to the failure message.
class RomwriterLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* bin = std::getenv("CALSTATION_BIN");
        ASSERT_NE(bin, nullptr);
        library = std::make_unique<cs::LoaderLibrary>(bin);
        ASSERT_TRUE(library->loaded()) << library->error();
    }
    // Looks a symbol up by name and casts it to T; the tests treat a null result as "not
    // exported".
    template <typename T>
    T entry(const char* name) {
        return library->entry<T>(name);
    }
    std::unique_ptr<cs::LoaderLibrary> library;
};

// Gathers whatever the C callbacks report, reached through the user pointer passed to the library.
struct Captured {
    std::vector<std::string> memo;
    std::vector<std::pair<int, int>> progress;
};

// A line flagged replacesLast drops the previous line first; with nothing recorded yet, it is
// simply appended.
void onMemo(void* user, const char* line, int replacesLast) {
    auto* c = static_cast<Captured*>(user);
    if (replacesLast && !c->memo.empty()) c->memo.pop_back();
    c->memo.push_back(line);
}

void onProgress(void* user, int position, int maximum) {
    static_cast<Captured*>(user)->progress.push_back({position, maximum});
}

// _LoaderDlg is a pointer-valued export whose value must still be null after loading, and
// romwriter_version must match the build's CALSTATION_VERSION.
TEST_F(RomwriterLibrary, ExportsTheEntriesByTheirNames) {
    EXPECT_NE(entry<void*>("_DealerTool"), nullptr);
    EXPECT_NE(entry<void*>("_CalibrationTool"), nullptr);
    auto** dialog = entry<void**>("_LoaderDlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(*dialog, nullptr);
    auto version = entry<const char* (*)()>("romwriter_version");
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), CALSTATION_VERSION);
    // The static libraries inside stay private.
    EXPECT_EQ(entry<void*>("_ZN2cs6loader9parseLineESt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
}

// A file that cannot be opened gives result 1 and exactly one memo line; an image refused by its
// line check gives 9, with the language file's checksum message followed by the line number.
TEST_F(RomwriterLibrary, HeadlessRunRefusesDamagedImagesBeforeTheEcu) {
    auto flash = entry<decltype(&romwriter_flash_headless)>("romwriter_flash_headless");
    ASSERT_NE(flash, nullptr);
    Captured captured;
    EXPECT_EQ(flash("/nonexistent/x.ULP", "/dev/null-port", 0x79, nullptr, nullptr, onMemo,
                    onProgress, &captured),
              1);
    EXPECT_EQ(captured.memo, std::vector<std::string>{"Could not open /nonexistent/x.ULP"});

    const auto path = cs::loader::test::writeTempFile("bad.ULP", "S1051000AABBFF\n");
    const auto language = cs::loader::test::writeTempFile(
        "language.ini", "[Languages]\nX=\n[X]\nFlashMsgChecksumError=\"Fehler in Zeile \"\n");
    captured = {};
    // The progress callback is null here, so the library must run without one.
    EXPECT_EQ(flash(path.c_str(), "/nonexistent/port", 0x79, language.c_str(), "X", onMemo, nullptr,
                    &captured),
              9);
    ASSERT_GE(captured.memo.size(), 2u);
    EXPECT_EQ(captured.memo[1], "Fehler in Zeile 1");
}

// The image itself is valid, so the run reaches the port; a port path that cannot be opened gives
// result 2 and ends the memo with that message.
TEST_F(RomwriterLibrary, HeadlessRunReportsAPortThatDoesNotOpen) {
    auto flash = entry<decltype(&romwriter_flash_headless)>("romwriter_flash_headless");
    const auto path =
        cs::loader::test::writeTempFile("ok.ULP", cs::loader::test::srecImage(0x1000, {1, 2}));
    Captured captured;
    EXPECT_EQ(flash(path.c_str(), "/nonexistent/port", 0x79, nullptr, nullptr, onMemo, onProgress,
                    &captured),
              2);
    EXPECT_EQ(captured.memo.back(), "/nonexistent/port could not be opened for communication");
}

}  // namespace
