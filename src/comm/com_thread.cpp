#include "comm/com_thread.h"

#ifdef _WIN32
#include <windows.h>
// timeapi.h needs the types of windows.h first.
#include <timeapi.h>
#else
#include <sys/prctl.h>
#endif

#include <chrono>

#include "comm/datalog_poll.h"
#include "comm/fuel_switch.h"
#include "common/ui_bridge.h"
#include "link/port_names.h"

namespace cs::comm {

using namespace std::chrono_literals;

namespace {
constexpr auto kIdleSleep = 250ms;     // searching, suspended or paused
constexpr auto kConnectedSleep = 1ms;  // between passes while connected
constexpr auto kClaimLimit = 2000ms;   // the limited claim gives up after this
constexpr auto kSleepSlice = 10ms;     // idle sleeps look at the terminate request this often
constexpr unsigned long kTimerSlackNs = 1000;            // wait precision of the thread, 1 us
[[maybe_unused]] constexpr unsigned kTimerPeriodMs = 1;  // the same on Windows, in its units
}  // namespace

TComThread::TComThread(ComEnvironment env, bool startIdle)
    : env_(std::move(env)), conn_(env_.opener, env_.timing), startIdle_(startIdle) {
    searchSuspended_ = startIdle;
    if (!env_.loader) {
        ownLoader_ = std::make_unique<LoaderLibraryRunner>();
        env_.loader = ownLoader_.get();
    }
}

TComThread::~TComThread() {
    terminate();
    waitFor();
    endOfThread();
}

void TComThread::start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { run(); });
}

void TComThread::waitFor() {
    if (!thread_.joinable()) return;
    // The thread may be inside a synchronised call: keep running them until it has left.
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        thread_.join();
        done = true;
    });
    if (env_.bridge) env_.bridge->waitUntil([&] { return done.load(); });
    joiner.join();
}

void TComThread::run() {
    // The line's timing is a matter of a few hundred microseconds per byte at 57600 baud; the
    // default 50 us timer slack on every wait would add up over a datalog.
#ifdef _WIN32
    // There the default timer tick is 15.6 ms, longer than a whole request and its answer.
    timeBeginPeriod(kTimerPeriodMs);
    while (!terminated_) cycle();
    timeEndPeriod(kTimerPeriodMs);
#else
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs);
    while (!terminated_) cycle();
#endif
}

template <class Stop>
static void sleepUntil(const Stop& stop, std::chrono::milliseconds total) {
    const auto end = std::chrono::steady_clock::now() + total;
    while (!stop() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            kSleepSlice, end - std::chrono::steady_clock::now()));
}

static void sleepUnless(const std::atomic<bool>& stop, std::chrono::milliseconds total) {
    sleepUntil([&] { return stop.load(); }, total);
}

void TComThread::cycle() {
    if (paused_ || searchSuspended_) {
        bool ended = false;
        if (startIdle_ && searchSuspended_ && connected_) {
            std::lock_guard pass(passMutex_);
            if (!paused_) {  // never pull the line from under a claim
                conn_.endConnection();
                connected_ = false;
                ended = true;
            }
        }
        if (ended) {
            showStatusMessage(Msg::StatusBlank);
            resetPanels();
        } else {
            // A released search starts at once: the program's first search waited up to a
            // whole idle sleep when the thread began it just before the welcome page let go.
            sleepUntil([this] { return terminated_ || !(paused_ || searchSuspended_); },
                       kIdleSleep);
        }
        return;
    }
    if (connected_) {
        {
            std::lock_guard pass(passMutex_);
            if (!passAllowed()) return;
            busy_ = true;
            runConnectedPass();
            closeIfDropRequested();
            busy_ = false;
        }
        std::this_thread::sleep_for(kConnectedSleep);
        return;
    }
    {
        std::lock_guard pass(passMutex_);
        if (!passAllowed()) return;
        busy_ = true;
        searchAndIdentify();
        closeIfDropRequested();
        busy_ = false;
    }
    // The fuel state is re-applied by the first pass after the search, so that it uses the
    // line like any pass and a claim waits for it.
    reapplyPending_ = connected_;
    sleepUnless(terminated_, kIdleSleep);
}

bool TComThread::passAllowed() {
    return !paused_ && !terminated_ && !searchSuspended_;
}

void TComThread::runConnectedPass() {
    if (reapplyPending_) {
        reapplyPending_ = false;
        reapplyFuelState();
        return;
    }
    if (datalogMode_) {
        if (takeDatalogSample() != 0) dropConnection();
    } else if (staticMode_) {
        if (staticStep) staticStep(*this);
    } else {
        keepAlive();
    }
}

int TComThread::takeDatalogSample() {
    return datalogSample ? datalogSample(*this) : datalogPoll(*this);
}

void TComThread::keepAlive() {
    ++keepAlives;
    if (conn_.readIdentification()) return;
    dropConnection();
}

void TComThread::dropConnection() {
    conn_.endConnection();
    connected_ = false;
    ident_ = nullptr;
    showStatusMessage(Msg::Disconnected);
    resetPanels();
}

// The panels may still show the ECU that this pass found or kept: a connection ended for a
// claim that gave up is reported like any other drop.
void TComThread::closeIfDropRequested() {
    if (!dropRequested_) return;
    dropRequested_ = false;
    if (conn_.portOpen()) {
        dropConnection();
        return;
    }
    connected_ = false;
    ident_ = nullptr;
}

bool TComThread::onOwnThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

bool TComThread::waitForPassEnd(std::chrono::milliseconds limit) {
    auto passEnded = [this] {
        if (!passMutex_.try_lock()) return false;
        passMutex_.unlock();
        return true;
    };
    if (env_.bridge) return env_.bridge->waitUntil(passEnded, limit);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!passEnded()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::yield();
    }
    return true;
}

// A claim made from the thread's own pass (the static procedure, the fuel re-application)
// already has the line: it neither waits nor touches the paused flag, so it can never clear a
// claim that the user interface made at the same moment.
void TComThread::claimLink() {
    if (onOwnThread()) return;
    paused_ = true;
    waitForPassEnd(std::chrono::hours(24));
}

void TComThread::claimLinkLimited() {
    if (onOwnThread()) return;
    paused_ = true;
    // Also in static mode: a button on the static page must not use the line while a static
    // pass does.
    if (!waitForPassEnd(kClaimLimit)) {
        // The pass still runs: the thread closes the port when it ends; for the caller the
        // connection is gone now.
        dropRequested_ = true;
        connected_ = false;
    }
}

void TComThread::releaseLink() {
    if (onOwnThread()) return;
    paused_ = false;
}

void TComThread::endConnection() {
    conn_.endConnection();
    connected_ = false;
    ident_ = nullptr;
}

void TComThread::reapplyFuelState() {
    int state = fuelStateToReapply;
    if (state != kFuelPetrol && state != kFuelGas) return;
    if (switchFuel)
        switchFuel(*this, state == kFuelGas);
    else
        comm::switchFuel(*this, state == kFuelGas ? kSwitchToGas : kSwitchToPetrol);
    fuelStateToReapply = kFuelNothingPending;
}

void TComThread::endOfThread() {
    if (connected_) {
        conn_.endConnection();
        connected_ = false;
    }
    showStatusMessage(Msg::Disconnected);
    resetPanels();
}

void TComThread::showStatusMessage(Msg number, const std::string& p1, const std::string& p2) {
    if (!env_.status || !env_.bridge) return;
    env_.bridge->runOnUi([&] { env_.status->showStatusMessage(number, p1, p2); });
}

void TComThread::showStatusText(int panel, const std::string& text) {
    if (!env_.status || !env_.bridge) return;
    env_.bridge->runOnUi([&] { env_.status->showStatusText(panel, text); });
}

void TComThread::resetPanels() {
    if (!env_.status || !env_.bridge) return;
    env_.bridge->runOnUi([&] {
        for (int i = 1; i < 5; ++i)
            env_.status->showStatusText(i, kPanelResetTexts[static_cast<size_t>(i)]);
    });
}

std::vector<std::string> TComThread::openablePorts() {
    std::vector<std::string> names = env_.searchPorts;
    if (names.empty())
        for (int n = link::kFirstPort; n <= link::kLastPort; ++n)
            names.push_back(link::portDeviceName(n));
    std::vector<std::string> openable;
    for (const auto& name : names) {
        if (!env_.opener) break;
        if (auto port = env_.opener(name)) {
            port->close();
            openable.push_back(name);
        }
    }
    return openable;
}

}  // namespace cs::comm
