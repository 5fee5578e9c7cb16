// Program start to the first "Searching on" in the status bar, against the start of an empty
// Qt main window of the same size shown and painted once. Each start is a process of its own
// (this program run again in a child mode that ends at its mark), so both carry the loading of
// Qt, the platform plugin and the fonts; the two are alternated so the machine's load weighs on
// both alike. Each start ends at its mark, without Qt's teardown. Run it on a display (or under
// xvfb-run); needs ecusim beside it (CALSTATION_BIN or the working folder). Prints JSON;
// STARTUP_DETAIL=1 shows where the program's start goes.
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "app/qt_ui_bridge.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"

extern char** environ;

using Clock = std::chrono::steady_clock;
using namespace cs;

namespace {

constexpr int kRuns = 7;
constexpr QSize kWindowSize{980, 700};  // the main window's own size

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int emptyWindowChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(kWindowSize);
    w.show();
    w.grab();  // one full paint
    QApplication::processEvents();
    // Ended here as the program's start is ended at its mark: Qt's teardown (which loads the
    // font configuration only to release it) is no part of either start.
    std::fflush(nullptr);
    std::_Exit(0);
}

int programChild(int argc, char** argv, const std::string& programDir) {
    QApplication app(argc, argv);
    const auto start = Clock::now();
    app::QtUiBridge bridge;
    ScriptedDialogs dialogs;
    app::MainFormSetup setup;
    setup.programDir = programDir;
    setup.dialogs = &dialogs;
    setup.bridge = &bridge;
    app::TMainForm form(setup);
    const auto built = Clock::now();
    form.show();
    form.formCreate();
    const auto created = Clock::now();
    const std::string searching = form.language().message(Msg::SearchingOn);
    const bool seen =
        bridge.waitUntil([&] { return form.statusModel().panel(0).rfind(searching, 0) == 0; },
                         std::chrono::seconds(10));
    if (std::getenv("STARTUP_DETAIL"))
        std::fprintf(stderr, "window built %.1f ms, created %.1f ms, searching %.1f ms\n",
                     ms(built - start), ms(created - start), ms(Clock::now() - start));
    std::fflush(nullptr);
    std::_Exit(seen ? 0 : 1);  // the mark is reached: the program's end is not measured
}

// Runs this program in a child mode; milliseconds from the spawn to its end, -1 on failure.
double timedChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double took = ms(Clock::now() - start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--empty-window") == 0)
        return emptyWindowChild(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--program") == 0)
        return programChild(argc, argv, argv[2]);

    testsupport::TempDir dir("calstation-startup");
    if (testsupport::runTool("ecusim", {"--write-demo", dir.str()}).status != 0) {
        std::fprintf(stderr, "ecusim --write-demo failed\n");
        return 1;
    }
    testsupport::SimProcess sim({"--pty", "--program-dir", dir.str()});
    IniFile ini;
    ini.load(dir.file("calstation.ini"));
    ini.setString("Ports", "COM1", sim.device());
    if (!ini.save(dir.file("calstation.ini"))) return 1;

    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    if (n <= 0) return 1;
    std::vector<double> empty, program;
    timedChild({path, "--empty-window"});  // the first start fills the file caches
    for (int i = 0; i < kRuns; ++i) {
        empty.push_back(timedChild({path, "--empty-window"}));
        program.push_back(timedChild({path, "--program", dir.str()}));
    }
    // A start that failed is counted and left out of the medians; any failure fails the run.
    const auto failed =
        std::count(empty.begin(), empty.end(), -1) + std::count(program.begin(), program.end(), -1);
    std::erase(empty, -1);
    std::erase(program, -1);
    if (empty.empty() || program.empty()) {
        std::fprintf(stderr, "no start succeeded\n");
        return 1;
    }
    const double ratio = median(program) / median(empty);
    // The offscreen platform has no display to connect to, so its empty window starts in a
    // fraction of a real one's time; the figure means what a fitter sees only on a display.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    nlohmann::json out{{"platform", platform ? platform : display ? "xcb" : "default"},
                       {"empty_window_ms", median(empty)},
                       {"program_to_searching_ms", median(program)},
                       {"ratio", ratio},
                       {"limit", 2.0},
                       {"runs", kRuns},
                       {"failed_starts", failed}};
    std::printf("%s\n", out.dump().c_str());
    return ratio <= 2.0 && failed == 0 ? 0 : 1;
}
