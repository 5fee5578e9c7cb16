// The frame trace: every block in and out with its time in hex, without the link noticing.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>

#include "link/connection.h"
#include "serial/fake_port.h"
#include "serial/tracing_port.h"
#include "support/temp_dir.h"

using namespace cs;

namespace {

// Splits on '\n' with getline, so a trailing newline adds no empty last element and the count
// equals the lines written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The part after the time stamp.
std::string body(const std::string& line) {
    // Drops everything up to the first space. With no space, npos + 1 wraps to 0 and the whole
    // line comes back.
    return line.substr(line.find(' ') + 1);
}

}  // namespace

TEST(TracingPort, AnExchangeIsLoggedAsItCrossesTheWire) {
    auto line = std::make_shared<serial::FakeLine>();
    line->responder = [](const std::vector<uint8_t>&) {
        return std::vector<uint8_t>{0x83, 0xF1, 0x79, 0xC1, 0xEF, 0x8F, 0x2C};
    };
    std::ostringstream out;
    auto log = std::make_shared<serial::TraceLog>(out);
    // The opener wraps each fake port in the trace, so the connection only ever sees a plain port.
    link::Connection conn([&](const std::string&) {
        return serial::traced(std::make_unique<serial::FakePort>(line), log, "COM3");
    });
    ASSERT_TRUE(conn.openPort("COM3"));
    link::Message msg;
    const uint8_t request[] = {0x81};
    link::buildMessage(msg, 0x79, 0xF1, 1, request);
    // bytes[3] equals the fourth byte of the responder's answer, which shows the reply passed
    // through the trace unchanged.
    ASSERT_EQ(conn.exchange(msg, 7), 0);  // the link works through the trace as before
    EXPECT_EQ(msg.bytes[3], 0xC1);
    conn.closePort();

    const auto all = lines(out.str());
    std::vector<std::string> bodies;
    for (const auto& l : all) {
        // Each line is seconds with six decimals, the label, then '<' for bytes read, '>' for
        // bytes written or '*' for an event.
        EXPECT_TRUE(std::regex_match(l, std::regex(R"(\d+\.\d{6} COM3 [<>*] .+)"))) << l;
        bodies.push_back(body(l));
    }
    // The echo and the answer may arrive in one block or several; together they are the wire.
    std::string in;
    for (const auto& b : bodies)
        if (b.rfind("COM3 < ", 0) == 0) in += (in.empty() ? "" : " ") + b.substr(7);
    // The five bytes sent come back first, followed by the responder's seven.
    EXPECT_EQ(in, "81 79 F1 81 6C 83 F1 79 C1 EF 8F 2C");
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), "COM3 > 81 79 F1 81 6C"), bodies.end());
    // The "open" line is written by traced when it wraps the port, since the second test never
    // calls open yet gets one.
    EXPECT_EQ(bodies.front(), "COM3 * open");
    EXPECT_EQ(bodies.back(), "COM3 * close");
}

// A failed write still logs its bytes, with a note after two spaces. A failed read logs only an
// event.
TEST(TracingPort, BreaksSpeedsAndFailuresAreNoted) {
    auto line = std::make_shared<serial::FakeLine>();
    std::ostringstream out;
    auto port = serial::traced(std::make_unique<serial::FakePort>(line),
                               std::make_shared<serial::TraceLog>(out), "COM1");
    port->setBreak(true);
    port->setBreak(false);
    port->setBaud(57600);
    line->failWrites = true;
    const uint8_t b = 0x55;
    EXPECT_FALSE(port->write(&b, 1, std::chrono::milliseconds(10)));
    line->disconnected = true;
    uint8_t buf[4];
    EXPECT_EQ(port->readSome(buf, 4, serial::Clock::now()), -1);
    std::vector<std::string> bodies;
    for (const auto& l : lines(out.str())) bodies.push_back(body(l));
    EXPECT_EQ(bodies, (std::vector<std::string>{
                          "COM1 * open", "COM1 * break on", "COM1 * break off", "COM1 * baud 57600",
                          "COM1 > 55  (write failed)", "COM1 * read failed"}));
}

TEST(TracingPort, NoLogOrNoPortLeavesThePortAsItIs) {
    auto line = std::make_shared<serial::FakeLine>();
    auto plain = std::make_unique<serial::FakePort>(line);
    serial::SerialPort* raw = plain.get();
    EXPECT_EQ(serial::traced(std::move(plain), nullptr, "COM1").get(), raw);
    std::ostringstream out;
    EXPECT_EQ(serial::traced(nullptr, std::make_shared<serial::TraceLog>(out), "COM1"), nullptr);
    EXPECT_TRUE(out.str().empty());
}

TEST(TracingPort, TwoPortsWritingAtOnceNeverMixTheirLines) {
    testsupport::TempDir dir("cs-trace");
    auto log = std::make_shared<serial::TraceLog>(dir.file("trace.log"));
    ASSERT_TRUE(log->isOpen());
    auto run = [&](const char* label) {
        auto line = std::make_shared<serial::FakeLine>();
        line->echo = false;
        auto port = serial::traced(std::make_unique<serial::FakePort>(line), log, label);
        const std::vector<uint8_t> block(40, 0xA5);
        for (int i = 0; i < 200; ++i) port->write(block.data(), block.size(), {});
    };
    std::thread a(run, "COM1"), b(run, "COM2");
    a.join();
    b.join();
    log.reset();
    const auto all = lines(testsupport::readText(dir.file("trace.log")));
    // 201 lines per port: one "open" and 200 writes. Ports dropped without closePort leave no
    // "close" line.
    EXPECT_EQ(all.size(), 2u * 201);
    const std::string block = serial::hexBytes(std::vector<uint8_t>(40, 0xA5).data(), 40);
    for (const auto& l : all) {
        const std::string text = body(l);
        // A line holding parts of two writes would match none of the four forms.
        EXPECT_TRUE(text == "COM1 * open" || text == "COM2 * open" || text == "COM1 > " + block ||
                    text == "COM2 > " + block)
            << l;
    }
}
