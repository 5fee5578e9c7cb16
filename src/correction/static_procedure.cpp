/*
 * Runs the static gain correction one step per communication-thread poll, under one mutex. Stage
 * -1 switches to petrol, records the reference gains and waits for the button. Each stage then
 * waits until MAP and flow 1 have been steady for its hold time, and switches to gas with the
 * petrol mean (times the reference factor) as the reference. Every later petrol mean on gas either
 * finishes the stage, when within 2 %, or writes a corrected value and waits. Display updates and
 * waits are collected in the outcome, and publish copies the state the display timer needs into
 * atomics at the end of each locked change.
 */
#include "correction/static_procedure.h"

#include "common/dialogs.h"

namespace cs::correction {

namespace {
constexpr int kWaitAfterGasMs = 200;         // lets the ECU change over before timing again
constexpr int kWaitAfterCorrectionMs = 500;  // lets the mixture settle on the new value
constexpr int kWaitAfterStopMs = 500;
constexpr float kFlowTolerance = 0.05f;  // flow value 1 steady within 5 % of its reference
// readyText pads the ready text with blanks to this many characters.
constexpr size_t kReadyWidth = 7;
}  // namespace

// The references live only for one poll call; now is taken once at its start.
struct StaticController::Step {
    const StaticPoll& in;
    StaticActions& ecu;
    StaticStepOutcome& out;
    int64_t now;
    float value(size_t index) const { return in.values[index]; }
    bool onGas() const { return value(measurement::live::kFuelState) != 0.0f; }
};

// Passes the values through the datalog sample step and publishes its display values; a petrol
// time comes back only when that step produced a sample.
std::optional<float> staticSampleStep(const measurement::LiveValues& values,
                                      measurement::DatalogRecorderState& recorder,
                                      measurement::LiveDisplay& display) {
    const measurement::DatalogPollOutcome outcome =
        measurement::datalogSampleStep(values, recorder);
    display.publish(outcome.display);
    if (!outcome.sample) return std::nullopt;
    return outcome.sample->petrolTime;
}

StaticController::StaticController(StaticSettings settings, StaticTexts texts)
    : settings_(settings), texts_(std::move(texts)), gainWindow_(settings.gainWindow) {}

// --- the button and the page -----------------------------------------------------------------

StaticDisplayUpdate StaticController::press() {
    // Stopping sets stoppedMark_ so the next press resumes the same stage, and sets stopRequest_
    // so the next poll re-reads the pressure. The next poll that runs the stage finds running_
    // false and calls stopStage.
    std::lock_guard lock(mutex_);
    StaticDisplayUpdate u;
    if (running_) {
        running_ = false;
        stoppedMark_ = true;
        u.targetMap = "";
        u.petrolReference = "";
        lastTargetText_.clear();
        stopRequest_ = true;
    } else {
        running_ = true;
        // Starting clears waiting_, so the following poll runs the stage.
        if (stoppedMark_)
            stoppedMark_ = false;  // resume the stage that was stopped
        else
            advanceStage();
        waiting_ = false;
        u.buttonCaption = withShortcut(texts_.retry);
    }
    publish();
    return u;
}

void StaticController::advanceStage() {
    // After the last stage the sequence wraps to preparation: done (4) becomes -1, and the press
    // after that preparation moves to 0.
    stage_ = stage_ == kStageDone ? kStagePrepare : stage_ + 1;
    corrections_ = 0;
    gasEvaluations_ = 0;
}

StaticDisplayUpdate StaticController::enterPage(bool strictMode) {
    std::lock_guard lock(mutex_);
    stage_ = kStagePrepare;
    // Clearing waiting_ lets the next poll run prepareSequence.
    if (strictMode) waiting_ = false;
    lastTargetText_.clear();  // the page may come back with an empty edit
    StaticDisplayUpdate u;
    u.buttonCaption = withShortcut(texts_.start);
    if (!strictMode) {
        // Loose mode takes the gain window from the pressure known now and shows it at once.
        recomputeGainWindow();
        u.rpmBand = settings_.gainRpm;
        u.mapGauge = MapGaugeBands{gainWindow_.lo, gainWindow_.hi};
    }
    publish();
    return u;
}

void StaticController::leavePage(bool looseMode) {
    if (!looseMode) return;
    std::lock_guard lock(mutex_);
    stage_ = kStagePrepare;
    waiting_ = false;
    publish();
}

std::string StaticController::readyText() const {
    std::lock_guard lock(mutex_);
    std::string text = texts_.ready;
    if (text.size() < kReadyWidth) text.append(kReadyWidth - text.size(), ' ');
    return text;
}

bool StaticController::showReadyIfRequested(Dialogs& dialogs) {
    // The exchange clears the request it reads, so each request set by finishStage shows one box.
    if (!readyRequested_.exchange(false)) return false;
    dialogs.info(readyText());
    return true;
}

void StaticController::startNextAt(int stage) {
    std::lock_guard lock(mutex_);
    // Only while the sequence waits between stages. The stage is set one below, so press's
    // advanceStage lands on it: startNextAt(2) gives stage 1, and the press gives 2.
    if (stage < 0 || stage >= kStageDone || !waiting_ || running_) return;
    stage_ = stage - 1;
    // Makes the press advance rather than resume.
    stoppedMark_ = false;
    publish();
}

void StaticController::setNewStyleFactor(bool on) {
    std::lock_guard lock(mutex_);
    settings_.newStyleFactor = on;
}

void StaticController::setExtraMode(bool on) {
    std::lock_guard lock(mutex_);
    settings_.extraMode = on;
}

void StaticController::setCng(bool on) {
    std::lock_guard lock(mutex_);
    settings_.cng = on;
}

void StaticController::setTexts(StaticTexts texts) {
    std::lock_guard lock(mutex_);
    texts_ = std::move(texts);
}

void StaticController::setAtmosphericPressure(float mbar) {
    std::lock_guard lock(mutex_);
    // Values outside 500 to 1050 mbar become sea level.
    atmosphere_ = usableAtmosphericPressure(mbar);
}

// --- the thread's step ---------------------------------------------------------------------

StaticStepOutcome StaticController::poll(const StaticPoll& input, StaticActions& ecu) {
    std::lock_guard lock(mutex_);
    StaticStepOutcome out;
    Step step{input, ecu, out, ecu.nowMs()};
    // Kept for the display helpers, which read the read-back gain and dead time and the gas factor
    // outside a step.
    last_ = input.values;
    gasFactor_ = input.gasFactor;
    // A new petrol sample joins the mean before the stage judges it.
    if (input.newPetrolTime) petrolMean_.add(*input.newPetrolTime);
    if (!waiting_) runStage(step);
    // Runs after the stage, so the pressure read here sets the gain window that the last map
    // display of this poll shows.
    if (stopRequest_) handleStopRequest(step);
    publish();
    return out;
}

void StaticController::runStage(Step& step) {
    if (stage_ == kStagePrepare) {
        prepareSequence(step);
        return;
    }
    // Stage done, or anything out of range, does nothing.
    if (stage_ < 0 || stage_ >= kStageDone) return;
    // A stage the user has stopped makes no further change in the ECU.
    if (!running_) {
        stopStage(step);
        return;
    }
    // The parameters are built on every poll, so a recomputed gain window takes effect at once.
    if (evaluate(step, stageParameters(stage_, settings_, gainWindow_))) finishStage(step);
}

void StaticController::prepareSequence(Step& step) {
    recomputeGainWindow();
    step.ecu.switchFuel(false);
    // The injector gain is always recorded; a gain factor of 0 leaves the previous reference in
    // place.
    if (settings_.newStyleFactor) {
        referenceInjectorGain_ = step.value(measurement::live::kInjectorGain);
    } else if (step.value(measurement::live::kGainFactor) != 0.0f) {
        referenceGainFactor_ = step.value(measurement::live::kGainFactor);
    }
    // Sets up the displays for stage 0; current stage -1 is no gain stage, so the MAP meter uses g
    // = 1.
    show(step, prepareDisplay(0, kStagePrepare));
    waiting_ = true;
    running_ = false;
}

bool StaticController::evaluate(Step& step, const StageParameters& p) {
    const float map = step.value(measurement::live::kMap);
    const float flow1 = step.value(measurement::live::kFlow1);
    const float f = p.kind == StageKind::Gain ? 1.0f : step.in.gasFactor;
    // A reference MAP of 0 means none was taken, so the engine is never steady. Example: reference
    // 800, percMin 0.9, percMax 1.1 and f 1 need 720 < MAP < 880; reference flow 10 needs 9.5 <
    // flow 1 < 10.5. The gas factor f widens only the dead-time stages.
    const bool steady = referenceMap_ != 0 && map > referenceMap_ * p.percMin &&
                        map < referenceMap_ * p.percMax * f &&
                        flow1 > (1 - kFlowTolerance) * referenceFlow1_ &&
                        flow1 < (1 + kFlowTolerance) * referenceFlow1_;
    if (!steady) {
        notSteady(step, p);
        return false;
    }
    // Every unsteady poll resets lastActionMs_, so the engine must stay steady for more than
    // holdMs without a break.
    if (step.now - lastActionMs_ <= p.holdMs) return false;
    // The first completed hold on petrol switches to gas; the holds after that judge the petrol
    // mean on gas.
    if (!step.onGas()) {
        switchToGas(step);
        return false;
    }
    return evaluateOnGas(step, p);
}

void StaticController::notSteady(Step& step, const StageParameters& p) {
    const float map = step.value(measurement::live::kMap);
    // Samples taken while unsteady are dropped, the hold restarts, and the current flow 1 becomes
    // the reference the next poll is checked against.
    petrolMean_.clear();
    lastActionMs_ = step.now;
    referenceFlow1_ = step.value(measurement::live::kFlow1);
    // On gas the reference MAP is kept, and only the one-time pre-correction is tried.
    if (step.onGas()) {
        preCorrect(step, p);
        return;
    }
    // On petrol, a MAP strictly inside the stage window becomes the reference; outside it the
    // reference is cleared, which blocks steadiness.
    if (p.window.holdsStrictly(map)) {
        referenceMap_ = map;
        std::string text = targetMapText(map);
        if (text != lastTargetText_) {
            StaticDisplayUpdate u;
            u.targetMap = std::move(text);
            show(step, std::move(u));
        }
    } else {
        referenceMap_ = 0;
    }
    gasEvaluations_ = 0;
    preCorrectionDone_ = false;
}

void StaticController::preCorrect(Step& step, const StageParameters& p) {
    const float map = step.value(measurement::live::kMap);
    const float flow1 = step.value(measurement::live::kFlow1);
    // Only in stage 0, before any evaluation on gas, and once until an unsteady poll on petrol
    // resets preCorrectionDone_.
    if (stage_ != 0 || gasEvaluations_ != 0 || preCorrectionDone_) return;
    if (!p.window.holdsStrictly(map) || flow1 == 0.0f) return;
    // Deviation of the flow at the switch from the present flow, in percent of the present flow:
    // 12 at the switch and 10 now give 20 %.
    const float deviation = (flow1AtSwitch_ - flow1) * 100.0f / flow1;
    const CorrectedQuantity q = correctedQuantity(p.kind, settings_.newStyleFactor);
    if (auto gain = preCorrectedGain(q, correctedGainNow(), deviation)) {
        writeGain(step, q, *gain);
        preCorrectionDone_ = true;
    }
}

void StaticController::switchToGas(Step& step) {
    // Without a petrol sample there is no reference to correct against: time the hold again.
    if (petrolMean_.count() == 0 || petrolMean_.get() <= 0) {
        lastActionMs_ = step.now;
        return;
    }
    step.ecu.switchFuel(true);
    step.out.waitMs += kWaitAfterGasMs;
    // The hold restarts after the wait, so the wait is not counted in holdMs.
    lastActionMs_ = step.ecu.nowMs() + kWaitAfterGasMs;
    petrolReference_ = petrolMean_.get() * step.in.referenceFactor;
    // Cleared so the mean on gas starts from gas samples only.
    petrolMean_.clear();
    StaticDisplayUpdate u;
    u.petrolReference = petrolReferenceText(petrolReference_);
    show(step, std::move(u));
    gasPhase_ = true;
    // The flow at the switch is what preCorrect compares against.
    flow1AtSwitch_ = step.value(measurement::live::kFlow1);
}

bool StaticController::evaluateOnGas(Step& step, const StageParameters& p) {
    if (petrolMean_.count() == 0 || petrolMean_.get() <= 0) {
        lastActionMs_ = step.now;  // no sample on gas yet: hold again
        return false;
    }
    // A nonzero count blocks the pre-correction for the rest of the stage.
    ++gasEvaluations_;
    const float mean = petrolMean_.get();
    petrolMean_.clear();
    if (withinFinishBand(mean, petrolReference_)) {
        // The next stage must take its own reference MAP.
        referenceMap_ = 0;
        gasPhase_ = false;
        return true;
    }
    // Example: reference 10 and mean 11 give d = |(10 - 11) 100 / 11| ≈ 9.09 and larger true, so
    // the value grows.
    const float d = petrolDeviationPercent(petrolReference_, mean);
    const bool larger = mean > petrolReference_;
    const CorrectedQuantity q = correctedQuantity(p.kind, settings_.newStyleFactor);
    if (q == CorrectedQuantity::DeadTime) {
        // Corrected from the dead time read back in this poll and counted here; gains are counted
        // in writeGain.
        step.ecu.writeDeadTime(
            correctedValue(q, step.value(measurement::live::kDeadTime), larger, d));
        ++corrections_;
    } else {
        writeGain(step, q, correctedValue(q, correctedGainNow(), larger, d));
    }
    step.out.waitMs += kWaitAfterCorrectionMs;
    lastActionMs_ = step.ecu.nowMs() + kWaitAfterCorrectionMs;
    return false;
}

void StaticController::writeGain(Step& step, CorrectedQuantity q, float value) {
    step.ecu.writeGain(q, value);
    ++corrections_;
}

void StaticController::finishStage(Step& step) {
    const int finished = stage_;
    // Waiting keeps poll from running a stage until the next press; fuel goes back to petrol.
    waiting_ = true;
    step.ecu.switchFuel(false);
    running_ = false;
    // Stage 1 leads to gain stage 2, so the gain window is refreshed from the pressure first.
    if (finished == 1) recomputeGainWindow();
    // Displays for the stage that follows. After stage 3 this asks for stage 4, which gives the
    // combined bands.
    StaticDisplayUpdate u = prepareDisplay(finished + 1, finished);
    if (finished == 3) {
        // The next press wraps to preparation.
        stage_ = kStageDone;
        u.buttonCaption = withShortcut(texts_.repeat);
    }
    show(step, std::move(u));
    readyRequested_ = true;
}

void StaticController::stopStage(Step& step) {
    // Waiting makes this run only once per stop.
    waiting_ = true;
    referenceMap_ = 0;
    gasPhase_ = false;
    if (isGainStage(stage_)) recomputeGainWindow();
    StaticDisplayUpdate u = mapDisplays(stage_, stage_);
    u.targetMap = "";
    u.petrolReference = "";
    u.buttonCaption = withShortcut(texts_.start);
    show(step, std::move(u));
    // Back to petrol only when on gas, followed by a 500 ms wait.
    if (step.onGas()) step.ecu.switchFuel(false);
    step.out.waitMs += kWaitAfterStopMs;
}

void StaticController::handleStopRequest(Step& step) {
    stopRequest_ = false;
    atmosphere_ = usableAtmosphericPressure(step.ecu.readAtmosphericPressure());
    // Only the gain stages' windows depend on the pressure.
    if (!isGainStage(stage_)) return;
    recomputeGainWindow();
    show(step, mapDisplays(stage_, stage_));
}

// --- display ---------------------------------------------------------------------------------

void StaticController::show(Step& step, StaticDisplayUpdate u) {
    // The target MAP is only sent when it changes; whatever the edit was last told is what it
    // shows, so an emptied edit is filled again by the next reading, whatever the MAP.
    if (u.targetMap) lastTargetText_ = *u.targetMap;
    step.out.updates.push_back(std::move(u));
}

StaticDisplayUpdate StaticController::mapDisplays(int stage, int currentStage) const {
    const StageParameters p = stageParameters(stage, settings_, gainWindow_);
    // The gas factor widens the meter of the stage that follows a gain stage.
    const float g = isGainStage(currentStage) ? gasFactor_ : 1.0f;
    StaticDisplayUpdate u;
    u.mapGauge = MapGaugeBands{p.window.lo, p.window.hi};
    u.mapMeter = mapMeterScale(p.percMin, p.percMax, g);
    return u;
}

StaticDisplayUpdate StaticController::prepareDisplay(int forStage, int currentStage) const {
    StaticDisplayUpdate u;
    // No stage follows. The bands join the gain and dead-time ranges: RPM from the gain band's low
    // end to the dead-time band's high end, MAP from the dead-time window's low end to the gain
    // window's high end.
    if (forStage >= kStageDone) {
        // Both stages' bands in one: from the low end of the first to the high end of the second.
        u.rpmBand = RpmBand{settings_.gainRpm.low, settings_.deadTimeRpm.high};
        u.mapGauge = MapGaugeBands{settings_.deadTimeWindow.lo, gainWindow_.hi};
    } else {
        u = mapDisplays(forStage, currentStage);
        const StageKind kind = isGainStage(forStage) ? StageKind::Gain : StageKind::DeadTime;
        u.rpmBand = kind == StageKind::Gain ? settings_.gainRpm : settings_.deadTimeRpm;
        u.correctionMeter = meterSetup(kind);
    }
    // The edits are emptied and the button shows the start caption for the next press.
    u.targetMap = "";
    u.petrolReference = "";
    u.buttonCaption = withShortcut(texts_.start);
    return u;
}

CorrectionMeterSetup StaticController::meterSetup(StageKind kind) const {
    CorrectionMeterSetup m;
    std::optional<float> extra;
    if (kind == StageKind::Gain) {
        m.kind = MeterKind::Gain;
        m.position = gainChangePosition(correctedGainNow(), referenceGainInUse());
        // In the extra mode the caption also carries the current read-back value.
        if (settings_.extraMode) extra = correctedGainNow();
    } else {
        m.kind = MeterKind::DeadTime;
        m.position = deadTimePosition(last_[measurement::live::kDeadTime]);
        if (settings_.extraMode) extra = last_[measurement::live::kDeadTime];
    }
    m.caption = correctionCaption(m.kind, texts_, settings_.cng, extra);
    return m;
}

float StaticController::correctedGainNow() const {
    // The read-back live value chosen by newStyleFactor: injector gain or gain factor.
    return last_[settings_.newStyleFactor ? measurement::live::kInjectorGain
                                          : measurement::live::kGainFactor];
}

float StaticController::referenceGainInUse() const {
    return settings_.newStyleFactor ? referenceInjectorGain_ : referenceGainFactor_;
}

void StaticController::recomputeGainWindow() {
    gainWindow_ = gainWindowFor(atmosphere_);
}

void StaticController::publish() {
    // Each field is its own atomic, so displayState reads them without the lock.
    shownStage_ = stage_;
    shownRunning_ = running_;
    shownGasPhase_ = gasPhase_;
    shownReferenceMap_ = referenceMap_;
    shownReferenceGain_ = referenceGainInUse();
}

// --- queries ---------------------------------------------------------------------------------

StaticDisplayState StaticController::displayState() const {
    StaticDisplayState s;
    s.stage = shownStage_;
    s.running = shownRunning_;
    s.gasPhase = shownGasPhase_;
    s.referenceMap = shownReferenceMap_;
    s.referenceGain = shownReferenceGain_;
    return s;
}

StaticStatus StaticController::status() const {
    // Unlike displayState, this waits for any step in progress.
    std::lock_guard lock(mutex_);
    StaticStatus s;
    s.stage = stage_;
    s.running = running_;
    s.waiting = waiting_;
    s.stoppedMark = stoppedMark_;
    s.stopRequest = stopRequest_;
    s.gasPhase = gasPhase_;
    s.referenceMap = referenceMap_;
    s.petrolReference = petrolReference_;
    s.gasEvaluations = gasEvaluations_;
    s.corrections = corrections_;
    s.atmosphericPressure = atmosphere_;
    s.gainWindow = gainWindow_;
    s.referenceInjectorGain = referenceInjectorGain_;
    s.referenceGainFactor = referenceGainFactor_;
    return s;
}

StaticSettings StaticController::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

}  // namespace cs::correction
