#pragma once
// TComThread: the one background thread that owns the K-line. It searches the ports, keeps the
// connection alive, and in datalog or static mode takes one live sample per cycle. The user
// interface steers it through flags and, for its own short ECU operations, claims the link.
//
// The claim is race-free: the thread runs every pass that touches the line while holding
// passMutex_, and looks at the paused flag again after taking it. A claim sets the paused flag
// first and then waits until it can take the mutex once, so either the thread saw the flag
// and starts no pass, or the claim waits for the end of the pass that had already begun.
// While the user-interface thread waits it keeps running the thread's synchronised calls
// (UiBridge::waitUntil), so a pass that ends with a status message cannot deadlock it.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/live_table.h"
#include "comm/loader_call.h"
#include "comm/sinks.h"
#include "link/connection.h"
#include "measurement/current_measurement.h"
#include "measurement/datalog_recorder.h"
#include "model/ecu_address.h"
#include "model/software.h"

namespace cs {
class Dialogs;
class Language;
class UiBridge;
namespace model {
class t_software;
class t_version;
}  // namespace model
}  // namespace cs

namespace cs::comm {

// Fuel state the thread re-applies after a reconnection.
enum FuelState : int { kFuelNoneYet = 0, kFuelNothingPending = 1, kFuelPetrol = 2, kFuelGas = 3 };

// The current software description; the main window owns it, the thread asks for it to be
// (re)loaded on the user-interface thread.
struct SoftwareSlot {
    std::unique_ptr<model::t_software> current;
};

// What the thread needs of the program around it.
struct ComEnvironment {
    UiBridge* bridge = nullptr;
    Dialogs* dialogs = nullptr;
    StatusSink* status = nullptr;
    const Language* language = nullptr;
    SoftwareSlot* software = nullptr;
    std::string programDir;
    std::string languageFile;              // passed on to the loader
    link::PortOpener opener;               // opens a device name ("COM3", "\\.\COM12")
    std::vector<std::string> searchPorts;  // device names; empty: COM1..COM15
    LoaderRunner* loader = nullptr;        // empty: the loader library beside the program
    UploadProgressSink* progress = nullptr;
    // Runs on the user-interface thread right after a software description has been made
    // current for the connected ECU, with its software folder name ("930413"): the window fills
    // its identification fields and selects the version in the library.
    std::function<void(const std::string& folderName)> softwareLoaded;
    link::LinkTiming timing = link::realTiming();
};

class TComThread {
  public:
    TComThread(ComEnvironment env, bool startIdle = true);
    ~TComThread();  // terminates, waits, and ends a connection
    TComThread(const TComThread&) = delete;
    TComThread& operator=(const TComThread&) = delete;

    void start();
    void terminate() { terminated_ = true; }
    void waitFor();

    // --- flags set by the user interface ------------------------------------------
    void setSearchSuspended(bool on) { searchSuspended_ = on; }
    void setDatalogMode(bool on) { datalogMode_ = on; }
    void setStaticMode(bool on) { staticMode_ = on; }
    bool searchSuspended() const { return searchSuspended_; }
    bool datalogMode() const { return datalogMode_; }
    bool staticMode() const { return staticMode_; }
    bool connected() const { return connected_; }
    bool busy() const { return busy_; }
    bool paused() const { return paused_; }

    // --- claiming the link ----------------------------------------------------------
    // Waits (on the user-interface thread, running synchronised calls) until no pass runs.
    void claimLink();
    // Waits at most 2000 ms; if a pass still runs then, the connection is dropped (the thread
    // closes the port at the end of its pass). Called from the thread's own pass (static
    // steps, fuel re-application), both claims return at once.
    void claimLinkLimited();
    void releaseLink();
    // Ends the communication and clears connected; call while holding a claim.
    void endConnection();

    // --- the connection, for operations made under a claim ---------------------------
    link::Connection& connection() { return conn_; }
    const link::Identification* identification() const { return ident_; }
    const std::string& portName() const { return portName_; }
    const LiveTable& liveTable() const { return liveTable_; }
    model::AddressMapping& addressMapping() { return mapping_; }
    // The ECU type the last upload found; saving in the ECU follows it, so a drop between
    // upload and save skips the writes instead of calling the ECU unknown.
    model::EcuType& uploadEcuType() { return uploadEcuType_; }
    const ComEnvironment& environment() const { return env_; }

    // --- measurement -------------------------------------------------------------------
    // The current measurement (shared with the user interface under its own lock), the
    // values the display reads without waiting, and the recording state kept for the life of
    // the thread.
    measurement::CurrentMeasurement measurement;
    measurement::LiveDisplay display;
    measurement::DatalogRecorderState recorder;  // used only by the thread's passes
    std::atomic<long> datalogPolls{0};

    // --- operations of other parts that run inside the loop -------------------------
    // Each returns 0 on success; a failure drops the connection where the owner says so.
    // Empty: the built-in datalog poll.
    std::function<int(TComThread&)> datalogSample;    // one datalog sample (reads live data)
    std::function<void(TComThread&)> staticStep;      // static sample + procedure step
    std::function<void(TComThread&)> readAtmosphere;  // after a successful search
    std::function<int(TComThread&, bool gas)> switchFuel;
    std::atomic<int> fuelStateToReapply{kFuelNoneYet};

    // Factors the calibration builder hands over for the static procedure.
    std::atomic<float> gasFactor{1.0f};
    std::atomic<float> referenceFactor{1.0f};

    // --- one search pass, also used by the CLI's scan ------------------------------
    void searchAndIdentify();
    // Drops the connection after a failed sample (called inside the loop's pass).
    void dropConnection();

    // Status through the user-interface thread.
    void showStatusMessage(Msg number, const std::string& p1 = "", const std::string& p2 = "");
    void showStatusText(int panel, const std::string& text);
    void resetPanels();

    // Set when the user refused to install a missing software description: the program has to
    // end (the window acts on it).
    std::atomic<bool> programEndRequested{false};

    // Counts for tests and the CLI.
    std::atomic<long> searchPasses{0};
    std::atomic<long> keepAlives{0};
    // The line's exchanges, retries and reconnections, for the pages' link-health line.
    const link::LinkHealth& linkHealth() const { return conn_.health(); }

  private:
    friend class EcuCheck;
    void run();
    void cycle();
    bool passAllowed();
    bool onOwnThread() const;
    bool waitForPassEnd(std::chrono::milliseconds limit);
    void runConnectedPass();
    void keepAlive();
    int takeDatalogSample();
    void reapplyFuelState();
    void endOfThread();
    std::vector<std::string> openablePorts();
    void emptyEcuOffer(const std::string& port);
    void runLoader(const LoaderCallData& data);
    void closeIfDropRequested();

    ComEnvironment env_;
    std::unique_ptr<LoaderRunner> ownLoader_;
    link::Connection conn_;
    std::thread thread_;
    std::mutex passMutex_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> searchSuspended_{true};
    std::atomic<bool> datalogMode_{false};
    std::atomic<bool> staticMode_{false};
    std::atomic<bool> dropRequested_{false};
    const bool startIdle_;
    bool reapplyPending_ = false;  // used by the thread only
    const link::Identification* ident_ = nullptr;
    std::string portName_;
    LiveTable liveTable_{};
    model::AddressMapping mapping_;
    model::EcuType uploadEcuType_ = model::EcuType::Unknown;
};

}  // namespace cs::comm
