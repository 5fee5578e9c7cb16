// calstation-cli says why a port does not open, and --trace logs the frames of a session.
#include <gtest/gtest.h>

#include <regex>

#include "support/sim_process.h"
#include "support/temp_dir.h"

using testsupport::runTool;

// calstation.ini maps COM3 to a path that does not exist, so its message names both the alias and
// the path, with the system reason and a hint. A plain file is rejected as not a serial port; both
// runs exit with status 1.
TEST(CliPorts, APortThatDoesNotOpenIsReportedWithItsReason) {
    testsupport::TempDir dir("cs-cli-ports");
    dir.write("calstation.ini", "[Ports]\nCOM3=" + dir.file("ttyUSB2") + "\n");
    dir.write("plain", "x");
    struct Case {
        std::string port, expected;
    } cases[] = {
        {"COM3", "COM3 (" + dir.file("ttyUSB2") +
                     "): not found (No such file or directory) - is the cable plugged in?"},
        {dir.file("plain"), dir.file("plain") + ": not a serial port"},
    };
    for (const Case& c : cases) {
        auto r =
            runTool("calstation-cli", {"--program-dir", dir.str(), "identify", "--port", c.port});
        EXPECT_EQ(r.status, 1);
        // Only part of standard error has to match, so other text may surround the message.
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    }
}

// Runs the tool against a simulated device, first tracing to standard error, then to a named file.
TEST(CliPorts, TraceWritesEveryBlockWithItsTimeInHex) {
    testsupport::TempDir dir("cs-cli-trace");
    testsupport::SimProcess sim({});
    // To standard error ...
    auto r = runTool("calstation-cli",
                     {"--program-dir", dir.str(), "--trace", "identify", "--port", sim.device()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first request of the fast wake-up, and its echo.
    const std::string wake = " > 81 79 F1 81 6C";
    // Each trace line has a time with six decimals, a token, the direction (> sent, < received)
    // and the bytes in hex. The same bytes appear as received because the line echoes what is
    // sent.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\d+\.\d{6} \S+ > 81 79 F1 81 6C)")))
        << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(R"(\d+\.\d{6} \S+ < 81 79 F1 81 6C)")));
    // ... or to a file in data/.
    r = runTool("calstation-cli", {"--program-dir", dir.str(), "--trace", "link.log", "identify",
                                   "--port", sim.device()});
    ASSERT_EQ(r.status, 0) << r.err;
    // So the file run must leave standard error without the wake-up frame, while the log holds it.
    EXPECT_EQ(r.err.find(wake), std::string::npos);
    const std::string log = testsupport::readText(dir.file("data/link.log"));
    EXPECT_NE(log.find(wake), std::string::npos) << log;
}
