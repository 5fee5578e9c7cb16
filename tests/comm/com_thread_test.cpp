// The communication thread against in-process virtual ECUs.
#include "comm_fixture.h"
#include "model/software.h"

using namespace commtest;
using cs::comm::TComThread;

// Two ports open but never answer. After two search passes, the first three panel 0 texts are one
// search message per port, in the order shown, then the disconnected text, and panel 1 shows
// dashes. Suspending the search first stops more messages from being appended while they are read.
TEST_F(CommFixture, SearchWithoutEcuVisitsEveryOpenPortThenSaysDisconnected) {
    openableWithoutEcu = {"COM2", "\\\\.\\COM12"};
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->searchPasses >= 2; }));
    thread->setSearchSuspended(true);
    const std::vector<std::string> expected = {"Searching on COM2", "Searching on \\\\.\\COM12",
                                               "Disconnected"};
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 3), expected);
    EXPECT_FALSE(thread->connected());
    EXPECT_EQ(status.panel(1), "--.--.--.--.--");
}

// An ECU reporting 93.04.13 on \\.\COM11 is found and accepted. Panels 0 and 2 to 4 carry the find
// text, the version, the port and the rate, and more than two keep-alives show that the connection
// held.
TEST_F(CommFixture, FindsACurrentEcuLoadsItsDescriptionAndAcceptsIt) {
    ecus["\\\\.\\COM11"] = makeEcu("93.04.13");
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 2; }));
    EXPECT_TRUE(sawMessage(36));
    EXPECT_EQ(status.panel(0), "KaloZIz calculator found on \\\\.\\COM11");
    EXPECT_EQ(status.panel(2), "93.04.13");
    EXPECT_EQ(status.panel(3), "\\\\.\\COM11");
    EXPECT_EQ(status.panel(4), "57k6");
    ASSERT_NE(software.current, nullptr);
    // The acceptance word went to parameter 3049's description address.
    const auto* p = software.current->parameters.byId(3049);
    ASSERT_NE(p, nullptr);
    bool written = false;
    // Acceptance shows as a write of 0x5A 0xA5 anywhere in the ECU's write log at the parameter's
    // address.
    for (const auto& w : ecus["\\\\.\\COM11"]->writeLog())
        written |= w.address == static_cast<uint32_t>(p->address) &&
                   w.bytes == std::vector<uint8_t>{0x5A, 0xA5};
    EXPECT_TRUE(written);
    int slots = 0;
    // Counts the non-null entries of the live table; a connected thread must have 16.
    for (const auto* entry : thread->liveTable()) slots += entry ? 1 : 0;
    EXPECT_EQ(slots, 16);
}

struct VersionCase {
    const char* version;
    uint8_t type;
    bool staysConnected;
    int message;
};

// Each case gives a version, an ECU type (0 keeps the parsed first byte), whether the connection
// should last, and the panel 0 message number that must appear.
TEST_F(CommFixture, ModelsAndVersions) {
    const VersionCase cases[] = {
        {"93.04.13", 0, true, 39},
        {"74.04.03", 0, true, 38},
        {"74.04.02", 0, false, 36},
        {"55.04.13", 0, false, 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The recorded messages, the ECU map and the loaded description are cleared so that each
        // case starts like a fresh fixture; the thread is reset at the end of the loop for the
        // same reason.
        ecus.clear();
        messages.clear();
        messageNumbers.clear();
        software.current.reset();
        ecus["COM1"] = makeEcu(c.version, c.type);
        startThread();
        // Waits for a finished pass with the thread idle before looking for the case's message.
        ASSERT_TRUE(waitFor([&] { return thread->searchPasses >= 1 && !thread->busy(); }));
        ASSERT_TRUE(waitFor([&] { return sawMessage(c.message); }));
        if (c.staysConnected) {
            EXPECT_TRUE(waitFor([&] { return thread->connected(); }));
        } else {
            // A version that is not kept must lead to a second pass; being connected is allowed
            // only if no keep-alive ran on the connection.
            EXPECT_TRUE(waitFor([&] { return thread->searchPasses >= 2; }));
            EXPECT_FALSE(thread->connected() && thread->keepAlives > 0);
        }
        thread.reset();
    }
}

// With confirmations answered no, the offer of new software is declined, the 93.04.07 description
// found on the ECU stays loaded, and the loader is never called.
TEST_F(CommFixture, OldSoftwareOfferAnsweredNoKeepsTheConnection) {
    ecus["COM1"] = makeEcu("93.04.07");
    dialogs.defaultConfirm = false;
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    auto asked = dialogs.texts(cs::ScriptedDialogs::Kind::Confirm);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], "Old version VKB software found. Reflash ECU?");
    ASSERT_NE(software.current, nullptr);
    EXPECT_EQ(software.current->identification, "93.04.07");
    EXPECT_TRUE(loader.calls.empty());
}

TEST_F(CommFixture, OldSoftwareOfferAcceptedDisconnectsAndCallsTheLoader) {
    ecus["COM1"] = makeEcu("93.04.07");
    dialogs.confirmAnswers = {true};
    // The image must exist for the loader to be called.
    fs::create_directories(fs::path(demoDir()) / "software" / "930413");
    std::ofstream(fs::path(demoDir()) / "software" / "930413" / "Kalo930413.ULP") << "S0030000FC\n";
    startThread();
    // Accepting the offer calls the loader for COM1, asking it to disconnect first.
    ASSERT_TRUE(waitFor([&] { return !loader.calls.empty(); }));
    EXPECT_EQ(loader.calls[0].portName, "COM1");
    EXPECT_TRUE(loader.calls[0].disconnectFirst);
    // The pass ends after the offer without a further word; the next pass searches again.
    auto count = [&](int number) {
        return std::count(messageNumbers.begin(), messageNumbers.end(), number);
    };
    ASSERT_TRUE(waitFor([&] { return count(35) >= 2; }));
    auto found = std::find(messageNumbers.begin(), messageNumbers.end(), 36);
    ASSERT_NE(found, messageNumbers.end());
    EXPECT_EQ(*(found + 1), 35);
    EXPECT_FALSE(sawMessage(34));
    // demoDir is shared by every test in the program, so the image is removed to keep later offers
    // from finding it.
    fs::remove(fs::path(demoDir()) / "software" / "930413" / "Kalo930413.ULP");
}

// An ECU built with the empty flag and only application services. The offer is accepted, but no
// image exists for it, so an error dialog appears and the loader is not called.
TEST_F(CommFixture, EmptyEcuOfferWithoutImageSaysFileNotFound) {
    ecusim::EcuConfig config;
    config.empty = true;
    auto ecu = std::make_shared<ecusim::Ecu>(config);
    ecu->addHandler(std::make_unique<ecusim::AppServices>());
    ecus["COM1"] = ecu;
    dialogs.confirmAnswers = {true};
    startThread();
    ASSERT_TRUE(waitFor([&] { return !dialogs.texts(cs::ScriptedDialogs::Kind::Error).empty(); }));
    EXPECT_EQ(dialogs.texts(cs::ScriptedDialogs::Kind::Confirm)[0],
              "Empty ECU found. Reflash ECU?");
    EXPECT_EQ(dialogs.texts(cs::ScriptedDialogs::Kind::Error)[0], "File not found!");
    EXPECT_TRUE(loader.calls.empty());
}

// Suspending a live connection must drop it within a second, blank panel 0 and leave the ECU
// session asleep.
TEST_F(CommFixture, SuspendingWhileConnectedEndsTheConnectionAndEmptiesPanelZero) {
    ecus["COM1"] = makeEcu("93.04.13");
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected(); }));
    thread->setSearchSuspended(true);
    ASSERT_TRUE(waitFor([&] { return !thread->connected(); }, 1000));
    ASSERT_TRUE(waitFor([&] { return status.panel(0).empty(); }, 1000));
    EXPECT_EQ(status.messageNumber(), cs::Msg::StatusBlank);
    EXPECT_EQ(ecus["COM1"]->session(), ecusim::Session::Asleep);  // the stop request went out
}

// The disconnectAfter fault ends the line after 40 requests while the thread is connected; the
// thread must show message 34 and start another search pass.
TEST_F(CommFixture, KeepAliveFailureSaysDisconnectedAndSearchesAgain) {
    ecusim::Faults faults;
    faults.disconnectAfter = 40;
    ecus["COM1"] = makeEcu("93.04.13", 0, faults);
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected(); }));
    // The pass count is taken while connected, so only a new search after the drop satisfies the
    // wait.
    long passes = thread->searchPasses;
    ASSERT_TRUE(waitFor([&] { return thread->searchPasses > passes; }));
    EXPECT_TRUE(sawMessage(34));
    EXPECT_FALSE(thread->connected());
}

TEST_F(CommFixture, FuelStateIsReappliedAfterAReconnection) {
    std::atomic<int> gasSwitches{0};
    ecus["COM1"] = makeEcu("93.04.13");
    status.onChange = nullptr;
    // Built by hand instead of through startThread so that the fuel hook and the pending gas state
    // are in place before start. The hook counts gas switches and returns 0.
    thread = std::make_unique<TComThread>(environment(), true);
    thread->switchFuel = [&](TComThread&, bool gas) {
        if (gas) ++gasSwitches;
        return 0;
    };
    thread->fuelStateToReapply = cs::comm::kFuelGas;
    thread->start();
    thread->setSearchSuspended(false);
    // Exactly one gas switch follows the connection, and the pending state is cleared afterwards.
    ASSERT_TRUE(waitFor([&] { return gasSwitches == 1; }));
    EXPECT_EQ(thread->fuelStateToReapply, cs::comm::kFuelNothingPending);
}

TEST_F(CommFixture, AFailedFirstSampleDropsTheConnectionAtTheEndOfTheSearch) {
    ecus["COM1"] = makeEcu("93.04.13");
    // Only message numbers are recorded here, not texts.
    status.onChange = [this](int panel) {
        if (panel == 0) messageNumbers.push_back(cs::number(status.messageNumber()));
    };
    thread = std::make_unique<TComThread>(environment(), true);
    std::atomic<int> samples{0};
    // Every sample attempt returns 1.
    thread->datalogSample = [&](TComThread&) {
        ++samples;
        return 1;
    };
    thread->start();
    thread->setSearchSuspended(false);
    // An idle thread after at least one sample means the search that found the ECU has ended.
    ASSERT_TRUE(waitFor([&] { return samples >= 1 && !thread->busy(); }));
    thread->setSearchSuspended(true);
    EXPECT_EQ(thread->keepAlives, 0);  // no pass ran on the connection that could not sample
    ASSERT_GE(messageNumbers.size(), 2u);
    EXPECT_EQ(messageNumbers[messageNumbers.size() - 2], 39);
    EXPECT_EQ(messageNumbers.back(), 34);
    EXPECT_EQ(status.panel(1), "--.--.--.--.--");
    EXPECT_EQ(ecus["COM1"]->session(), ecusim::Session::Asleep);  // the stop request went out
}

TEST_F(CommFixture, AClaimThatGivesUpDuringASearchReportsTheDroppedEcu) {
    ecus["COM1"] = makeEcu("93.04.13");
    status.onChange = [this](int panel) {
        if (panel == 0) messageNumbers.push_back(cs::number(status.messageNumber()));
    };
    thread = std::make_unique<TComThread>(environment(), true);
    std::atomic<bool> inLastStep{false};
    // The last step of the search outlasts the claim's limit.
    thread->readAtmosphere = [&](TComThread&) {
        inLastStep = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    };
    thread->start();
    thread->setSearchSuspended(false);
    ASSERT_TRUE(waitFor([&] { return inLastStep.load(); }));
    ASSERT_EQ(status.panel(1), "01.23.45.67.89");
    // The limited claim gives up while the search still holds the line, and the connection counts
    // as dropped at once.
    thread->claimLinkLimited();
    EXPECT_FALSE(thread->connected());
    thread->setSearchSuspended(true);
    thread->releaseLink();
    // After the release, the search must finish and report the drop exactly once (a single 34),
    // with the ECU left asleep.
    ASSERT_TRUE(waitFor(
        [&] { return !thread->busy() && status.messageNumber() == cs::Msg::Disconnected; }));
    EXPECT_EQ(std::count(messageNumbers.begin(), messageNumbers.end(), 34), 1);
    EXPECT_EQ(status.panel(1), "--.--.--.--.--");
    EXPECT_EQ(ecus["COM1"]->session(), ecusim::Session::Asleep);
}

// Twenty times the test takes the line: while it is held, the thread is idle, a 4-byte read at
// 0x100 returns 0 and no keep-alive runs. The 2 ms pause lets the thread use the line between
// claims. A limited claim on a quiet connection leaves it connected.
TEST_F(CommFixture, ClaimGivesSoleUseOfTheLine) {
    ecus["COM1"] = makeEcu("93.04.13");
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected(); }));
    for (int i = 0; i < 20; ++i) {
        thread->claimLink();
        EXPECT_FALSE(thread->busy());
        long before = thread->keepAlives;
        uint8_t buf[4];
        EXPECT_EQ(thread->connection().readMemory(0x100, buf, 4), 0);
        EXPECT_EQ(thread->keepAlives, before);
        thread->releaseLink();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread->claimLinkLimited();
    EXPECT_TRUE(thread->connected());
    thread->releaseLink();
}

TEST_F(CommFixture, LostAnswersAreAskedForAgainInsteadOfDroppingTheConnection) {
    ecusim::Faults faults;
    // One answer in a hundred lost or corrupted: each is asked for again, and three in a row
    // (one in a million) would be needed to drop the line.
    faults.noAnswer = 0.005;
    faults.badChecksum = 0.005;
    ecus["COM1"] = makeEcu("93.04.13", 0, faults);
    startThread();
    // Allows up to 30 seconds for 500 keep-alives; on failure the message shows both counters.
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 500; }, 30000))
        << "passes " << thread->searchPasses << " keep-alives " << thread->keepAlives;
    // A single search pass means the connection was never dropped.
    EXPECT_EQ(thread->searchPasses, 1);
    EXPECT_FALSE(sawMessage(34));
    thread->setSearchSuspended(true);
}

// At 20% lost and 20% corrupt answers the connection keeps dropping, yet the thread must search
// again at least three times and still run keep-alives in between.
TEST_F(CommFixture, ALineTooBadForTheRepeatsKeepsTheThreadReconnecting) {
    ecusim::Faults faults;
    faults.noAnswer = 0.2;
    faults.badChecksum = 0.2;
    ecus["COM1"] = makeEcu("93.04.13", 0, faults);
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->searchPasses >= 3 && thread->keepAlives > 5; }, 30000))
        << "passes " << thread->searchPasses << " keep-alives " << thread->keepAlives;
    thread->setSearchSuspended(true);
}

TEST_F(CommFixture, ADatalogOnALineThatStallsNowAndThenKeepsItsConnection) {
    ecusim::Faults faults;
    // One block in fifty held back for 60 ms, longer than a read waits for an echo: the
    // pseudo-terminal of a busy machine does this a few times in a thousand round trips.
    faults.stall = 0.02;
    faults.stallMs = 60;
    ecus["COM1"] = makeEcu("93.04.13", 0, faults);
    startThread();
    ASSERT_TRUE(waitFor([&] { return thread->connected() && thread->keepAlives > 0; }));
    // In datalog mode the thread polls until it reaches 300 polls or the connection drops; one
    // search pass and no message 34 show that it never dropped.
    thread->setDatalogMode(true);
    ASSERT_TRUE(waitFor([&] { return thread->datalogPolls > 300 || !thread->connected(); }, 30000));
    thread->setDatalogMode(false);
    EXPECT_EQ(thread->searchPasses, 1);
    EXPECT_FALSE(sawMessage(34));
}
