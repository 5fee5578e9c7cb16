// Connection set-up and services against a scripted ECU on the fake port.
#include <gtest/gtest.h>

#include <algorithm>

#include "link/connection.h"
#include "scripted_ecu.h"

using namespace cs::link;
using namespace cs::serial;
using linktest::Bytes;

namespace {

// Each test gets a fresh scripted ECU and a Connection built from that ECU's opener with instant
// timing. The helpers inspect what the connection put on the fake line.
struct ConnectionFixture : ::testing::Test {
    linktest::ScriptedEcu ecu;
    Connection conn{ecu.opener(), linktest::instantTiming()};

    // Returns true if any recorded break entry is set. The wake-up tests count set entries as
    // wake-ups, so false means no wake-up was tried.
    bool sentBreak() const {
        for (bool b : ecu.line->breaks)
            if (b) return true;
        return false;
    }
    // Compares whole request payloads, so a request that merely begins with the given bytes does
    // not count as sent.
    bool sent(const Bytes& request) const {
        for (const auto& r : ecu.requests)
            if (r == request) return true;
        return false;
    }
};

// An ECU that only answers after a wake-up, with a chosen answer to 81.
std::function<Bytes(const Bytes&, uint32_t)> sleepingEcu(Bytes startAnswer, bool empty = false,
                                                         bool acceptSpeed = true) {
    // The lambda captures by value and std::function may copy it, so the awake flag lives behind a
    // shared_ptr. That way every copy sees the start request.
    auto awake = std::make_shared<bool>(false);
    return [=](const Bytes& req, uint32_t) -> Bytes {
        if (req == Bytes{0x81}) {
            *awake = true;
            return startAnswer;
        }
        // Until the start request arrives, every request goes unanswered. The diagnostic-mode
        // attempts at both speeds therefore fail, and the connection has to fall back to a
        // wake-up.
        if (!*awake) return {};
        // With `empty` set, the probe gets a positive answer and the connection reports an empty
        // ECU. Otherwise it gets a negative answer, which the connection accepts as a normal ECU.
        if (req == Bytes{0x21, 0x80}) return empty ? Bytes{0x61, 0x80} : Bytes{0x7F, 0x21, 0x12};
        if (req == Bytes{0x10, 0x93}) return {0x50, 0x93};
        // With `acceptSpeed` false, the speed request gets a negative answer. The connection must
        // then stay at 10400 baud.
        if (req == Bytes{0xA2, 0x81})
            return acceptSpeed ? Bytes{0xE2, 0x81} : Bytes{0x7F, 0xA2, 0x22};
        if (req == Bytes{0x82}) return {0xC2};
        return {};
    };
}

}  // namespace

// Only the diagnostic-mode request at 57600 baud is answered. Connecting with no break and no
// start request shows that the 57600 attempt comes before any wake-up.
TEST_F(ConnectionFixture, DiagnosticModeAt57600ConnectsWithoutWakeUp) {
    ecu.answer = [](const Bytes& req, uint32_t baud) -> Bytes {
        return (req == Bytes{0x10, 0x93} && baud == 57600) ? Bytes{0x50, 0x93} : Bytes{};
    };
    EXPECT_EQ(conn.openConnection("x"), kConnected);
    EXPECT_FALSE(sentBreak());
    EXPECT_FALSE(sent({0x81}));
    EXPECT_EQ(conn.speedText(), "57k6");
    EXPECT_TRUE(conn.portOpen());
}

TEST_F(ConnectionFixture, DiagnosticModeAt10400ConnectsWithoutWakeUp) {
    ecu.answer = [](const Bytes& req, uint32_t baud) -> Bytes {
        return (req == Bytes{0x10, 0x93} && baud == 10400) ? Bytes{0x50, 0x93} : Bytes{};
    };
    EXPECT_EQ(conn.openConnection("x"), kConnected);
    EXPECT_FALSE(sentBreak());
    EXPECT_EQ(conn.speedText(), "10k4");
    // The recorded speed settings are an initial 10400, the unanswered 57600 attempt, then the
    // answered 10400 attempt, where the link stays.
    EXPECT_EQ(ecu.line->bauds, (std::vector<uint32_t>{10400, 57600, 10400}));
}

TEST_F(ConnectionFixture, WakeUpAcceptsBothStartAnswers) {
    // A positive start answer and a negative one with code 11 both count as awake. Each case
    // builds its own ECU and Connection, so no state carries over between them.
    for (Bytes start : {Bytes{0xC1, 0xD0, 0x8F}, Bytes{0x7F, 0x81, 0x11}}) {
        linktest::ScriptedEcu fresh;
        fresh.answer = sleepingEcu(start);
        Connection c(fresh.opener(), linktest::instantTiming());
        EXPECT_EQ(c.openConnection("x"), kConnected);
        EXPECT_EQ(c.speedText(), "57k6");
        // The break is set once and released once: a single wake-up was enough.
        EXPECT_EQ(fresh.line->breaks, (std::vector<bool>{true, false}));
    }
}

TEST_F(ConnectionFixture, OtherStartAnswersAreNoEcu) {
    // The same sleeping ECU, but a negative start answer with another code counts as no ECU, and
    // the port is left closed.
    ecu.answer = sleepingEcu({0x7F, 0x81, 0x22});
    EXPECT_EQ(conn.openConnection("x"), kNoEcu);
    EXPECT_FALSE(conn.portOpen());
}

// The probe must be the request just before the stop request, and the port is closed once the
// empty ECU is reported.
TEST_F(ConnectionFixture, EmptyEcuGivesTwoAndAClosedPortAfterTheStopRequest) {
    ecu.answer = sleepingEcu({0xC1, 0xD0, 0x8F}, true);
    EXPECT_EQ(conn.openConnection("x"), kEmptyEcu);
    EXPECT_FALSE(conn.portOpen());
    EXPECT_TRUE(ecu.line->closed);
    EXPECT_EQ(ecu.requests.back(), Bytes{0x82});
    EXPECT_EQ(ecu.requests[ecu.requests.size() - 2], (Bytes{0x21, 0x80}));
}

// Total silence leads to three wake-ups, each shown by one set break. No stop request is sent, yet
// the line is still closed.
TEST_F(ConnectionFixture, ThreeFailedWakeUpsGiveNoEcuAndNoStopRequest) {
    ecu.answer = [](const Bytes&, uint32_t) { return Bytes{}; };
    EXPECT_EQ(conn.openConnection("x"), kNoEcu);
    int breaks = 0;
    for (bool b : ecu.line->breaks) breaks += b ? 1 : 0;
    EXPECT_EQ(breaks, 3);
    EXPECT_FALSE(sent({0x82}));
    EXPECT_TRUE(ecu.line->closed);
}

// A refused speed change is not an error: the connection succeeds, and the last speed set on the
// line is 10400.
TEST_F(ConnectionFixture, RefusedSpeedChangeStaysAt10400) {
    ecu.answer = sleepingEcu({0xC1, 0xD0, 0x8F}, false, false);
    EXPECT_EQ(conn.openConnection("x"), kConnected);
    EXPECT_EQ(conn.speedText(), "10k4");
    EXPECT_EQ(ecu.line->bauds.back(), 10400u);
}

// If the line refuses the time-out settings, openPort fails and closes what it had opened rather
// than leaving a half-set port.
TEST_F(ConnectionFixture, PortThatRefusesTimeoutsIsNotOpened) {
    ecu.line->refuseTimeouts = true;
    EXPECT_FALSE(conn.openPort("x"));
    EXPECT_FALSE(conn.portOpen());
    EXPECT_TRUE(ecu.line->closed);
}

// Without openPort there is no handle, so exchange returns 1 before anything is written.
TEST_F(ConnectionFixture, ExchangeWithoutPortFailsWithoutTouchingTheLine) {
    Message m;
    const uint8_t sid = 0x81;
    buildMessage(m, kEcuAddress, kTesterAddress, 1, &sid);
    EXPECT_EQ(conn.exchange(m, 10), 1);
    EXPECT_TRUE(ecu.line->writes.empty());
}

// With the automatic echo off, the responder supplies the echo itself with its last byte flipped,
// followed by a well-formed positive answer. The echo mismatch alone must fail the request.
TEST_F(ConnectionFixture, CorruptEchoFailsEvenWithAGoodAnswer) {
    ASSERT_TRUE(conn.openPort("x"));
    ecu.line->echo = false;
    ecu.line->responder = [](const Bytes& written) {
        Bytes echo = written;
        echo.back() ^= 0x01;
        Bytes answer = linktest::frame({0x50, 0x93});
        echo.insert(echo.end(), answer.begin(), answer.end());
        return echo;
    };
    EXPECT_EQ(conn.request({0x10, 0x93}, 10, 0x50), 1);
}

// Every case must give 1 on the same open port, and the case name is printed with any failure. The
// last case is 64 bytes whose first byte, by the case name, claims more data than the block
// carries.
TEST_F(ConnectionFixture, AnswersThatFailTheRequest) {
    ASSERT_TRUE(conn.openPort("x"));
    const std::pair<const char*, std::function<Bytes(const Bytes&)>> cases[] = {
        {"no answer", [](const Bytes&) { return Bytes{}; }},
        {"bad checksum",
         [](const Bytes&) {
             Bytes f = linktest::frame({0x50, 0x93});
             // Flipping every bit of the last byte breaks what the case name treats as the
             // checksum.
             f.back() ^= 0xFF;
             return f;
         }},
        {"negative answer",
         [](const Bytes&) {
             return linktest::frame({0x7F, 0x10, 0x22});
         }},
        {"frame claiming 63 data bytes", [](const Bytes&) { return Bytes(64, 0xBF); }},
    };
    for (const auto& [name, responder] : cases) {
        ecu.line->responder = responder;
        EXPECT_EQ(conn.request({0x10, 0x93}, 10, 0x50), 1) << name;
    }
}

// Builds a 32-byte identification record padded with 0x20. Bytes 9 to 13 become the dotted ECU id,
// e.g. A0 to A4 give "A0.A1.A2.A3.A4". The software bytes sit at 25 to 27, or at 28 to 30 when
// byte 25 is 0xFF. The type is the first software byte: 0x93 in one layout, 0x74 in the other.
TEST_F(ConnectionFixture, IdentificationInBothLayouts) {
    ASSERT_TRUE(conn.openPort("x"));
    auto identAnswer = [](bool moved) {
        Bytes d(32, 0x20);
        d[0] = 0x61;
        d[1] = 0x9A;
        for (int i = 0; i < 5; ++i) d[9 + i] = static_cast<uint8_t>(0xA0 + i);
        if (moved) {
            d[25] = 0xFF;
            d[28] = 0x74, d[29] = 0x04, d[30] = 0x03;
        } else {
            d[25] = 0x93, d[26] = 0x04, d[27] = 0x13;
        }
        return d;
    };
    for (bool moved : {false, true}) {
        // `moved` is captured by reference, which works because readIdentification runs inside the
        // same loop iteration.
        ecu.answer = [&](const Bytes&, uint32_t) { return identAnswer(moved); };
        const Identification* id = conn.readIdentification();
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->ecuId, "A0.A1.A2.A3.A4");
        EXPECT_EQ(id->software, moved ? "74.04.03" : "93.04.13");
        EXPECT_EQ(id->type, moved ? 0x74 : 0x93);
    }
    // A negative answer yields nullptr but keeps the stored identification. The loop ended on the
    // moved layout, hence "74.04.03".
    ecu.answer = [](const Bytes&, uint32_t) { return Bytes{0x7F, 0x21, 0x11}; };
    EXPECT_EQ(conn.readIdentification(), nullptr);
    EXPECT_EQ(conn.identification().software, "74.04.03");  // kept from the last good read
}

// Definitions are answered 6C E0, and the live record is 34 12 56. The stored sizes 2 and 1 split
// that record into 0x1234 (low byte first) and 0x56.
TEST_F(ConnectionFixture, LiveDataDecodesByStoredSizes) {
    ASSERT_TRUE(conn.openPort("x"));
    ecu.answer = [](const Bytes& req, uint32_t) -> Bytes {
        if (req[0] == 0x2C) return {0x6C, 0xE0};
        if (req == Bytes{0x21, 0xE0}) return {0x61, 0xE0, 0x34, 0x12, 0x56};
        return {};
    };
    EXPECT_EQ(conn.defineLiveEntry(1, 2, 0x012345), 0);
    // The definition request carries the position, the size, then a zero byte and the address as
    // three bytes: 0x012345 becomes 01 23 45.
    EXPECT_EQ(ecu.requests.back(), (Bytes{0x2C, 0xE0, 0xD0, 1, 2, 0x00, 0x01, 0x23, 0x45}));
    EXPECT_EQ(conn.defineLiveEntry(2, 1, 0x20000), 0);
    std::array<uint32_t, 16> values{};
    values.fill(0xDEAD);
    ASSERT_EQ(conn.readLiveData(values), 0);
    EXPECT_EQ(values[0], 0x1234u);
    EXPECT_EQ(values[1], 0x56u);
    // Entries 3 to 16 come back zero despite the 0xDEAD fill, so readLiveData writes all sixteen
    // values.
    for (int i = 2; i < 16; ++i) EXPECT_EQ(values[i], 0u);

    // A size is stored even when the definition fails, and clearing keeps the sizes.
    ecu.answer = [](const Bytes&, uint32_t) { return Bytes{}; };
    // Position 3 lands at index 2 of liveSizes. The unanswered clear returns 1, and the size of
    // entry 1 is still 2 afterwards.
    EXPECT_EQ(conn.defineLiveEntry(3, 4, 0x100), 1);
    EXPECT_EQ(conn.liveSizes()[2], 4);
    EXPECT_EQ(conn.clearLiveData(), 1);
    EXPECT_EQ(conn.liveSizes()[0], 2);
}

// Sixteen entries of 255 bytes each against a 3-byte record: readLiveData must report failure
// instead of decoding past the answer.
TEST_F(ConnectionFixture, LiveSizesBeyondTheRecordFailInsteadOfReadingPastIt) {
    ASSERT_TRUE(conn.openPort("x"));
    ecu.answer = [](const Bytes& req, uint32_t) -> Bytes {
        if (req[0] == 0x2C) return {0x6C, 0xE0};
        return {0x61, 0xE0, 1, 2, 3};
    };
    for (int p = 1; p <= 16; ++p) (void)conn.defineLiveEntry(p, 255, 0);
    std::array<uint32_t, 16> values{};
    EXPECT_EQ(conn.readLiveData(values), 1);
}

// Writes are answered 7D. A read is answered 63, then req[5] bytes counting up from req[4], the
// low address byte, so the test can see which offset each piece covered.
TEST_F(ConnectionFixture, MemoryGoesInPiecesOf32) {
    ASSERT_TRUE(conn.openPort("x"));
    ecu.answer = [](const Bytes& req, uint32_t) -> Bytes {
        if (req[0] == 0x3D) return {0x7D};
        if (req[0] == 0x23) {
            Bytes a{0x63};
            for (int i = 0; i < req[5]; ++i) a.push_back(static_cast<uint8_t>(req[4] + i));
            return a;
        }
        return {};
    };
    Bytes data(33);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // 33 bytes at 0x18010 go as 32 bytes, then 1 byte at 0x18030 (0x18010 + 0x20). In the second
    // request, the trailing 32 is the data byte data[32], not a length.
    EXPECT_EQ(conn.writeMemoryPieces(0x18010, data.data(), data.size()), 0);
    ASSERT_EQ(ecu.requests.size(), 2u);
    EXPECT_EQ(Bytes(ecu.requests[0].begin(), ecu.requests[0].begin() + 6),
              (Bytes{0x3D, 0x00, 0x01, 0x80, 0x10, 32}));
    EXPECT_EQ(ecu.requests[1], (Bytes{0x3D, 0x00, 0x01, 0x80, 0x30, 1, 32}));

    Bytes back(40);
    // 40 bytes at 0x100 go as 32 bytes, then 8 bytes at 0x120. back[32] starts at the value 0x20,
    // so back[33] is 0x21.
    EXPECT_EQ(conn.readMemoryPieces(0x100, back.data(), back.size()), 0);
    EXPECT_EQ(ecu.requests[2], (Bytes{0x23, 0x00, 0x00, 0x01, 0x00, 32}));
    EXPECT_EQ(ecu.requests[3], (Bytes{0x23, 0x00, 0x00, 0x01, 0x20, 8}));
    EXPECT_EQ(back[33], 0x21);

    // A zero length and an oversized single write both fail without sending anything, which is why
    // the request count stays at 4.
    EXPECT_EQ(conn.writeMemoryPieces(0, data.data(), 0), 1);
    Bytes big(55);
    EXPECT_EQ(conn.writeMemory(0, big.data(), big.size()), 1);  // would not fit the record
    EXPECT_EQ(ecu.requests.size(), 4u);
}

// A second endConnection after closing must not send a second stop request.
TEST_F(ConnectionFixture, EndConnectionSendsStopAndCloses) {
    ASSERT_TRUE(conn.openPort("x"));
    conn.endConnection();
    EXPECT_EQ(ecu.requests.back(), Bytes{0x82});
    EXPECT_FALSE(conn.portOpen());
    conn.endConnection();  // nothing happens on the invalid handle
    EXPECT_EQ(ecu.requests.size(), 1u);
}

namespace {

// Answers every request well, except that the first `spoiled` answers are lost or arrive
// with a wrong checksum.
struct SpoilingEcu {
    // How many of the next answers are still to be spoiled. The count is decremented per write, so
    // later answers come through intact.
    int spoiled = 0;
    // When set, a spoiled answer arrives with a damaged last byte; otherwise it is lost.
    bool corrupt = false;
    // Must point at a live list before the first write; each unframed request is appended to it.
    std::vector<Bytes>* requests = nullptr;
    Bytes operator()(const Bytes& written) {
        const Bytes req = linktest::requestData(written);
        requests->push_back(req);
        Bytes answer = linktest::frame(goodAnswer(req));
        if (spoiled > 0) {
            --spoiled;
            if (!corrupt) return {};
            answer.back() ^= 0x5A;
        }
        return answer;
    }
    // Picks the answer by the first request byte. A 21 E0 request gets a two-byte live record, and
    // any other 21 request gets a 32-byte identification in the unmoved layout. Anything unknown
    // gets a frame with empty data.
    static Bytes goodAnswer(const Bytes& req) {
        switch (req[0]) {
            case 0x21: {
                if (req[1] == 0xE0) return {0x61, 0xE0, 0x34, 0x12};
                Bytes ident(32, 0x20);
                ident[0] = 0x61, ident[1] = 0x9A, ident[25] = 0x93, ident[26] = 0x04,
                ident[27] = 0x13;
                return ident;
            }
            case 0x23:
                return {0x63, 0xAA, 0xBB};
            case 0x3D:
                return {0x7D};
            case 0x2C:
                return {0x6C, 0xE0};
            default:
                return {};
        }
    }
};

struct ServiceCase {
    const char* name;
    std::function<int(Connection&)> call;
};

// Each wrapper reduces a service to 0 for success and 1 for failure, so one loop can check them
// all.
const ServiceCase kRepeatableServices[] = {
    {"identification", [](Connection& c) { return c.readIdentification() ? 0 : 1; }},
    {"live data",
     [](Connection& c) {
         std::array<uint32_t, kLiveEntries> v{};
         return c.readLiveData(v);
     }},
    {"memory read",
     [](Connection& c) {
         uint8_t buf[2];
         return c.readMemory(0x100, buf, 2);
     }},
    {"memory write",
     [](Connection& c) {
         const uint8_t bytes[2] = {0x5A, 0xA5};
         return c.writeMemory(0x100, bytes, 2);
     }},
    {"live entry definition", [](Connection& c) { return c.defineLiveEntry(1, 2, 0x100); }},
    {"live record clear", [](Connection& c) { return c.clearLiveData(); }},
};

}  // namespace

// With up to two spoiled answers a service still succeeds; three make it fail. The request count
// is one try plus at most two repeats: spoiled 3 gives 3 requests and result 1.
TEST_F(ConnectionFixture, LostOrCorruptAnswersOfHarmlessServicesAreAskedForAgainTwice) {
    ASSERT_TRUE(conn.openPort("x"));
    for (const auto& service : kRepeatableServices) {
        for (bool corrupt : {false, true}) {
            for (int spoiled = 0; spoiled <= 3; ++spoiled) {
                SCOPED_TRACE(std::string(service.name) + (corrupt ? " corrupt " : " lost ") +
                             std::to_string(spoiled));
                // The same connection is reused across all runs, so the request list is cleared
                // per run and retries are measured as a difference.
                ecu.requests.clear();
                ecu.line->responder = SpoilingEcu{spoiled, corrupt, &ecu.requests};
                const int retriesBefore = conn.health().figures().retries;
                EXPECT_EQ(service.call(conn), spoiled <= 2 ? 0 : 1);
                ASSERT_EQ(ecu.requests.size(), static_cast<size_t>(std::min(spoiled + 1, 3)));
                // Every repetition shows on the link-health line.
                EXPECT_EQ(conn.health().figures().retries - retriesBefore, std::min(spoiled, 2));
                // Every repeat must be byte for byte the first request.
                for (const auto& r : ecu.requests) EXPECT_EQ(r, ecu.requests[0]);
            }
        }
    }
}

TEST_F(ConnectionFixture, NegativeAnswersAndTheSetUpAreNotRepeated) {
    ASSERT_TRUE(conn.openPort("x"));
    // A negative answer is an answer, not a loss, so readMemory fails after exactly one request.
    ecu.answer = [](const Bytes& req, uint32_t) { return Bytes{0x7F, req[0], 0x22}; };
    uint8_t buf[2];
    EXPECT_EQ(conn.readMemory(0x100, buf, 2), 1);
    EXPECT_EQ(ecu.requests.size(), 1u);

    // A silent line: the diagnostic-mode request once per speed, one start request per
    // wake-up, and nothing else.
    ecu.requests.clear();
    ecu.answer = [](const Bytes&, uint32_t) { return Bytes{}; };
    EXPECT_EQ(conn.connect(), kNoEcu);
    const std::vector<Bytes> expected = {{0x10, 0x93}, {0x10, 0x93}, {0x81}, {0x81}, {0x81}};
    EXPECT_EQ(ecu.requests, expected);

    // A lost answer to the speed request leaves the line at 10400 baud after one request.
    linktest::ScriptedEcu fresh;
    auto script = sleepingEcu({0xC1, 0xD0, 0x8F});
    // Only the speed request goes unanswered; everything else follows the sleeping script, which
    // outlives `c` in this scope.
    fresh.answer = [&](const Bytes& req, uint32_t baud) {
        return req == Bytes{0xA2, 0x81} ? Bytes{} : script(req, baud);
    };
    Connection c(fresh.opener(), linktest::instantTiming());
    EXPECT_EQ(c.openConnection("x"), kConnected);
    EXPECT_EQ(c.speedText(), "10k4");
    EXPECT_EQ(std::count(fresh.requests.begin(), fresh.requests.end(), Bytes{0xA2, 0x81}), 1);
}

// The first answer is held back 40 ms, past the 27 ms the read waits under profile 2; later
// answers are immediate. Each answer carries its attempt number, so buf[0] shows which answer was
// taken.
TEST_F(ConnectionFixture, ALateAnswerIsNeverTakenForTheAnswerToTheRepeatedRequest) {
    ASSERT_TRUE(conn.openPort("x"));
    ASSERT_TRUE(conn.setTimeoutProfile(2));
    // The first answer comes after the read has given up (2 + 5 bytes: 27 ms), while the
    // request is being sent again: it arrives before the second echo and must be passed over.
    int answered = 0;
    ecu.line->responder = [&](const Bytes&) {
        ++answered;
        ecu.line->answerDelay =
            answered == 1 ? std::chrono::milliseconds(40) : std::chrono::microseconds(0);
        return linktest::frame({0x63, static_cast<uint8_t>(answered), 0x00});
    };
    uint8_t buf[2] = {};
    ASSERT_EQ(conn.readMemory(0x100, buf, 2), 0);
    EXPECT_EQ(buf[0], answered);  // the answer to the last request sent
    EXPECT_GE(answered, 2);

    // The next, different request gets its own answer whatever is still on its way.
    ecu.line->responder = [&](const Bytes& written) {
        // The test expects written[7] to be 0x20, the low byte of 0x120, so the answer it expects
        // is 0x60.
        return linktest::frame({0x63, static_cast<uint8_t>(0x40 + written[7]), 0x00});
    };
    ASSERT_EQ(conn.readMemory(0x120, buf, 2), 0);
    EXPECT_EQ(buf[0], 0x40 + 0x20);
}

// One stale frame longer than the echo and one shorter are both skipped, so the request succeeds.
TEST_F(ConnectionFixture, StaleFramesAheadOfTheEchoArePassedOverButADamagedEchoFails) {
    ASSERT_TRUE(conn.openPort("x"));
    ecu.line->echo = false;
    const Bytes stale = linktest::frame({0x61, 0x9A, 1, 2, 3, 4, 5, 6, 7, 8, 9});  // longer
    const Bytes tiny = linktest::frame({});                                        // shorter
    const Bytes answer = linktest::frame({0x50, 0x93});
    // A long frame and a short one, then the echo and the answer.
    ecu.line->responder = [&](const Bytes& w) {
        Bytes out = stale;
        out.insert(out.end(), tiny.begin(), tiny.end());
        out.insert(out.end(), w.begin(), w.end());
        out.insert(out.end(), answer.begin(), answer.end());
        return out;
    };
    EXPECT_EQ(conn.request({0x10, 0x93}, 10, 0x50), 0);
    // A stalled line hands both attempts of a repeated read to the ECU at once: two echoes,
    // then the answers.
    int writes = 0;
    ecu.line->responder = [&](const Bytes& w) {
        if (++writes == 1) return Bytes{};
        Bytes out = w;
        out.insert(out.end(), w.begin(), w.end());
        const Bytes live = linktest::frame({0x61, 0xE0});
        out.insert(out.end(), live.begin(), live.end());
        out.insert(out.end(), live.begin(), live.end());
        return out;
    };
    std::array<uint32_t, kLiveEntries> values{};
    EXPECT_EQ(conn.readLiveData(values), 0);
    // Exactly two writes: the doubled echo and answer still end in success, without a third
    // attempt.
    EXPECT_EQ(writes, 2);

    // A frame before the echo that is not a whole valid frame fails the exchange.
    ecu.line->responder = [&](const Bytes& w) {
        // Flipping the last byte of the stale frame makes it invalid, which fails the whole
        // request even though a good echo and answer follow.
        Bytes out = stale;
        out.back() ^= 0x01;
        out.insert(out.end(), w.begin(), w.end());
        out.insert(out.end(), answer.begin(), answer.end());
        return out;
    };
    EXPECT_EQ(conn.request({0x10, 0x93}, 10, 0x50), 1);
}

// Sleeps are recorded from the first timing function only. The lost first answer must lead to
// exactly one 55 ms pause before the single repetition.
TEST(ConnectionRepeat, ARepetitionFirstWaitsTheLeastGapBetweenAnswerAndRequest) {
    linktest::ScriptedEcu ecu;
    std::vector<std::chrono::microseconds> sleeps;
    cs::link::LinkTiming timing{[&](std::chrono::microseconds us) { sleeps.push_back(us); },
                                [](std::chrono::microseconds) {}};
    Connection conn(ecu.opener(), timing);
    ASSERT_TRUE(conn.openPort("x"));
    int answers = 0;
    ecu.answer = [&](const Bytes&, uint32_t) { return ++answers == 1 ? Bytes{} : Bytes{0x7D}; };
    const uint8_t bytes[1] = {1};
    EXPECT_EQ(conn.writeMemory(0x100, bytes, 1), 0);
    EXPECT_EQ(sleeps, std::vector<std::chrono::microseconds>{std::chrono::milliseconds(55)});
}
