// The datalog, analysis and static pages and the datalog viewer against the virtual ECU on a
// pseudo-terminal mapped as COM1, offscreen. Each page and the viewer are rendered to
// build/renders/ for a look by eye.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <set>

#include "app/flow/window_flow_host.h"
#include "app/main_form.h"
#include "app/pages/analysis_page.h"
#include "app/pages/datalog_page.h"
#include "app/pages/static_page.h"
#include "app/qt_ui_bridge.h"
#include "app/viewer/channel_trace.h"
#include "app/viewer/datalog_viewer.h"
#include "comm/static_mode.h"
#include "common/dialogs.h"
#include "common/ini_file.h"
#include "measurement/datalog_file.h"
#include "support/gui_fixture.h"
#include "widgets/dial_gauge.h"
#include "widgets/line_meter.h"
#include "widgets/needle_meter.h"

using namespace cs;
using testsupport::render;
using testsupport::SimProcess;
using testsupport::TempDir;

namespace {

// The program name handed to each test window.
constexpr const char* kProgram = "app_live_pages_tests";

// A demo installation whose COM1 is ecusim started with the given options.
struct Installation : testsupport::Installation {
    // Every installation uses the folder name calstation-pages; withEcu and the simulator options
    // are passed through unchanged.
    explicit Installation(std::vector<std::string> simArgs, bool withEcu = true)
        : testsupport::Installation({.folder = "calstation-pages",
                                     .withEcu = withEcu,
                                     .ecusimArgs = std::move(simArgs)}) {}
};

struct Window : testsupport::GuiWindow {
    explicit Window(const Installation& inst) : GuiWindow(kProgram, inst.dir.str()) {}
};

// "Datarecords recorded: 123" -> 123; -1 when panel 0 shows something else.
long recordCountShown(const std::string& panel0) {
    // "recorded:" is nine characters, and stol skips the space after it.
    const auto colon = panel0.find("recorded:");
    return colon == std::string::npos ? -1 : std::stol(panel0.substr(colon + 9));
}

// "Link: 48 exchanges/s, ..." -> 48; -1 while the line is still empty.
long exchangeRateShown(const std::string& line) {
    const std::string lead = "Link: ";
    // A line not starting with "Link: " yields -1; otherwise stol reads the leading number and
    // stops at the first non-digit.
    return line.rfind(lead, 0) == 0 ? std::stol(line.substr(lead.size())) : -1;
}

// A datalog of the transients scenario recorded once by the command-line program, as the
// demo script records it.
const std::string& demoDatalog() {
    // Both are function-local statics, so the datalog is recorded once per test process and shared
    // by every test that asks for it.
    static TempDir dir("calstation-demo-datalog");
    static const std::string path = [] {
        const std::string demo = dir.file("demo");
        // ecusim writes the demo installation, a simulator is started on it, and the command-line
        // program records eight seconds from that simulator into demo.dat.
        EXPECT_EQ(testsupport::runTool("ecusim", {"--write-demo", demo}).status, 0);
        SimProcess sim({"--program-dir", demo, "--virtual-time-ms", "20"});
        const std::string dat = dir.file("demo.dat");
        auto r = testsupport::runTool("calstation-cli", {"--program-dir", demo, "datalog", "--port",
                                                         sim.device(), "--seconds", "8", dat});
        // A failure here is reported in whichever test first asks for the datalog.
        EXPECT_EQ(r.status, 0) << r.err;
        return dat;
    }();
    return path;
}

}  // namespace

TEST(LivePages, TransientsMoveTheGaugesAndTheRecordCountRises) {
    Installation inst({"--scenario", "transients", "--virtual-time-ms", "10"});
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu()) << w.panel(0);
    w.showSheet("TSDatalog");
    w.form->flowHost().arrangePage(app::flow::Page::Datalog, false);
    auto* health = w.find<QWidget>("TSDatalog")->findChild<QLabel*>("LLinkHealth");
    ASSERT_NE(health, nullptr);
    // Taken before recording starts, as the baseline for the rate check below.
    const long rateBefore = exchangeRateShown(health->text().toStdString());
    auto* thread = w.form->comThread();
    thread->measurement.replace();
    thread->setDatalogMode(true);

    auto* map = w.find<widgets::DialGauge>("GMap");
    auto* rpm = w.find<widgets::DialGauge>("GRpm");
    std::set<double> mapsSeen, speedsSeen;
    long firstCount = -1;
    // Polls until both gauges have shown at least five different values and the record count has
    // risen above the first positive count seen.
    const bool moved = w.waitFor([&] {
        mapsSeen.insert(map->value());
        speedsSeen.insert(rpm->value());
        const long shown = recordCountShown(w.panel(0));
        if (firstCount < 0 && shown > 0) firstCount = shown;
        return mapsSeen.size() >= 5 && speedsSeen.size() >= 5 && firstCount > 0 &&
               recordCountShown(w.panel(0)) > firstCount;
    });
    ASSERT_TRUE(moved) << mapsSeen.size() << " MAP values, " << w.panel(0);
    // The petrol-time field has left its placeholder.
    EXPECT_NE(w.find<QLineEdit>("EditTPetrol2")->text(), "-.-- ms");

    // The link-health line counts the recording's polls: more than the keep-alives before.
    EXPECT_FALSE(health->accessibleDescription().isEmpty());
    // The rate must beat the baseline and also exceed 1.
    const bool counted = w.waitFor([&] {
        const long rate = exchangeRateShown(health->text().toStdString());
        return rate > rateBefore && rate > 1;
    });
    EXPECT_TRUE(counted) << "before " << rateBefore << ": " << health->text().toStdString();
    // The line also reports a round trip.
    EXPECT_NE(health->text().toStdString().find("round trip"), std::string::npos);
    render(*w.form, "live_datalog_transients.png");
    thread->setDatalogMode(false);

    // Leaving the page in strict mode: the measurement under the numbered name with the id.
    w.find<QLineEdit>("ECalibId")->setText("CAL7");
    auto& host = w.form->flowHost();
    const std::string saved = host.automaticDatalogName();
    host.saveAutomaticDatalog(saved);
    EXPECT_EQ(std::filesystem::path(saved).filename(), "D00_CAL7.dat");
    EXPECT_GT(std::filesystem::file_size(saved), 4u + 44u * 10u);
}

TEST(LivePages, TheFuelButtonPutsTheEcuOnGasAndSaysSo) {
    TempDir stateDir("calstation-state");
    const std::string state = stateDir.file("state.json");
    // The simulator writes its state, including the fuel, to the state file the test reads.
    Installation inst({"--scenario", "cruise", "--state-file", state});
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu()) << w.panel(0);
    w.showSheet("TSDatalog");
    w.form->comThread()->setDatalogMode(true);  // the live values are read while recording
    // The ECU starts on petrol.
    ASSERT_NE(testsupport::readText(state).find("\"fuel_state\": \"petrol\""), std::string::npos);
    w.find<QPushButton>("BBFuel")->click();
    // The state file is read right after the click with no wait, so the switch must reach the
    // simulator before the click returns.
    EXPECT_NE(testsupport::readText(state).find("\"fuel_state\": \"gas\""), std::string::npos)
        << testsupport::readText(state);
    ASSERT_TRUE(w.waitFor([&] { return w.panel(0) == "Switched to GAS mode"; }, 10)) << w.panel(0);
    // On gas the button reads LPG.
    EXPECT_EQ(w.find<QPushButton>("BBFuel")->text(), "LPG");
    render(*w.form, "live_datalog_on_gas.png");

    // The static page's button switches back.
    w.showSheet("TSStatical");
    // BBFuel2 is the static page's own fuel button.
    w.find<QPushButton>("BBFuel2")->click();
    EXPECT_NE(testsupport::readText(state).find("\"fuel_state\": \"petrol\""), std::string::npos);
    ASSERT_TRUE(w.waitFor([&] { return w.panel(0) == "Switched to petrol mode"; }, 10));
    EXPECT_EQ(w.find<QPushButton>("BBFuel2")->text(), "Petrol");
}

TEST(LivePages, WithoutASoftwareDescriptionTheFuelButtonDoesNothing) {
    Installation inst({}, false);
    Window w(inst);
    w.showSheet("TSDatalog");
    // With no ECU and a null description, the switch returns -1 at once, and the click leaves the
    // button at Petrol.
    EXPECT_EQ(app::switchToOtherFuel(w.form->comThread(), nullptr), -1);
    w.find<QPushButton>("BBFuel")->click();
    EXPECT_EQ(w.find<QPushButton>("BBFuel")->text(), "Petrol");
}

TEST(LivePages, StaticStagesZeroAndOneConvergeAndSayReady) {
    Installation inst({"--scenario", "static", "--virtual-time-ms", "20"});
    Window w(inst);
    ASSERT_TRUE(w.waitForEcu()) << w.panel(0);
    w.showSheet("TSStatical");
    auto& page = w.form->staticPage();
    w.form->flowHost().arrangePage(app::flow::Page::Static, false);
    page.enter(true);
    auto& controller = page.mode()->controller();
    // Once the mode is entered, the page waits for the first press.
    ASSERT_TRUE(w.waitFor([&] { return controller.status().waiting; }, 10));
    EXPECT_EQ(w.find<QPushButton>("BValStat")->text(), "Start (F2)");
    EXPECT_EQ(w.find<widgets::NeedleMeter>("VrMeterCorrection")->caption(), "LPG Gain [%]");

    // Counts the info boxes shown so far; each "Ready! " adds one.
    auto readyBoxes = [&] { return w.dialogs.texts(ScriptedDialogs::Kind::Info).size(); };
    bool renderedOnGas = false;
    for (int stage = 0; stage <= 1; ++stage) {
        w.find<QPushButton>("BValStat")->click();
        // Right after the press, the stage either runs or still reports this stage number.
        EXPECT_TRUE(controller.status().running || controller.status().stage == stage);
        const size_t before = readyBoxes();
        ASSERT_TRUE(w.waitFor(
            [&] {
                // The first time the petrol injection time is shown during a stage, the page is
                // rendered once, and its target MAP must be filled.
                if (!renderedOnGas && !w.find<QLineEdit>("EditTibOnPetrol")->text().isEmpty()) {
                    EXPECT_FALSE(w.find<QLineEdit>("EditTargetMap")->text().isEmpty());
                    render(*w.form, "live_static_gas_phase.png");
                    renderedOnGas = true;
                }
                return readyBoxes() > before;
            },
            180))
            << "stage " << stage << " stage now " << controller.status().stage;
        // The box text ends in a space.
        EXPECT_EQ(w.dialogs.texts(ScriptedDialogs::Kind::Info).back(), "Ready! ");
        EXPECT_TRUE(controller.status().waiting);
    }
    EXPECT_TRUE(renderedOnGas);
    // The finished stage keeps its number until the next press starts stage 2.
    EXPECT_EQ(controller.status().stage, 1);
    // The target MAP field is empty again once the stage is done.
    EXPECT_EQ(w.find<QLineEdit>("EditTargetMap")->text(), "");
    auto* meter = w.find<widgets::LineMeter>("vrLineMeterMap");
    EXPECT_EQ(meter->bands().size(), 3u);
    render(*w.form, "live_static_after_stage1.png");
    page.leave(false);
}

TEST(LivePages, TheAnalysisPageFillsFromARecordedDatalog) {
    Installation inst({}, false);
    Window w(inst);
    w.showSheet("TSDatalog");
    // Queued as the answer to the file dialog the load button opens.
    w.dialogs.fileAnswers.push_back(demoDatalog());
    w.find<QPushButton>("BLoadData")->click();
    // The demo datalog holds more than a thousand records.
    ASSERT_GT(w.form->comThread()->measurement.count(), 1000u);

    w.showSheet("TSAnalize");
    auto& page = w.form->analysisPage();
    // The click returns while the analysis works; the window's timers go on meanwhile.
    int ticks = 0;
    // A 5 ms timer counts ticks, which only arrive if the event loop keeps running while the
    // analysis works.
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(5);
    w.find<QPushButton>("BAnalize")->click();
    EXPECT_TRUE(page.running());
    // The button stays disabled while the analysis runs and is enabled again at the end.
    EXPECT_FALSE(w.find<QPushButton>("BAnalize")->isEnabled());
    ASSERT_TRUE(w.waitFor([&] { return !page.running(); }, 120));
    EXPECT_GT(ticks, 0);
    ASSERT_TRUE(page.lastResult());
    const auto& r = *page.lastResult();
    EXPECT_EQ(r.result, analysis::kAnalysisOk);
    EXPECT_GT(r.fitted, 0);
    // The second progress bar gets up to five more seconds to reach 100.
    ASSERT_TRUE(w.waitFor([&] { return w.find<QProgressBar>("PBAnalysis2")->value() == 100; }, 5));
    EXPECT_EQ(w.find<QProgressBar>("PBAnalysis1")->value(), 100);
    auto* plot = w.find<QCustomPlot>("PlotXTau");
    // Graph 0 holds one point per fitted transient; graphs 2 and 5 hold one per map point.
    EXPECT_EQ(plot->graph(0)->dataCount(), r.fitted);
    EXPECT_EQ(plot->graph(2)->dataCount(), analysis::kMapPoints);
    EXPECT_EQ(plot->graph(5)->dataCount(), analysis::kMapPoints);
    EXPECT_TRUE(w.find<QPushButton>("BAnalize")->isEnabled());
    // The results file is written and contains the x map line.
    EXPECT_NE(testsupport::readText(inst.dir.file("data/result.txt")).find("Ww_x_map"),
              std::string::npos);
    render(*w.form, "live_analysis.png");

    // The strict entry waits for the end of the run and reports it.
    EXPECT_TRUE(page.runAndWait());
}

TEST(LivePages, ClosingTheWindowDuringAnAnalysisWaitsForItsEnd) {
    Installation inst({}, false);
    Window w(inst);
    // load returns 0 on success.
    ASSERT_EQ(w.form->comThread()->measurement.load(demoDatalog()), 0);
    // The results file cannot be made: the run ends with an error box on the way out.
    std::filesystem::remove_all(inst.dir.path / "data");
    // A plain file named data takes the place of the results folder.
    inst.dir.write("data", "a file where the folder was");
    w.showSheet("TSAnalize");
    w.find<QPushButton>("BAnalize")->click();
    ASSERT_TRUE(w.form->analysisPage().running());
    w.form->close();
    // Destroying the form while the run goes on waits for the run to end, so exactly one error box
    // is counted afterwards.
    w.form.reset();
    EXPECT_EQ(w.dialogs.texts(ScriptedDialogs::Kind::Error).size(), 1u);
}

TEST(LivePages, TheViewerShowsTheDatalogAndExportsWhatTheCommandLineExports) {
    Installation inst({}, false);
    Window w(inst);
    const std::string dat = demoDatalog();
    app::DatalogViewer* viewer = w.form->openDatalogViewer(dat);
    ASSERT_NE(viewer, nullptr);
    const auto& columns = viewer->columns();
    ASSERT_GT(columns.size(), 1000u);
    EXPECT_EQ(viewer->plot()->plottableCount(), 10);
    // Zoomed out, each plot gets two points per pixel column, and still every peak.
    const auto* mapTrace = viewer->trace(3);
    EXPECT_TRUE(mapTrace->series().thinned);
    // At most two points per pixel column of the plot's axis rect, plus four.
    EXPECT_LE(mapTrace->size(), 2 * std::size_t(viewer->plot()->axisRect()->width()) + 4);
    float mapLow = 1e9f, mapHigh = -1e9f;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        mapLow = std::min(mapLow, columns.sample(i).map);
        mapHigh = std::max(mapHigh, columns.sample(i).map);
    }
    bool found = false;
    const QCPRange drawn = mapTrace->getValueRange(found);
    ASSERT_TRUE(found);
    // The drawn value range matches the exact minimum and maximum over all samples, so thinning
    // drops no peak.
    EXPECT_EQ(drawn.lower, mapLow);
    EXPECT_EQ(drawn.upper, mapHigh);
    viewer->plot()->replot();
    render(*viewer, "datalog_viewer_whole.png");

    const std::string cliCsv = inst.dir.file("cli.csv"), shownCsv = inst.dir.file("shown.csv");
    auto r = testsupport::runTool("calstation-cli", {"dat", "export", dat, cliCsv});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(viewer->exportShownRange(shownCsv));
    // The viewer's export of the whole shown range is byte for byte the command line's export.
    EXPECT_EQ(testsupport::readText(shownCsv), testsupport::readText(cliCsv));

    // Zoomed in: only the shown seconds, every plot on the same time axis.
    viewer->showRange(2.0, 3.0);
    // After showRange(2, 3), every trace's time axis starts at 2 s.
    for (std::size_t k = 0; k < app::viewer::kChannels; ++k)
        EXPECT_EQ(viewer->trace(k)->keyAxis()->range().lower, 2.0);
    // Zoomed in far enough, the samples themselves.
    const float origin = columns.sample(0).time;
    long inView = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Seconds since the first sample, the same time axis the viewer's range uses.
        const double t = (columns.sample(i).time - origin) / 1000.0;
        inView += t >= 2.0 && t <= 3.0;
    }
    EXPECT_FALSE(mapTrace->series().thinned);
    EXPECT_EQ(static_cast<long>(mapTrace->size()), inView + 2);  // and one beyond each edge
    ASSERT_TRUE(viewer->exportShownRange(shownCsv));
    const std::string part = testsupport::readText(shownCsv);
    // The zoomed export holds more than ten lines but fewer than a third of all samples.
    const auto lines = std::count(part.begin(), part.end(), '\n');
    EXPECT_GT(lines, 10);
    EXPECT_LT(lines, static_cast<long>(columns.size()) / 3);

    viewer->setCursorAt(2.5);
    const QString readout = viewer->cursorReadout();
    EXPECT_TRUE(readout.contains("MAP")) << readout.toStdString();
    EXPECT_TRUE(readout.contains("engine speed")) << readout.toStdString();
    // The demo datalog has at least one accepted transient to mark.
    viewer->markAcceptedTransients();
    EXPECT_GT(viewer->markCount(), 0u);
    // Back to the whole eight seconds, with the cursor in the middle for the render.
    viewer->showRange(0, 8);
    viewer->setCursorAt(4.0);
    viewer->plot()->replot();
    render(*viewer, "datalog_viewer.png");
}

// A damaged datalog is shown as far as it reads, as the datalog load keeps it, and the viewer
// says what is wrong; a file that is no datalog leaves the plots empty and says so too.
TEST(LivePages, TheViewerSaysWhatIsWrongWithAFile) {
    // Only the application object is needed; this test builds its own viewer without a main
    // window.
    testsupport::qtApp(kProgram);
    TempDir dir("calstation-viewer-damaged");
    measurement::t_meetdata three;
    for (int i = 0; i < 3; ++i) {
        measurement::t_sample s;
        // Three samples 20 ms apart, at 800, 801 and 802 1/min.
        s.time = 20.0f * i;
        s.engineSpeed = 800.0f + i;
        three.appendPlain(s);
    }
    const auto bytes = measurement::encodeDatalog(three);
    // Cutting seven bytes from the end damages the last record, and the viewer keeps the two
    // before it.
    const std::string cut = dir.write("cut.dat", std::string(bytes.begin(), bytes.end() - 7));
    app::DatalogViewer viewer;
    EXPECT_EQ(viewer.open(cut), measurement::kDatalogBadRecord);
    EXPECT_EQ(viewer.columns().size(), 2u);
    EXPECT_TRUE(viewer.cursorReadout().contains("damaged")) << viewer.cursorReadout().toStdString();

    // Two bytes are too few to hold a count.
    EXPECT_EQ(viewer.open(dir.write("short.dat", "ab")), measurement::kDatalogBadCount);
    EXPECT_TRUE(viewer.columns().empty());
    EXPECT_TRUE(viewer.cursorReadout().contains("not a datalog"));
    // A missing file cannot be opened.
    EXPECT_EQ(viewer.open(dir.file("missing.dat")), measurement::kDatalogCannotOpen);
    EXPECT_TRUE(viewer.cursorReadout().contains("cannot be opened"));

    // A failed open does not stop the viewer from reading the cut file again.
    EXPECT_EQ(viewer.open(cut), measurement::kDatalogBadRecord);  // and after a failure
    viewer.setCursorAt(0.02);
    // The cursor at 0.02 s is 20 ms in, on the second sample.
    EXPECT_TRUE(viewer.cursorReadout().contains("engine speed 801"));
}
