#pragma once
// The static gain correction as a controller: the correction state, the stage sequence that the
// communication thread runs once per poll, and the start/stop button of the static page.
//
// The state is guarded by one mutex. The thread holds it for a whole procedure step, including
// the ECU writes and fuel switches of that step, so a button press never lands in the middle
// of a step. A step never calls into the user-interface thread while it holds the lock: its
// display updates and its wait (200 ms after a switch to gas, 500 ms after a correction or a
// stop) come back in the outcome and are carried out by the caller afterwards.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "correction/static_correction.h"
#include "correction/static_display.h"
#include "correction/static_settings.h"
#include "measurement/averages.h"
#include "measurement/datalog_recorder.h"

namespace cs {
class Dialogs;
}

namespace cs::correction {

// What a step needs of the ECU and of the clock; on the communication thread.
class StaticActions {
  public:
    virtual ~StaticActions() = default;
    // 0 on success.
    virtual int switchFuel(bool gas) = 0;
    // Writes the corrected gain: the gain of the petrol injectors or the gain factor. A write
    // that cannot be made is skipped; the procedure goes on with the values read back.
    virtual void writeGain(CorrectedQuantity quantity, float value) = 0;
    virtual void writeDeadTime(float value) = 0;
    // The ECU's atmospheric pressure, sea level when it cannot be read or is implausible.
    virtual float readAtmosphericPressure() = 0;
    // Millisecond tick.
    virtual int64_t nowMs() = 0;
};

// One poll's input: the converted live values and, when the ECU had a new sample, its petrol
// injection time. The factors come from the calibration builder (1.0 until it has run).
struct StaticPoll {
    measurement::LiveValues values{};
    std::optional<float> newPetrolTime;
    float gasFactor = 1.0f;
    float referenceFactor = 1.0f;
};

struct StaticStepOutcome {
    std::vector<StaticDisplayUpdate> updates;  // in order, for the user-interface thread
    int waitMs = 0;                            // to wait once they have been handed over
};

// The static sample step: publishes the display values and moves the petrol-time filter; the
// petrol injection time of a new ECU sample comes back for the procedure's petrol mean.
std::optional<float> staticSampleStep(const measurement::LiveValues& values,
                                      measurement::DatalogRecorderState& recorder,
                                      measurement::LiveDisplay& display);

// A snapshot of the correction state, for the command line and the tests.
struct StaticStatus {
    int stage = kStagePrepare;
    bool running = false;
    bool waiting = false;
    bool stoppedMark = false;
    bool stopRequest = false;
    bool gasPhase = false;
    float referenceMap = 0;
    float petrolReference = 0;
    int gasEvaluations = 0;
    int corrections = 0;  // ECU writes of the current stage (pre-correction included)
    float atmosphericPressure = kSeaLevelMbar;
    MapWindow gainWindow;
    float referenceInjectorGain = 0;
    float referenceGainFactor = 0;
};

class StaticController {
  public:
    explicit StaticController(StaticSettings settings = {}, StaticTexts texts = {});

    // --- user-interface thread ---------------------------------------------------------
    // The button BValStat (and F2): stops a running stage, otherwise resumes a stopped stage or
    // starts the next one. Returns what the page shows at once.
    StaticDisplayUpdate press();
    // Entering the static page: stage -1 (strict mode also clears the waiting flag) and the
    // start caption; loose mode also sets the gain window and the gauges from the pressure.
    StaticDisplayUpdate enterPage(bool strictMode);
    // Leaving the page in loose mode puts the sequence back to its preparation.
    void leavePage(bool looseMode);
    // The completion message a finished stage asked for: clears the request and shows "Ready!"
    // in an information box. Returns whether it was shown.
    bool showReadyIfRequested(Dialogs& dialogs);
    std::string readyText() const;  // padded with blanks to 7 characters
    // Headless runs that leave out the first stages: once the sequence waits, the next press
    // starts the given stage (0 to 3) instead of the one after the current.
    void startNextAt(int stage);
    void setNewStyleFactor(bool on);
    void setExtraMode(bool on);
    void setCng(bool on);
    void setTexts(StaticTexts texts);

    // --- communication thread ------------------------------------------------------------
    // One procedure step per poll (after the sample step).
    StaticStepOutcome poll(const StaticPoll& input, StaticActions& ecu);
    // The pressure read when a connection is made.
    void setAtmosphericPressure(float mbar);

    // --- anywhere --------------------------------------------------------------------------
    // Never waits: what the display timer draws from.
    StaticDisplayState displayState() const;
    // Takes the lock.
    StaticStatus status() const;
    StaticSettings settings() const;

  private:
    struct Step;
    void advanceStage();
    void runStage(Step& step);
    void prepareSequence(Step& step);
    bool evaluate(Step& step, const StageParameters& p);
    void notSteady(Step& step, const StageParameters& p);
    void preCorrect(Step& step, const StageParameters& p);
    void switchToGas(Step& step);
    bool evaluateOnGas(Step& step, const StageParameters& p);
    void finishStage(Step& step);
    void stopStage(Step& step);
    void handleStopRequest(Step& step);
    void writeGain(Step& step, CorrectedQuantity q, float value);

    // Hands an update to the page, remembering the target MAP text it carries.
    void show(Step& step, StaticDisplayUpdate u);
    StaticDisplayUpdate prepareDisplay(int forStage, int currentStage) const;
    StaticDisplayUpdate mapDisplays(int stage, int currentStage) const;
    CorrectionMeterSetup meterSetup(StageKind kind) const;
    float correctedGainNow() const;
    float referenceGainInUse() const;
    void recomputeGainWindow();
    void publish();

    mutable std::mutex mutex_;
    StaticSettings settings_;
    StaticTexts texts_;
    measurement::LiveValues last_{};  // the latest values read back
    float gasFactor_ = 1.0f;

    // Correction state.
    int stage_ = kStagePrepare;
    bool running_ = false;
    bool waiting_ = false;
    bool stopRequest_ = false;
    bool stoppedMark_ = false;  // for the life of the program
    float referenceMap_ = 0;
    bool gasPhase_ = false;
    float petrolReference_ = 0;
    measurement::t_gemiddelde petrolMean_;
    int64_t lastActionMs_ = 0;
    float referenceFlow1_ = 0;
    float flow1AtSwitch_ = 0;
    int gasEvaluations_ = 0;
    bool preCorrectionDone_ = false;
    int corrections_ = 0;
    float referenceInjectorGain_ = 0;
    float referenceGainFactor_ = 0;
    float atmosphere_ = kSeaLevelMbar;
    MapWindow gainWindow_;
    std::string lastTargetText_;  // what EditTargetMap was last told

    std::atomic<bool> readyRequested_{false};
    // Published for the display timer.
    std::atomic<int> shownStage_{kStagePrepare};
    std::atomic<bool> shownRunning_{false}, shownGasPhase_{false};
    std::atomic<float> shownReferenceMap_{0}, shownReferenceGain_{0};
};

}  // namespace cs::correction
